// The /check command: worlds checked against what the game plays, from
// the command line, without a terminal and without the session, as lines
// of text or JSON objects; and what a save says when boards of the world
// pass the game's limits.
#include <algorithm>
#include <charconv>
#include <iostream>
#include <ostream>

#include "app/app.h"
#include "board/board.h"
#include "data/elements.h"
#include "console/console.h"
#include "console/terminal.h"
#include "session/session.h"
#include "world/check.h"

namespace {
const std::string CheckWord = "/CHECK";

// Exit statuses.
constexpr int NoLimit = 0, LimitPassed = 1, Usage = 2, CouldNotRun = 3;

std::string counted(int n, const char *one, const char *many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// The whole file, or false when it cannot be opened.  The size it
// reports only sets aside room: a directory or a special file may report
// anything.
bool readWorldFile(const std::string &path, std::vector<std::uint8_t> &bytes) {
  BinaryFile in;
  if (!in.open(path, BinaryFile::Read)) return false;
  long size = in.size();
  constexpr std::size_t Chunk = 1 << 16;
  // First what the size promises and a byte more; a file that gives all
  // that (it grew, or it is no file) is read on a chunk at a time.
  std::size_t ask = (size > 0 && size < (1L << 26) ? static_cast<std::size_t>(size) : 0) + 1;
  for (;;) {
    std::size_t at = bytes.size();
    bytes.resize(at + ask);
    std::size_t got = in.readSome(bytes.data() + at, ask);
    bytes.resize(at + got);
    if (got < ask) return true;
    ask = Chunk;
  }
}

// A board name in quotes, each byte as its code page 437 glyph, a quote or
// backslash in it after a backslash: no name reads as more than one field.
void appendQuotedName(std::string &s, const std::string &cp437) {
  s += '"';
  for (unsigned char c : cp437) {
    if (c == '"' || c == '\\') s += '\\';
    if (c >= 32 && c < 127) s += static_cast<char>(c);
    else s += cp437Glyph(c);
  }
  s += '"';
}

// A JSON string of UTF-8 text.
void appendJsonString(std::string &s, const std::string &text) {
  s += '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c < 0x20) {
      static const char hex[] = "0123456789abcdef";
      s += "\\u00";
      s += hex[c >> 4];
      s += hex[c & 15];
    } else {
      s += static_cast<char>(c);
    }
  }
  s += '"';
}

void appendInt(std::string &s, int n) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  s.append(digits, static_cast<std::size_t>(end - digits));
}

void appendJsonNumber(std::string &s, int n, bool present) {
  if (present) appendInt(s, n);
  else s += "null";
}

std::string glyphs(const std::string &cp437) {
  std::string out;
  for (unsigned char c : cp437) {
    if (c >= 32 && c < 127) out += static_cast<char>(c);
    else out += cp437Glyph(c);
  }
  return out;
}

enum class Form { Text, Json };

// Findings as lines, made as they are found:
//   FILE[:BOARD[:STAT[:LINE]]]: limit|note: ["NAME": ]MESSAGE
// or one JSON object each.  The text is kept in pieces of about Chunk
// bytes, so that a long list is never copied as it grows.
class FindingLines : public FindingSink {
 public:
  int limits = 0, notes = 0;

  // A part's first piece grows as it needs: a board's findings seldom fill
  // one.
  FindingLines(const std::string &fileName, Form form, bool quiet, bool part = false)
      : fileName_(fileName), form_(form), quiet_(quiet) {
    chunks_.emplace_back().reserve(part || quiet ? 0 : Chunk);
  }
  // The board's name is made ready at its first finding: most boards have
  // none.
  void board(const BoardRecord &b, int number) override {
    pending_ = number;
    pendingHeader_ = b.header;
  }
  void setBoard(int number, const std::string &cp437Name) {
    board_ = number;
    stat_ = -1;
    boardPrefix_ = fileName_ + ':';
    appendInt(boardPrefix_, number);
    name_ = cp437Name;
    quotedName_.clear();
    jsonName_.clear();
    if (form_ == Form::Text) {
      appendQuotedName(quotedName_, cp437Name);
      limitTail_ = ": limit: " + quotedName_ + ": ";
      noteTail_ = ": note: " + quotedName_ + ": ";
    } else {
      appendJsonString(jsonName_, glyphs(cp437Name));
    }
  }
  int currentBoard() const { return board_; }

