// The object language (ZZT-OOP) as the game reads it: what each line of an
// object's or scroll's program is, its words and the targets it sends to.
// The world check, the program editor's colouring and the game engine's
// interpreter read programs through it.
//
// Three layers, each built on the one before:
//   - the game's reading routines over a program's bytes, exact to the byte
//     (an interpreter runs on them), with the interpreter-wide state in a
//     record the caller owns;
//   - the words of the language: commands, directions, tile descriptions,
//     counters, conditions, labels and the receivers of a send;
//   - a line reader that says what a line is, which bytes are which part of
//     it, what it sends to and what the game rejects in it; and a label
//     index that says which labels the game finds in a program.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace oop {

constexpr int WordMax = 20;         // characters of a word (or a link) the game keeps
constexpr int RestOfLineMax = 255;  // characters "read the rest of the line" keeps
constexpr int ProgramMax = 32767;   // the longest program a position can reach
constexpr std::uint8_t Return = 13;  // ends every line

// ---- Reading ----------------------------------------------------------------------

// A program as a stat holds it.  Bytes at or past the length read as NUL;
// a length past ProgramMax is read as ProgramMax, a negative one as 0.
struct Program {
  const std::uint8_t *text = nullptr;
  int length = 0;
};

// At most WordMax characters, kept as the game keeps them: a word read from
// a program is upper case; a link from a text window keeps its case.
struct Word {
  std::array<char, WordMax> chars{};
  std::uint8_t length = 0;

  std::string_view view() const { return {chars.data(), length}; }
  bool empty() const { return length == 0; }
  // Cut to WordMax characters.
  void assign(std::string_view text);
  bool operator==(std::string_view text) const { return view() == text; }
};

// What the interpreter shares across every program it reads (one per game,
// or one per thread of a check): the last character read by any routine,
// the current word and the current number.
struct State {
  std::uint8_t lastChar = 0;
  Word word;
  std::int16_t number = 0;
};

// The game's reading routines.  position is the stat's: -1 once its program
// has ended.
//
// One character into lastChar: the byte at position, which then moves on;
// NUL (and the position stays) past the end or at -1.
void readChar(State &s, const Program &p, std::int16_t &position);
// A word into s.word: blanks (byte 32 only) skipped, then letters, digits,
// ':' and '_', upper-cased, the first WordMax kept and the rest consumed;
// empty when the first is a digit.  The character that ended it is read
// again next (the position steps back one when above 0), so at a program's
// end without a carriage return the last byte is read twice.
void readWord(State &s, const Program &p, std::int16_t &position);
// A number into s.number: blanks skipped, then digits, stepping back as a
// word does; -1 without a digit (no sign is read), the low 16 bits of the
// value otherwise (40000 reads as -25536).
void readNumber(State &s, const Program &p, std::int16_t &position);
// Up to and including the line's carriage return (or the end).
void skipLine(State &s, const Program &p, std::int16_t &position);
// The rest of the line as written, at most RestOfLineMax characters kept;
// its carriage return is consumed, not kept.
std::string readRestOfLine(State &s, const Program &p, std::int16_t &position);
// The game's search of a program for a text, as labels are found: the first
// offset 0..length from which the bytes equal the text without regard to
// case (bytes past the end read as NUL) and the byte after them is no
// letter and no '_'; -1 for none.  Every byte it compares goes through
// readChar, so lastChar ends as the game's does (NUL after a search that
// finds nothing).
std::int16_t findText(State &s, const Program &p, std::string_view text);

// ---- Directions ---------------------------------------------------------------------

enum class DirectionWord : std::uint8_t {
  None,  // not a direction
  North, South, East, West, Idle, Seek, Flow, Rnd, RndNS, RndNE,
  Cw, Ccw, RndP, Opp,  // modifiers: each takes the direction after it
};
DirectionWord directionWordOf(std::string_view upperWord);
DirectionWord directionWordOf(const Word &w);  // a word as read: faster
bool isModifier(DirectionWord w);
// "n", "rndne", "cw": the word as a user writes it; "" for None.
std::string_view directionName(DirectionWord w);

