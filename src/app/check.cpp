// The /check command: a world checked against what the game plays, from
// the command line, without a terminal and without the session; and what
// a save says when boards of the world pass the game's limits.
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

// A board name for a line of text: each byte as its code page 437 glyph.
std::string glyphs(const std::string &cp437) {
  std::string out;
  for (unsigned char c : cp437) out += cp437Glyph(c);
  return out;
}

std::string counted(int n, const char *one, const char *many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// The whole file, or false when it cannot be opened.  The size it
// reports only sets aside room: a directory or a special file may report
// anything.
bool readWorldFile(const std::string &path, std::vector<std::uint8_t> &bytes) {
  BinaryFile in;
  if (!in.open(path, BinaryFile::Read)) return false;
  long size = in.size();
  constexpr std::size_t Chunk = 1 << 16;
  bytes.reserve((size > 0 && size < (1L << 26) ? static_cast<std::size_t>(size) : 0) + Chunk);
  for (;;) {
    std::size_t at = bytes.size();
    bytes.resize(at + Chunk);
    std::size_t got = in.readSome(bytes.data() + at, Chunk);
    bytes.resize(at + got);
    if (got == 0) return true;
  }
}
}  // namespace

bool isCheckArgument(const std::string &argument) {
  return argument.rfind(CheckWord, 0) == 0 && (argument.size() == CheckWord.size() || argument[CheckWord.size()] == ' ');
}

namespace {
std::string summaryLine(int limits, int notes, int boards) {
  return counted(limits, "limit", "limits") + " passed, " + counted(notes, "note", "notes") + " on " +
         counted(boards, "board", "boards");
}

// Findings as lines of text, written as they are found: "FILE: board N
// \"NAME\": [note: ]MESSAGE" (without the board for the world's own).
// The text is kept in pieces of about Chunk bytes, so that a long list
// is never copied as it grows.
class FindingLines : public FindingSink {
 public:
  int limits = 0, notes = 0;

  // A part's first piece grows as it needs: a board's findings seldom fill
  // one.
  explicit FindingLines(const std::string &fileName, bool part = false) : fileName_(fileName) {
    chunks_.emplace_back().reserve(part ? 0 : Chunk);
  }
  // The board's name is made into the start of its lines at its first
  // finding: most boards have none.
  void board(const BoardRecord &b, int number) override {
    pending_ = number;
    pendingHeader_ = b.header;
  }
  void setBoard(int number, const std::string &cp437Name) {
    board_ = number;
    limitStart_ = fileName_ + ": board " + std::to_string(number) + " \"" + glyphs(cp437Name) + "\": ";
    noteStart_ = limitStart_ + "note: ";
  }
  int currentBoard() const { return board_; }
  std::string &begin(bool limit, int board) override {
    if (board >= 0 && board == pending_ && board != board_)
      setBoard(board, countedToText(pendingHeader_.at(BoardHeader::Name), BoardHeader::NameCapacity));
    std::string &text = chunk();
    if (board >= 0 && board == board_) {
      text += limit ? limitStart_ : noteStart_;
    } else {
      text += fileName_;
      text += limit ? ": " : ": note: ";
    }
    ++(limit ? limits : notes);
    return text;
  }
  void end() override { chunks_.back() += '\n'; }
  // A part's lines are made on its thread as they would be here; its
  // pieces are then moved over, not copied.
  std::unique_ptr<FindingSink> newPart() override { return std::make_unique<FindingLines>(fileName_, true); }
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
    limitStart_ = part.limitStart_;
    noteStart_ = part.noteStart_;
    pending_ = part.pending_;
    pendingHeader_ = part.pendingHeader_;
  }
  // A line of its own after the findings.
  void addLine(const std::string &line) {
    chunk() += line;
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
  static constexpr std::size_t Chunk = 1 << 16;
  const std::string &fileName_;
  int board_ = -1;
  std::string limitStart_, noteStart_;  // of board_'s findings
  int pending_ = -1;                    // the board whose findings come next
  BoardHeader pendingHeader_;
  std::vector<std::string> chunks_;

  std::string &chunk() {
    if (chunks_.back().size() >= Chunk) chunks_.emplace_back().reserve(Chunk + Chunk / 4);
    return chunks_.back();
  }
};
}  // namespace

std::string checkLines(const std::string &fileName, const WorldCheck &check) {
  FindingLines lines(fileName);
  const int names = static_cast<int>(check.boardNames.size());
  for (const auto &f : check.findings) {
    if (f.board >= 0 && f.board < names && f.board != lines.currentBoard())
      lines.setBoard(f.board, check.boardNames[static_cast<std::size_t>(f.board)]);
    lines.begin(f.limit, f.board) += f.message;
    lines.end();
  }
  return lines.joined();
}

std::string checkSummary(const WorldCheck &check) { return summaryLine(check.limits(), check.notes(), check.boards); }

int checkCommand(const std::string &argument, std::ostream &out, int workers, CheckRun *run) {
  std::size_t start = argument.find_first_not_of(' ', CheckWord.size());
  if (start == std::string::npos) {
    out << "Usage: TOLVEK /check filename" << std::endl;
    return 2;
  }
  // Only the kinds' names come from the element table: a world with no
  // finding that names one is checked without reading it.
  struct LoadWhenNamed {
    LoadWhenNamed() { beforeKindNames = loadElementTable; }
    ~LoadWhenNamed() { beforeKindNames = nullptr; }
  } loadWhenNamed;
  try {
    const std::string name = argument.substr(start) + ".ZZT";
    std::string path = resolvePath(name);
    std::vector<std::uint8_t> bytes;
    if (!fileExists(path) || !readWorldFile(path, bytes)) fatal(worldNotFound(name, "/check "));
    FindingLines lines(path);
    int boards = 0;
    // The command runs in place of the editor, never inside its loop: the
    // boards are checked on threads of their own.
    std::string error = checkWorld(bytes, baseName(path), lines, boards, true, workers, run);
    if (!error.empty()) fatal(error);
    lines.addLine(summaryLine(lines.limits, lines.notes, boards));
    lines.writeTo(out);
    out.flush();
    return lines.limits > 0 ? 1 : 0;
  } catch (const ProgramExit &e) {
    out << e.message << std::endl;
    return e.status;
  }
}

void reportGameLimits(int past) {
  if (past == 0) return;
  setColor(14, 0);
  printLine("Saved. " + counted(past, "board passes", "boards pass") + " the game's limits; tolvek /check " +
            worldNameFromFile(session.worldFileName) + (past == 1 ? " lists it." : " lists them."));
  setColor(7, 0);
  waitKey();
}