  std::string &begin(const FindingPlace &place) override {
    if (place.board >= 0 && place.board == pending_ && place.board != board_)
      setBoard(place.board, countedToText(pendingHeader_.at(BoardHeader::Name), BoardHeader::NameCapacity));
    ++(place.limit ? limits : notes);
    if (quiet_) {
      scratch_.clear();
      return scratch_;
    }
    std::string &text = chunk();
    const bool named = place.board >= 0 && place.board == board_;
    if (form_ == Form::Text) {
      if (named && place.stat >= 0) {
        // A stat's findings come one after the other: its start is kept.
        if (place.stat != stat_) {
          stat_ = place.stat;
          statPrefix_ = boardPrefix_;
          statPrefix_ += ':';
          appendInt(statPrefix_, place.stat);
        }
        text += statPrefix_;
      } else if (named) {
        text += boardPrefix_;
      } else {
        text += fileName_;
        if (place.board >= 0) {
          text += ':';
          appendInt(text, place.board);
          if (place.stat >= 0) {
            text += ':';
            appendInt(text, place.stat);
          }
        }
      }
      if (place.board >= 0 && place.stat >= 0 && place.line > 0) {
        char piece[16];
        piece[0] = ':';
        const char *end = std::to_chars(piece + 1, piece + sizeof piece, place.line).ptr;
        text.append(piece, static_cast<std::size_t>(end - piece));
      }
      // The kind and the board's name as one piece.
      if (named) text += place.limit ? limitTail_ : noteTail_;
      else text += place.limit ? ": limit: " : ": note: ";
      return text;
    }
    // The message is collected apart, to go into the object as a string.
    open_ = true;
    openPlace_ = place;
    openNamed_ = named;
    scratch_.clear();
    return scratch_;
  }
  void end() override {
    if (quiet_) return;
    if (form_ == Form::Json && open_) {
      std::string &s = chunks_.back();
      s += "{\"world\":";
      appendJsonString(s, fileName_);
      s += ",\"board\":";
      appendJsonNumber(s, openPlace_.board, openPlace_.board >= 0);
      s += ",\"boardName\":";
      s += openNamed_ ? jsonName_ : "null";
      s += ",\"stat\":";
      appendJsonNumber(s, openPlace_.stat, openPlace_.stat >= 0);
      s += ",\"x\":";
      appendJsonNumber(s, openPlace_.x, openPlace_.x >= 0);
      s += ",\"y\":";
      appendJsonNumber(s, openPlace_.y, openPlace_.y >= 0);
      s += ",\"line\":";
      appendJsonNumber(s, openPlace_.line, openPlace_.line > 0);
      s += ",\"kind\":";
      s += openPlace_.limit ? "\"limit\"" : "\"note\"";
      s += ",\"code\":";
      appendJsonString(s, openPlace_.code);
      s += ",\"message\":";
      appendJsonString(s, scratch_);
      s += '}';
      open_ = false;
    }
    chunks_.back() += '\n';
  }
  // A part's lines are made on its thread as they would be here; its
  // pieces are then moved over, not copied.
  std::unique_ptr<FindingSink> newPart() override { return std::make_unique<FindingLines>(fileName_, form_, quiet_, true); }
  void takePart(FindingSink &taken) override {
    auto &part = static_cast<FindingLines &>(taken);
    for (auto &c : part.chunks_)
      if (!c.empty()) chunks_.push_back(std::move(c));
    part.chunks_.clear();
    part.chunks_.emplace_back();
    limits += part.limits;
    notes += part.notes;
    part.limits = part.notes = 0;
    board_ = part.board_;
    stat_ = -1;
    boardPrefix_ = part.boardPrefix_;
    name_ = part.name_;
    quotedName_ = part.quotedName_;
    limitTail_ = part.limitTail_;
    noteTail_ = part.noteTail_;
    jsonName_ = part.jsonName_;
    pending_ = part.pending_;
    pendingHeader_ = part.pendingHeader_;
  }
  // The world's summary after its findings.
  void addSummary(int boards) {
    std::string &s = chunk();
    if (form_ == Form::Text) {
      s += fileName_ + ": " + counted(limits, "limit", "limits") + " passed, " + counted(notes, "note", "notes") + " on " +
           counted(boards, "board", "boards");
    } else {
      s += "{\"world\":";
      appendJsonString(s, fileName_);
      s += ",\"kind\":\"summary\",\"limits\":" + std::to_string(limits) + ",\"notes\":" + std::to_string(notes) +
           ",\"boards\":" + std::to_string(boards) + "}";
    }
    chunks_.back() += '\n';
  }
  void writeTo(std::ostream &out) const {
    for (const auto &c : chunks_) out.write(c.data(), static_cast<std::streamsize>(c.size()));
  }
  std::string joined() const {
    std::size_t size = 0;
    for (const auto &c : chunks_) size += c.size();
    std::string all;
    all.reserve(size);
    for (const auto &c : chunks_) all += c;
    return all;
  }

 private:
  static constexpr std::size_t Chunk = 1 << 16, PartStart = 1 << 12;
  const std::string &fileName_;
  const Form form_;
  const bool quiet_;
  int board_ = -1;
  // board_'s: "FILE:N", its name as stored, quoted, in JSON, and what
  // follows a finding's numbers: ": note: \"NAME\": ".
  std::string boardPrefix_, name_, quotedName_, jsonName_, limitTail_, noteTail_;
  int stat_ = -1;            // the stat statPrefix_ is of ("FILE:N:S"), on board_
  std::string statPrefix_;
  int pending_ = -1;                          // the board whose findings come next
  BoardHeader pendingHeader_;
  std::vector<std::string> chunks_;
  std::string scratch_;  // a message that goes nowhere yet
  bool open_ = false;    // a JSON finding is begun, to go into the last chunk once whole
  FindingPlace openPlace_;
  bool openNamed_ = false;