// A direction as parsed, for the interpreter to work out on its turn.  The
// modifiers are quarter turns of whatever the base comes to, so they are
// kept as a count: CW, CCW and OPP as fixed turns, each RNDP as a draw.
struct Direction {
  DirectionWord base = DirectionWord::None;  // None: not a direction the game knows
  std::uint8_t turns = 0;                    // quarter turns clockwise, 0 to 3
  int randomTurns = 0;                       // RNDP modifiers
  bool known() const { return base != DirectionWord::None; }
};
// The direction that starts with the current word (already read), reading
// a word more for each modifier.
Direction parseDirection(State &s, const Program &p, std::int16_t &position);
// A word read, then parsed.  Not known: the game raises "Bad direction".
Direction readDirection(State &s, const Program &p, std::int16_t &position);

struct Step {
  int dx = 0, dy = 0;
  bool operator==(const Step &) const = default;
};
// What a direction needs of the game when it is worked out: where the stat
// is and walks (for FLOW), where the player is (SEEK) and the energizer.
struct Mover {
  int x = 0, y = 0;
  int stepX = 0, stepY = 0;
  int playerX = 0, playerY = 0;
  bool energized = false;
};
// The step a direction comes to, with the random draws in the game's order:
// the base's own (RND: random(3), then random(2) when it gave 0; RNDNS and
// RNDNE: random(2); SEEK: random(2) always), then one random(2) per RNDP,
// made even when the direction is not known (it then comes to (0,0)).
// random(n) gives 0 to n - 1.
template <typename Random>
Step evaluate(const Direction &d, const Mover &m, Random &&random);

// ---- Tile descriptions, counters, conditions ----------------------------------------

constexpr int GameElements = 54;  // kinds 0 to 53
// The game's name of an element as a program writes it: upper case, only
// letters and digits ("SPINNINGGUN"); "" for the board edge, the message
// timer, the blink rays, kind 46, the text kinds and every kind past 53.
std::string_view elementWord(int element);
// The first element whose word is w: the empty word is the board edge (1);
// -1 for a word that is no element.
int elementOf(std::string_view upperWord);
int elementOf(const Word &w);
// BLUE 9 ... WHITE 15; 0 for a word that is no colour.
int colourOf(std::string_view upperWord);
int colourOf(const Word &w);

// [colour] element.  Not known: the colour is what it read (0 or the
// colour word's) and the element means nothing (the game leaves it as it
// was, which it never set).
struct Tile {
  bool known = false;
  std::uint8_t element = 0;
  std::uint8_t colour = 0;
};
// A word read; a colour word takes another; the last is the element.
Tile readTile(State &s, const Program &p, std::int16_t &position);

enum class Counter : std::uint8_t { None, Health, Ammo, Gems, Torches, Score, Time };
Counter counterOf(std::string_view upperWord);
Counter counterOf(const Word &w);
std::string_view counterName(Counter c);  // "gems"; "" for None

enum class ConditionWord : std::uint8_t { Flag, Not, Alligned, Contact, Blocked, Energized, Any };
ConditionWord conditionWordOf(std::string_view upperWord);
ConditionWord conditionWordOf(const Word &w);

// What #if tests: any number of NOTs, then one condition and what it reads
// (a direction for BLOCKED, a tile for ANY, the flag's name otherwise).
struct Condition {
  int negations = 0;
  ConditionWord kind = ConditionWord::Flag;  // never Not
  Direction direction;                       // BLOCKED: not known raises "Bad direction"
  Tile tile;                                 // ANY: not known raises "Bad object kind"
  Word flag;                                 // Flag: its name (may be empty)
};
// A word read, then what it names.
Condition readCondition(State &s, const Program &p, std::int16_t &position);

// ---- Commands ---------------------------------------------------------------------

enum class Command : std::uint8_t {
  None,  // no command: the word is sent as a label
  Become, Bind, Change, Char, Clear, Cycle, Die, End, Endgame, Give, Go, Idle, If, Lock,
  Play, Put, Restart, Restore, Send, Set, Shoot, Take, Throwstar, Try, Unlock, Walk, Zap,
};
Command commandOf(std::string_view upperWord);
Command commandOf(const Word &w);
std::string_view commandName(Command c);  // "become"; "" for None

