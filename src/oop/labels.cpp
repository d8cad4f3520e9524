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
  clear();
  for (std::size_t i = 0; i < count; ++i) {
    const int at = lineStarts[i];
    if (at < 0 || at >= length) continue;
    int end = at + 1;
    while (end < length && p.text[end] != Return) ++end;
    add(p, at, end);
  }
  index();
}

void LabelIndex::build(const Program &p, const LineScan &scan) {
  clear();
  for (const LineScan::Run &l : scan.labels) add(p, l.begin, l.end);
  index();
}

void LabelIndex::clear() {
  lines_.clear();
  keys_.clear();
  first_ = nullptr;
  firstLength_ = 0;
}

void LabelIndex::add(const Program &p, int at, int end) {
  const Entry e{p.text + at + 1, end - at - 1};
  if (at == 0) {
    first_ = e.text;
    firstLength_ = e.length;
  } else {
    lines_.push_back(e);
  }
}

void LabelIndex::index() {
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

LabelQuery queryOf(const Target &t) {
  const std::string_view text = t.text.view();
  LabelQuery q;
  if (t.via == Via::Choice && isHelpLink(text)) return q;
  const SendText send = splitSend(text);
  const Receivers to = receiversOf(send);
  if (to != Receivers::Own && to != Receivers::Self) return q;
  const std::string_view message = send.message.view();
  if (message.empty()) return q;
  q.verdict = LabelVerdict::Found;
  if (message == RestartMessage) return q;
  // A program may leave out the labels of the game's events, except as a
  // command of its own: "#touch" without ":touch" is a bad command.
  const bool bare = t.via == Via::Jump && !send.hasTarget;
  if (!bare && t.via != Via::Choice && isBuiltInLabel(message)) return q;
  q.verdict = LabelVerdict::Missing;
  q.needsLabels = true;
  q.offset = send.hasTarget ? send.target.length + 1 : 0;
  q.length = static_cast<int>(message.size());
  return q;
}

LabelVerdict judgeQuery(const LabelIndex &labels, const LabelQuery &q, std::string_view message) {
  if (!q.needsLabels) return q.verdict;
  if (labels.finds(message)) return LabelVerdict::Found;
  return labels.onFirstLine(message) ? LabelVerdict::OnFirstLine : LabelVerdict::Missing;
}

LabelVerdict judgeTarget(const LabelIndex &labels, const Target &t) {
  const LabelQuery q = queryOf(t);
  return judgeQuery(labels, q, t.text.view().substr(static_cast<std::size_t>(q.offset), static_cast<std::size_t>(q.length)));
}

// ---- What a problem says ----------------------------------------------------------------

namespace {
// Program bytes for a message; a long stretch keeps its two ends.
void appendBytes(std::string &out, const Program &p, int begin, int end) {
  constexpr int Most = 60, Ends = 28;
  const int length = lengthOf(p);
  begin = std::clamp(begin, 0, length);
  end = std::clamp(end, begin, length);
  const char *text = reinterpret_cast<const char *>(p.text);
  if (end - begin <= Most) {
    out.append(text + begin, static_cast<std::size_t>(end - begin));
  } else {
    out.append(text + begin, Ends);
    out += " ... ";
    out.append(text + end - Ends, Ends);
  }
}
}  // namespace

std::string describe(const Program &p, const Problem &problem) {
  std::string out;
  describe(p, problem, out);
  return out;
}

void describe(const Program &p, const Problem &problem, std::string &out) {
  // What the instruction reads up to the fault, without the blanks before
  // a word that is not there.
  const std::size_t start = out.size();
  appendBytes(out, p, problem.from, problem.end);
  while (out.size() > start && out.back() == ' ') out.pop_back();
  out += ": ";
  const bool none = problem.begin >= problem.end;
  auto unknown = [&](std::string_view what, std::string_view error) {
    if (none) {
      out += "no ";
      out += what;
      out += " follows";
    } else {
      appendBytes(out, p, problem.begin, problem.end);
      out += " is no ";
      out += what;
      out += " the game knows";
    }
    out += " (\"ERR: ";
    out += error;
    out += "\")";
  };
  switch (problem.fault) {
    case Fault::BadDirection: unknown("direction", "Bad direction"); break;
    case Fault::PutNowhere: out += "the game puts nothing on the object's own cell (\"ERR: Bad #PUT\")"; break;
    case Fault::BadPut: unknown("element", "Bad #PUT"); break;
    case Fault::BadBecome: unknown("element", "Bad #BECOME"); break;
    case Fault::BadChange: unknown("element", "Bad #CHANGE"); break;
    case Fault::BadKind: unknown("element", "Bad object kind"); break;
    case Fault::BadCounter:
      if (none) {
        out += "no counter follows";
      } else {
        appendBytes(out, p, problem.begin, problem.end);
        out += " is no counter the game knows";
      }
      out += "; the game skips the rest of the line";
      break;
    case Fault::FirstLineLabel: out += "the game never finds a label on a program's first line"; break;
  }
}

// ---- What a missing label says ----------------------------------------------------------

std::string describe(const Program &p, const Target &t, LabelVerdict verdict) {
  std::string out;
  describe(p, t, verdict, out);
  return out;
}

namespace {
// The words' view of a target: its label where queryOf judges one, an
// empty one otherwise.
TargetWords wordsOf(const Target &t, const LabelQuery &q) {
  TargetWords w;
  w.via = t.via;
  w.after = t.after;
  w.cut = t.cut;
  w.begin = t.begin;
  w.end = t.end;
  if (q.needsLabels) {
    const int last = std::max(t.begin, t.end);
    w.labelBegin = std::clamp(t.begin + q.offset, t.begin, last);
    w.labelEnd = std::clamp(w.labelBegin + q.length, w.labelBegin, last);
  } else {
    w.labelBegin = w.labelEnd = t.begin;
  }
  return w;
}
}  // namespace

void describe(const Program &p, const Target &t, LabelVerdict verdict, std::string &out) {
  const LabelQuery q = queryOf(t);
  if (!q.needsLabels) return;
  // The label's place follows the target's as far as the program goes.
  TargetWords w = wordsOf(t, q);
  const int length = lengthOf(p);
  const int shift = std::clamp(w.begin, 0, length) - w.begin;
  w.begin += shift;
  w.labelBegin += shift;
  w.labelEnd += shift;
  describe(p, w, verdict, out);
}

void describe(const Program &p, const TargetWords &t, LabelVerdict verdict, std::string &out) {
  const bool firstLine = verdict == LabelVerdict::OnFirstLine;
  if (verdict != LabelVerdict::Missing && !firstLine) return;
  // The target as written and the label within it, kept inside the
  // program whatever places were given.
  const int length = lengthOf(p);
  const int begin = std::clamp(t.begin, 0, length), end = std::clamp(t.end, begin, length);
  const int labelBegin = std::clamp(t.labelBegin, begin, end);
  const int labelEnd = std::clamp(t.labelEnd, labelBegin, end);
  const char *text = reinterpret_cast<const char *>(p.text);
  const std::string_view written(text + begin, static_cast<std::size_t>(end - begin));
  const std::string_view label(text + labelBegin, static_cast<std::size_t>(labelEnd - labelBegin));
  // Only SELF is judged of the targets before a label.
  const bool self = labelBegin > begin;
  static_assert(WordMax == 20, "the words below name the length");
  const std::string_view cutNote =
      !t.cut ? "" : t.via == Via::Choice ? " (the game reads 20 characters of a choice)" : " (the game reads 20 characters of a word)";
  auto reason = [&] {
    if (firstLine) {
      out += "the program's label ";
      out += label;
      out += " is on its first line, where the game never finds it";
    } else {
      out += "the program has no label ";
      out += label;
    }
    out += cutNote;
  };
  switch (t.via) {
    case Via::Send:
    case Via::Zap:
    case Via::Restore:
      out += t.via == Via::Send ? "#send " : t.via == Via::Zap ? "#zap " : "#restore ";
      out += written;
      out += ": ";
      reason();
      break;
    case Via::Choice:
      out += '!';
      out += written;
      out += ": ";
      reason();
      break;
    case Via::Jump:
      if (t.after != Command::None) {
        out += '"';
        out += written;
        out += "\" after #";
        out += commandName(t.after);
      } else {
        out += '#';
        out += written;
      }
      if (self) {
        // With a ':' the game sends it and says nothing when it is not found.
        out += " does nothing: ";
        reason();
      } else if (firstLine) {
        out += " is no command the game knows, and ";
        reason();
      } else {
        out += " is no command the game knows and no label of the program";
        out += cutNote;
      }
      break;
  }
}

}  // namespace oop