  std::string &chunk() {
    std::string &last = chunks_.back();
    if (last.size() >= Chunk) {
      chunks_.emplace_back().reserve(Chunk + Chunk / 4);
      return chunks_.back();
    }
    // A part's piece starts at a few lines' room, not growing from none.
    if (last.capacity() < PartStart) last.reserve(PartStart);
    return last;
  }
};

struct Options {
  Form form = Form::Text;
  bool quiet = false;
  std::vector<std::string> names;
};

// The words after /CHECK; false for an option the command does not have or
// no name at all.
bool readOptions(const std::string &argument, Options &o) {
  std::size_t at = CheckWord.size();
  while (at < argument.size()) {
    const std::size_t start = argument.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    const std::size_t end = std::min(argument.find(' ', start), argument.size());
    const std::string word = argument.substr(start, end - start);
    at = end;
    if (word == "--JSON") o.form = Form::Json;
    else if (word == "-Q") o.quiet = true;
    else if (word[0] == '-') return false;
    else o.names.push_back(word);
  }
  return !o.names.empty();
}

// One world: its findings and summary to out, or why it could not be
// checked to errors; returns its status.
int checkOneWorld(const std::string &name, const Options &o, std::ostream &out, std::ostream &errors, int workers,
                  CheckRun *run) {
  // Only the kinds' names come from the element table: a world with no
  // finding that names one is checked without reading it.
  struct LoadWhenNamed {
    LoadWhenNamed() { beforeKindNames = loadElementTable; }
    ~LoadWhenNamed() { beforeKindNames = nullptr; }
  } loadWhenNamed;
  try {
    const std::string lookedFor = name + ".ZZT";
    std::string path = resolvePath(lookedFor);
    std::vector<std::uint8_t> bytes;
    if (!fileExists(path) || !readWorldFile(path, bytes)) fatal(worldNotFound(lookedFor, "/check "));
    const std::string fileName = baseName(path);
    FindingLines lines(fileName, o.form, o.quiet);
    int boards = 0;
    // The command runs in place of the editor, never inside its loop: the
    // boards are checked on threads of their own.
    std::string error = checkWorld(bytes, fileName, lines, boards, true, workers, run);
    if (!error.empty()) fatal(error);
    lines.addSummary(boards);
    lines.writeTo(out);
    out.flush();
    return lines.limits > 0 ? LimitPassed : NoLimit;
  } catch (const ProgramExit &e) {
    errors << e.message << std::endl;
    return CouldNotRun;
  }
}
}  // namespace

bool isCheckArgument(const std::string &argument) {
  return argument.rfind(CheckWord, 0) == 0 && (argument.size() == CheckWord.size() || argument[CheckWord.size()] == ' ');
}

std::string checkLines(const std::string &fileName, const WorldCheck &check) {
  FindingLines lines(fileName, Form::Text, false);
  const int names = static_cast<int>(check.boardNames.size());
  for (const auto &f : check.findings) {
    if (f.board >= 0 && f.board < names && f.board != lines.currentBoard())
      lines.setBoard(f.board, check.boardNames[static_cast<std::size_t>(f.board)]);
    lines.begin(FindingPlace{f.limit, f.code.c_str(), f.board, f.stat, f.x, f.y, f.line}) += f.message;
    lines.end();
  }
  return lines.joined();
}

std::string checkSummary(const WorldCheck &check) {
  return counted(check.limits(), "limit", "limits") + " passed, " + counted(check.notes(), "note", "notes") + " on " +
         counted(check.boards, "board", "boards");
}

int checkCommand(const std::string &argument, std::ostream &out, int workers, CheckRun *run) {
  return checkCommand(argument, out, std::cerr, workers, run);
}

int checkCommand(const std::string &argument, std::ostream &out, std::ostream &errors, int workers, CheckRun *run) {
  Options o;
  if (!readOptions(argument, o)) {
    errors << "Usage: TOLVEK /check [--json] [-q] filename..." << std::endl;
    return Usage;
  }
  int worst = NoLimit;
  for (const std::string &name : o.names) worst = std::max(worst, checkOneWorld(name, o, out, errors, workers, run));
  return worst;
}

void reportGameLimits(int past) {
  if (past == 0) return;
  setColor(14, 0);
  printLine("Saved. " + counted(past, "board passes", "boards pass") + " the game's limits; tolvek /check " +
            worldNameFromFile(session.worldFileName) + (past == 1 ? " lists it." : " lists them."));
  setColor(7, 0);
  waitKey();
}