// ---- Labels and sends -------------------------------------------------------------

// The labels the game sends on events of its own.
constexpr std::string_view BuiltInLabels[] = {"TOUCH", "SHOT", "BOMBED", "THUD", "ENERGIZE"};
bool isBuiltInLabel(std::string_view upperWord);
// Sent (exactly so, in upper case), it means the program's start.
constexpr std::string_view RestartMessage = "RESTART";

// A send, #zap or #restore takes "label" or "target:label": split at the
// first ':', each part cut to WordMax.
struct SendText {
  bool hasTarget = false;
  Word target, message;
};
SendText splitSend(std::string_view text);
// Whom a send reaches: with no target its own program; ALL, OTHERS and SELF
// only in upper case (a link keeps its case), any other target by name.
enum class Receivers : std::uint8_t { Own, All, Others, Self, Named };
Receivers receiversOf(const SendText &t);

// The label a send looks for starts a line with this mark: ':', or '\''
// for #restore.
constexpr char LabelMark = ':', ZappedMark = '\'';
// Where stat's program has the label, as the game finds it: the offset of
// the carriage return before the ":label" line (a label on the first line
// has none and is never found), 0 for RestartMessage, -1 for none.  Sets
// lastChar as the search does.
std::int16_t findLabel(State &s, const Program &p, char mark, std::string_view message);
// The name of a program that starts with '@', read as the game reads it (a
// word from offset 1) into s.word; false, and nothing read, for a program
// without one.
bool readName(State &s, const Program &p);

// The link of a choice line "!label;text" from the bytes after its '!': the
// first WordMax, cut before a ';'.  One that starts with '-' names a help
// file.
std::string_view linkOf(std::string_view afterMark);
bool isHelpLink(std::string_view link);

// ---- Lines ------------------------------------------------------------------------

enum class LineKind : std::uint8_t {
  Empty,
  Name,         // "@name" (anywhere: the game skips it)
  Label,        // ":label"
  ZappedLabel,  // "'label": an apostrophe and one word alone
  Comment,      // any other line that starts with an apostrophe
  Command,      // '#'
  Move,         // '/' or '?'
  Text,         // shown in a message
  CentredText,  // '$'
  Choice,       // '!'
};
std::string_view lineKindName(LineKind k);

// What a byte of a line is, for a client that colours lines.
enum class Part : std::uint8_t {
  Mark,       // the character that says what comes: '#', '/', '?', ':', '\'', '@', '!', '$', a choice's ';'
  Command,    // a command word ("then" too)
  Label,      // a label: defined, sent to, or a choice's
  Target,     // the receivers before a label, with their ':' ("all:")
  File,       // a choice's help file ("-zzt")
  Direction,  // a direction or modifier word
  Condition,  // a condition word of #if ("not", "blocked")
  Flag,       // a flag's name
  Counter,    // #give's and #take's counter
  Number,
  Colour,
  Element,
  Word,       // any other word a command reads (#bind's name)
  Music,      // #play's notes
  Text,       // shown: a text line, a choice's or centred text
  Name,       // an object's name line after its '@'
  Comment,
  Blank,      // blanks between words
  Ignored,    // what the game never reads as a part of the line
  Unknown,    // a word the game does not know where it stands (it stops the object there)
};
std::string_view partName(Part p);

struct Span {
  int begin = 0, end = 0;  // offsets in the program
  Part part = Part::Ignored;
  bool operator==(const Span &) const = default;
};

// How a line sends to a label.
enum class Via : std::uint8_t {
  Send, Zap, Restore,  // the command's word
  Jump,                // a word in place of a command (#label, or one run after #if, #try, #give, #take)
  Choice,              // a choice's link
};

struct Target {
  Via via = Via::Send;
  Command after = Command::None;  // a Jump run by #if, #try, #give or #take without its own '#'
  int begin = 0, end = 0;         // the word (or link) as written
  Word text;                      // as the game sends it: cut, upper case (a link keeps its case)
  bool cut = false;               // the game kept WordMax characters of a longer word or link
};

