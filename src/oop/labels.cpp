// Which labels the game finds in a program, how a line's target fares
// against them, and what the game's rejections say.
#include <algorithm>
#include <cstring>

#include "oop/reading.h"

namespace oop {

// ---- The label index ------------------------------------------------------------------

namespace {
// Past this many label lines a program's messages are looked up in sorted
// keys; below it a walk through the lines costs less than making them.
constexpr std::size_t KeyedLabels = 16;

using Key = std::array<char, WordMax + 1>;  // the characters upper-cased, padded with NUL; then the length

Key keyOf(std::string_view message) {
  Key k{};
  const std::size_t n = std::min<std::size_t>(message.size(), WordMax);
  for (std::size_t i = 0; i < n; ++i) k[i] = static_cast<char>(upper(static_cast<std::uint8_t>(message[i])));
  k[WordMax] = static_cast<char>(n);
  return k;
}

bool less(const Key &a, const Key &b) { return std::memcmp(a.data(), b.data(), a.size()) < 0; }
}  // namespace

bool LabelIndex::matches(const Entry &e, std::string_view message) const {
  if (message.size() > static_cast<std::size_t>(e.length)) return false;
  for (std::size_t i = 0; i < message.size(); ++i)
    if (upper(e.text[i]) != upper(static_cast<std::uint8_t>(message[i]))) return false;
  // The byte after: the line's own, or its carriage return (or the end).
  return message.size() == static_cast<std::size_t>(e.length) || !continuesLabel(e.text[message.size()]);
}

void LabelIndex::build(const Program &p) {
  std::vector<int> starts;
  const int length = lengthOf(p);
  for (int at = 0; at < length; at = nextLine(p, at))
    if (p.text[at] == LabelMark || p.text[at] == ZappedMark) starts.push_back(at);
  build(p, starts.data(), starts.size());
}

void LabelIndex::build(const Program &p, const int *lineStarts, std::size_t count) {
  const int length = lengthOf(p);
  lines_.clear();
  keys_.clear();
  first_ = nullptr;
  firstLength_ = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int at = lineStarts[i];
    if (at < 0 || at >= length) continue;
    int end = at + 1;
    while (end < length && p.text[end] != Return) ++end;
    const Entry e{p.text + at + 1, end - at - 1};
    if (at == 0) {
      first_ = e.text;
      firstLength_ = e.length;
    } else {
      lines_.push_back(e);
    }
  }
  if (lines_.size() <= KeyedLabels) return;
  // Every message a line answers: each of its first WordMax characters or
  // fewer that the line does not go on from with a letter or '_'.
  for (const Entry &e : lines_) {
    const int most = std::min(e.length, WordMax);
    for (int n = 1; n <= most; ++n)
      if (n == e.length || !continuesLabel(e.text[n]))
        keys_.push_back(keyOf(std::string_view(reinterpret_cast<const char *>(e.text), static_cast<std::size_t>(n))));
  }
  std::sort(keys_.begin(), keys_.end(), less);
}

bool LabelIndex::finds(std::string_view message) const {
  if (message.empty() || message.size() > WordMax) {
    // Never sent as the check reads sends; searched line by line all the same.
    for (const Entry &e : lines_)
      if (matches(e, message)) return true;
    return false;
  }
  if (!keys_.empty()) return std::binary_search(keys_.begin(), keys_.end(), keyOf(message), less);
  for (const Entry &e : lines_)
    if (matches(e, message)) return true;
  return false;
}

bool LabelIndex::onFirstLine(std::string_view message) const {
  return first_ && matches(Entry{first_, firstLength_}, message);
}

LabelVerdict judgeTarget(const LabelIndex &labels, const Target &t) {
  std::string_view text = t.text.view();
  if (t.via == Via::Choice && isHelpLink(text)) return LabelVerdict::NotChecked;
  const SendText send = splitSend(text);
  const Receivers to = receiversOf(send);
  if (to != Receivers::Own && to != Receivers::Self) return LabelVerdict::NotChecked;
  const std::string_view message = send.message.view();
  if (message.empty()) return LabelVerdict::NotChecked;
  if (message == RestartMessage) return LabelVerdict::Found;
  // A program may leave out the labels of the game's events, except as a
  // command of its own: "#touch" without ":touch" is a bad command.
  const bool bare = t.via == Via::Jump && !send.hasTarget;
  if (!bare && t.via != Via::Choice && isBuiltInLabel(message)) return LabelVerdict::Found;
  if (labels.finds(message)) return LabelVerdict::Found;
  return labels.onFirstLine(message) ? LabelVerdict::OnFirstLine : LabelVerdict::Missing;
}

// ---- What a problem says ----------------------------------------------------------------

namespace {
// Program bytes for a message; a long stretch keeps its two ends.
std::string bytes(const Program &p, int begin, int end) {
  constexpr int Most = 60, Ends = 28;
  const int length = lengthOf(p);
  begin = std::clamp(begin, 0, length);
  end = std::clamp(end, begin, length);
  auto piece = [&](int from, int to) { return std::string(reinterpret_cast<const char *>(p.text) + from, static_cast<std::size_t>(to - from)); };
  if (end - begin <= Most) return piece(begin, end);
  return piece(begin, begin + Ends) + " ... " + piece(end - Ends, end);
}
}  // namespace

std::string describe(const Program &p, const Problem &problem) {
  const std::string fragment = bytes(p, problem.from, problem.end);
  const std::string word = bytes(p, problem.begin, problem.end);
  const bool none = problem.begin >= problem.end;
  auto unknown = [&](const char *what, const char *error) {
    return fragment + ": " + (none ? std::string("no ") + what + " follows" : word + " is no " + what + " the game knows") +
           " (\"ERR: " + error + "\")";
  };
  switch (problem.fault) {
    case Fault::BadDirection: return unknown("direction", "Bad direction");
    case Fault::PutNowhere: return fragment + ": the game puts nothing on the object's own cell (\"ERR: Bad #PUT\")";
    case Fault::BadPut: return unknown("element", "Bad #PUT");
    case Fault::BadBecome: return unknown("element", "Bad #BECOME");
    case Fault::BadChange: return unknown("element", "Bad #CHANGE");
    case Fault::BadKind: return unknown("element", "Bad object kind");
    case Fault::BadCounter:
      return fragment + ": " + (none ? std::string("no counter follows") : word + " is no counter the game knows") +
             "; the game skips the rest of the line";
    case Fault::FirstLineLabel: return fragment + ": the game never finds a label on a program's first line";
  }
  return fragment;
}

}  // namespace oop