// What the game rejects on a line.  The object stops there, so a line has at
// most one, and nothing after it is read.
enum class Fault : std::uint8_t {
  BadDirection,   // "ERR: Bad direction"
  PutNowhere,     // #put's direction is the object's own cell: "ERR: Bad #PUT"
  BadPut,         // "ERR: Bad #PUT"
  BadBecome,      // "ERR: Bad #BECOME"
  BadChange,      // "ERR: Bad #CHANGE"
  BadKind,        // #if any: "ERR: Bad object kind"
  BadCounter,     // #give, #take: the rest of the line is skipped in silence
  FirstLineLabel, // a label on the first line, which no search finds
};
struct Problem {
  Fault fault;
  int from;        // where the instruction starts ('#', '/' or '?'; the line's start)
  int begin, end;  // the word at fault (empty for PutNowhere: the direction's end)
};

// One line read.  The spans cover the line's bytes (not its carriage
// return) in order, each byte once.
struct Line {
  LineKind kind = LineKind::Empty;
  int begin = 0, end = 0;  // end: the carriage return, or the program's end
  std::vector<Span> spans;
  bool hasTarget = false;
  Target target;  // at most one: a send ends what runs of the line
  bool hasProblem = false;
  Problem problem;
};
// The line that starts at begin (0, or just after a carriage return), read
// as the game runs it: every instruction on it, every #if taken, every
// #try blocked and every #give and #take failing, so that whatever the game
// could run is read.  Without spans, only the rest is filled in (faster).
void readLine(const Program &p, int begin, Line &out, bool spans = true);
// The same for a caller that knows where the line ends (a scan's runs do):
// its carriage return, or the program's end.  (Reading stays within the
// program whatever end is given.)
void readLine(const Program &p, int begin, int end, Line &out, bool spans = true);
// Where the line after the one that starts at begin starts (p's length at
// the last).
int nextLine(const Program &p, int begin);

// The lines of a program a reader of whole programs looks at, found 64
// bytes at a time: those that start with a label's mark (':' or '\''), and
// those that run ('#', '/', '?') or offer a choice ('!').  Most lines of a
// world's programs are neither.
struct LineScan {
  struct Run {
    int begin, end;  // the line's start, and its carriage return or the program's end
  };
  std::vector<Run> labels;
  std::vector<Run> runs;
  int lines = 0;  // lines in the program (a last one without a carriage return counts)
  // The number (from 1) of the line that holds the byte at offset at.
  int lineOf(int at) const;

  std::vector<std::uint64_t> blockReturns;  // the carriage returns of each 64 bytes, one bit each
};
void scanLines(const Program &p, LineScan &out);

// What a problem says, in the check's words, from the program's own bytes:
// "#go nrth: nrth is no direction the game knows (\"ERR: Bad direction\")".
// Bytes that are not printable ASCII come out as they are.
std::string describe(const Program &p, const Problem &problem);
// The same words appended to out.
void describe(const Program &p, const Problem &problem, std::string &out);

// ---- Labels of a program ------------------------------------------------------------

// Which labels the game finds in a program, faster than a search per send
// once a program has many.  Labels and zapped labels count alike (one may
// become the other as the program runs).
class LabelIndex {
 public:
  // The label lines of p.
  void build(const Program &p);
  // Builds from label lines already found: each line's start that begins
  // with ':' or '\''.  (A scan that finds them faster calls this.)
  void build(const Program &p, const int *lineStarts, std::size_t count);
  // From the label lines a scan found.
  void build(const Program &p, const LineScan &scan);
  // True when a send of the message (case aside) reaches a label line of
  // the program other than its first, as the game's search does.
  bool finds(std::string_view message) const;
  // True when the first line is a label the message would match there.
  bool onFirstLine(std::string_view message) const;

 private:
  struct Entry {
    const std::uint8_t *text;  // after the line's mark
    int length;                // up to the carriage return
  };
  const std::uint8_t *first_ = nullptr;  // the first line's, when it is a label
  int firstLength_ = 0;
  std::vector<Entry> lines_;
  // With many labels: every message some line answers, sorted.
  std::vector<std::array<char, WordMax + 1>> keys_;
  bool matches(const Entry &e, std::string_view message) const;
  void clear();
  void add(const Program &p, int at, int end);  // the label line at..end
  void index();                                 // keys, when there are many lines
};

// What a label verdict for a target comes to.
enum class LabelVerdict : std::uint8_t {
  Found,         // the program has it, or it needs none (RESTART, an event)
  NotChecked,    // sent to other stats, or to a help file
  Missing,       // the program has no such label
  OnFirstLine,   // only on the first line, where the game never finds it
};
// The verdict for a line's target in the program the index was built from.
// Built-in event labels need no label when sent; a bare event word does
// (the game says "Bad command").
LabelVerdict judgeTarget(const LabelIndex &labels, const Target &t);
// What judging a target needs of the program: nothing (verdict Found or
// NotChecked), or whether it has the label at offset..offset + length of
// the target's text (then Missing stands for what the labels decide).  A
// target's text is its first bytes as written, so the offsets hold in
// those too.
struct LabelQuery {
  LabelVerdict verdict = LabelVerdict::NotChecked;
  bool needsLabels = false;
  int offset = 0, length = 0;
};
LabelQuery queryOf(const Target &t);
LabelVerdict judgeQuery(const LabelIndex &labels, const LabelQuery &q, std::string_view message);

// A target as its words need it: where it is written, where the label
// the game looks for lies within it, and whether the game cut it.
struct TargetWords {
  Via via = Via::Send;
  Command after = Command::None;
  bool cut = false;
  int begin = 0, end = 0;            // the target as written
  int labelBegin = 0, labelEnd = 0;  // the label within it
};

// What a line's target says when the program lacks its label (verdict
// Missing or OnFirstLine; nothing for any other), in the check's words
// from the program's own bytes: "#send nowhere: the program has no label
// nowhere", "#self:x does nothing: the program has no label x".  Bytes
// that are not printable ASCII come out as they are, for the caller to
// show.  The words are appended to out.
void describe(const Program &p, const TargetWords &t, LabelVerdict verdict, std::string &out);
// The same for a target as the reader gave it; nothing when its label is
// not judged.
std::string describe(const Program &p, const Target &t, LabelVerdict verdict);
void describe(const Program &p, const Target &t, LabelVerdict verdict, std::string &out);

// ---- Inline ------------------------------------------------------------------------

template <typename Random>
Step evaluate(const Direction &d, const Mover &m, Random &&random) {
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  Step s;
  switch (d.base) {
    case DirectionWord::North: s = {0, -1}; break;
    case DirectionWord::South: s = {0, 1}; break;
    case DirectionWord::East: s = {1, 0}; break;
    case DirectionWord::West: s = {-1, 0}; break;
    case DirectionWord::Flow: s = {m.stepX, m.stepY}; break;
    case DirectionWord::Rnd:
      s.dx = static_cast<int>(random(3)) - 1;
      if (s.dx == 0) s.dy = static_cast<int>(random(2)) * 2 - 1;
      break;
    case DirectionWord::RndNS: s = {0, static_cast<int>(random(2)) * 2 - 1}; break;
    case DirectionWord::RndNE:
      s.dx = static_cast<int>(random(2));
      s.dy = s.dx == 0 ? -1 : 0;
      break;
    case DirectionWord::Seek:
      if (random(2) == 0 || m.playerY == m.y) s.dx = sign(m.playerX - m.x);
      if (s.dx == 0) s.dy = sign(m.playerY - m.y);
      if (m.energized) s = {-s.dx, -s.dy};
      break;
    default: break;  // Idle, and a direction the game does not know
  }
  int turns = d.turns;
  // Each RNDP turns a quarter clockwise on 0, counter-clockwise on 1.
  for (int i = 0; i < d.randomTurns; ++i) turns += random(2) == 0 ? 1 : 3;
  if (!d.known()) return Step{};
  for (int i = 0; i < turns % 4; ++i) s = {-s.dy, s.dx};
  return s;
}

}  // namespace oop
