// The rules of the world check: what makes the game fail on a board (its
// record, its size, its stats, kinds it does not have, stats it cannot
// survive) are limits; what it plays on but is likely a mistake (a size
// close to the limit, broken exits, passages and binds, stacked or
// misplaced stats) are notes.  Programs have rules of their own.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "console/glyphs.h"
#include "world/checkrules.h"

namespace worldcheck {

namespace {

// ---- The game's element table ---------------------------------------------------

// Per kind of ZZT 3.2: whether the game gives it a stat, and whether it
// misbehaves without one (touching it reads a stat that is not there).
// Creatures, duplicators and the like without a stat simply stand still,
// which authors use on purpose.
struct GameKind {
  bool hasStat;
  bool needsStat;
};
constexpr std::array<GameKind, ElementKinds> GameKinds = {{
    {false, false},  // 0 empty
    {false, false},  // 1 board edge
    {true, false},   // 2 messenger
    {true, false},   // 3 monitor
    {true, false},   // 4 player
    {false, false},  // 5 ammo
    {false, false},  // 6 torch
    {false, false},  // 7 gem
    {false, false},  // 8 key
    {false, false},  // 9 door
    {true, true},    // 10 scroll
    {true, true},    // 11 passage
    {true, false},   // 12 duplicator
    {true, true},    // 13 bomb
    {false, false},  // 14 energizer
    {true, false},   // 15 star
    {true, false},   // 16 clockwise conveyor
    {true, false},   // 17 counter-clockwise conveyor
    {true, false},   // 18 bullet
    {false, false},  // 19 water
    {false, false},  // 20 forest
    {false, false},  // 21 solid
    {false, false},  // 22 normal
    {false, false},  // 23 breakable
    {false, false},  // 24 boulder
    {false, false},  // 25 slider north-south
    {false, false},  // 26 slider east-west
    {false, false},  // 27 fake
    {false, false},  // 28 invisible
    {true, false},   // 29 blink wall
    {true, true},    // 30 transporter
    {false, false},  // 31 line
    {false, false},  // 32 ricochet
    {false, false},  // 33 horizontal blink ray
    {true, false},   // 34 bear
    {true, false},   // 35 ruffian
    {true, true},    // 36 object
    {true, true},    // 37 slime
    {true, false},   // 38 shark
    {true, false},   // 39 spinning gun
    {true, false},   // 40 pusher
    {true, false},   // 41 lion
    {true, false},   // 42 tiger
    {false, false},  // 43 vertical blink ray
    {true, false},   // 44 centipede head
    {true, false},   // 45 centipede segment
    {false, false},  // 46 (unused)
    {false, false},  // 47 blue text
    {false, false},  // 48 green text
    {false, false},  // 49 cyan text
    {false, false},  // 50 red text
    {false, false},  // 51 purple text
    {false, false},  // 52 yellow text
    {false, false},  // 53 white text
}};

// A kind outside the game's table has no stat there either.
GameKind gameKind(int kind) { return kind >= 0 && kind < ElementKinds ? GameKinds[static_cast<std::size_t>(kind)] : GameKind{}; }

// The kinds that need a stat, one bit each, for a look at every cell.
constexpr std::uint64_t NeedsStatKinds = [] {
  std::uint64_t bits = 0;
  for (std::size_t k = 0; k < GameKinds.size(); ++k)
    if (GameKinds[k].needsStat) bits |= std::uint64_t{1} << k;
  return bits;
}();
bool needsStat(int kind) { return static_cast<unsigned>(kind) < 64 && (NeedsStatKinds >> kind & 1) != 0; }

}  // namespace

void appendKind(std::string &s, KindNames &names, int kind) {
  const std::string &name = names.of(kind);
  if (kind >= 0 && kind < ElementKinds && !name.empty()) {
    s += name;
  } else {
    s += "kind ";
    appendNumber(s, kind);
  }
}

std::string kindName(KindNames &names, int kind) {
  std::string s;
  appendKind(s, names, kind);
  return s;
}

void appendStat(std::string &s, KindNames &names, const BoardRecord &b, int i) {
  // Every program with a finding starts its notes with this: written into
  // a buffer of its own, piece by piece, and appended at once.
  const StatRecord &st = b.stats[static_cast<std::size_t>(i)];
  const int kind = st.onBoard() ? b.kind[st.y() - 1][st.x() - 1] : -1;
  std::string_view name;
  if (kind >= 0) name = names.of(kind);
  char text[96];
  char *at = text;
  auto put = [&at](std::string_view v) { at = std::copy(v.begin(), v.end(), at); };
  auto number = [&at](int n) {
    char digits[12];
    const char *from = decimal(n, digits);
    at = std::copy(from, static_cast<const char *>(digits + 12), at);
  };
  const bool named = kind >= 0 && kind < ElementKinds && !name.empty();
  if (named && name.size() > 48) {
    s.append(name);  // a table's name can be long: the rest still fits
  } else if (named) {
    put(name);
  } else if (kind >= 0) {
    put("kind ");
    number(kind);
  }
  if (kind >= 0) *at++ = ' ';
  put("stat ");
  number(i);
  put(" at (");
  number(st.x());
  *at++ = ',';
  number(st.y());
  *at++ = ')';
  s.append(text, static_cast<std::size_t>(at - text));
}

std::string statText(KindNames &names, const BoardRecord &b, int i) {
  std::string s;
  appendStat(s, names, b, i);
  return s;
}

void appendShown(std::string &s, const std::uint8_t *bytes, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    std::size_t plain = i;
    while (plain < n && bytes[plain] >= 32 && bytes[plain] < 127) ++plain;
    s.append(reinterpret_cast<const char *>(bytes) + i, plain - i);
    if (plain < n) s += cp437Glyph(bytes[plain++]);
    i = plain;
  }
}

const char *Message::glyphOf(std::uint8_t c) { return cp437Glyph(c); }

namespace {

// True when no stat before stat i stands on its cell: the game looks up
// the stat of a cell as the first one there.
bool firstOnItsCell(const BoardRecord &b, int i) {
  const StatRecord &s = b.stats[static_cast<std::size_t>(i)];
  for (int j = 0; j < i; ++j) {
    const StatRecord &t = b.stats[static_cast<std::size_t>(j)];
    if (t.x() == s.x() && t.y() == s.y()) return false;
  }
  return true;
}

constexpr std::string_view PastTheTable = "; the game has no kind past 53 and crashes when it touches or draws one";
}  // namespace

void checkRecordFault(const RecordProblem &problem, int number, FindingSink &out) {
  const FindingPlace place = boardPlace(true, code::UnreadableRecord, number);
  constexpr std::string_view Cannot = "the record cannot be read: ";
  switch (problem.fault) {
    case RecordFault::EndsInHeader: add(out, place, Cannot, "it is too short for its name"); break;
    case RecordFault::EndsInRuns: add(out, place, Cannot, "it is too short for its runs"); break;
    case RecordFault::EndsInInformation: add(out, place, Cannot, "it is too short for its board information"); break;
    case RecordFault::EndsInStat: add(out, place, Cannot, "it is too short for stat ", problem.stat); break;
    case RecordFault::EndsInProgram: add(out, place, Cannot, "it is too short for the program of stat ", problem.stat); break;
    case RecordFault::RunsPastBoard: add(out, place, Cannot, "runs go past the board"); break;
    case RecordFault::TooManyStats:
      add(out, place, Cannot, problem.stat, " stats; the game plays at most ", GameMaxStatCount, " besides the player");
      break;
    case RecordFault::None:
    case RecordFault::SizeMismatch: break;
  }
}

void checkBoardWith(CheckScratch &scratch, const BoardRecord &b, int number, const ProgramViews &programs,
                    const RecordFacts &facts, int lastBoard, FindingSink &out, bool notes, long unread) {
  KindNames &names = scratch.names;
  const int n = number;
  const int count = b.statsInUse() - 1;  // the last stat in use; -1 for none
  auto limit = [n](const char *c) { return boardPlace(true, c, n); };
  auto note = [n](const char *c) { return boardPlace(false, c, n); };

  // ---- Limits ----
  if (facts.savedSize > GameMaxBoardSize)
    add(out, limit(code::BoardSize), facts.savedSize, " bytes; the game plays at most ", GameMaxBoardSize);
  if (count > GameMaxStatCount)
    add(out, limit(code::StatCount), count, " stats; the game plays at most ", GameMaxStatCount,
        " besides the player and adds none past them");
  if (count < 0) {
    add(out, limit(code::NoPlayer), "no stat 0; the game needs one on the player");
  } else {
    const StatRecord &p = b.stats[0];
    const FindingPlace place = statPlace(true, code::PlayerPlace, n, 0, p);
    if (!p.onBoard())
      add(out, place, "stat 0 at ", Cell{p.x(), p.y()}, " is off the board; the game needs it on the player");
    else if (b.kind[p.y() - 1][p.x() - 1] != KindPlayer)
      add(out, place, "stat 0 at ", Cell{p.x(), p.y()}, " is on ", kindName(names, b.kind[p.y() - 1][p.x() - 1]),
          "; the game needs it on the player");
    if (p.cycle() == 0)
      add(out, statPlace(true, code::PlayerCycle, n, 0, p), "stat 0 has cycle 0; the player never moves and the game stops answering keys");
  }
  // Kinds past the game's table, one finding per kind, from what the
  // record's runs told.  Most boards have none: the counts are first
  // seen to be zero all at once.
  std::uint16_t past = 0;
  for (std::size_t kind = ElementKinds; kind < facts.cellsOfKind.size(); ++kind) past |= facts.cellsOfKind[kind];
  for (int kind = ElementKinds; past != 0 && kind < 256; ++kind) {
    const int many = facts.cellsOfKind[static_cast<std::size_t>(kind)];
    if (many == 0) continue;
    const int cell = std::max<int>(facts.firstCellOfKind[static_cast<std::size_t>(kind)], 0);
    const int x = cell % BoardWidth + 1, y = cell / BoardWidth + 1;
    if (many == 1)
      add(out, cellPlace(true, code::UnknownKind, n, x, y), "kind ", kind, " at ", Cell{x, y}, PastTheTable);
    else
      add(out, cellPlace(true, code::UnknownKind, n, x, y), many, " cells of kind ", kind, ", the first at ", Cell{x, y},
          PastTheTable);
  }
  // Stats the game cannot survive.
  for (int i = 0; i <= count; ++i) {
    const StatRecord &s = b.stats[static_cast<std::size_t>(i)];
    if (const int under = s.u8(StatRecord::UnderKind); under >= ElementKinds)
      add(out, statPlace(true, code::UnknownUnder, n, i, s), statText(names, b, i), " has kind ", under, " under it",
          PastTheTable);
    if (!s.onBoard() || b.kind[s.y() - 1][s.x() - 1] != KindTransporter || !firstOnItsCell(b, i)) continue;
    // A transporter is drawn by its cycle and by its step (the east-west
    // one unless that is 0) as an index into a table of eight characters.
    if (s.cycle() == 0)
      add(out, statPlace(true, code::TransporterCycle, n, i, s), statText(names, b, i),
          " has cycle 0; the game divides by it when it draws the transporter");
    const int drawn = s.stepX() != 0 ? s.stepX() : s.stepY();
    if (drawn < -1 || drawn > 1)
      add(out, statPlace(true, code::TransporterStep, n, i, s), statText(names, b, i), " has step (", s.stepX(), ",",
          s.stepY(), "); drawing it, the game reads past its table for a step outside -1..1");
  }

  if (!notes) return;

  // ---- Notes ----
  if (facts.savedSize <= GameMaxBoardSize && facts.savedSize >= GameMaxBoardSize - GameBoardSizeMargin)
    add(out, note(code::NearBoardSize), facts.savedSize, " bytes, within ", GameBoardSizeMargin, " of the ", GameMaxBoardSize,
        " the game plays; play adds stats (a message alone 33 bytes) and the game measures the board again when it leaves it");
  if (unread > 0)
    add(out, note(code::RecordSize), "the record holds ", static_cast<int>(unread),
        " bytes past its last stat, which the game does not read");

  // Exits and passages to boards the world lacks.
  for (const BoardExit &e : BoardExits) {
    int to = b.info.u8(e.field);
    if (to > lastBoard) add(out, note(code::Exit), "exit ", e.name, " leads to board ", to, ", which the world does not have");
  }

  // Stats one by one.
  for (int i = 0; i <= count; ++i) {
    const StatRecord &s = b.stats[static_cast<std::size_t>(i)];
    const int length = s.programLength();
    // The game gives each stat the program it binds to as it reads the
    // stats in order: one bound to itself or to a later stat gets what that
    // one held before its own program was read.
    if (length < 0 && -length > count)
      add(out, statPlace(false, code::BindMissing, n, i, s), statText(names, b, i), " runs the program of stat ", -length,
          ", which the board does not have");
    else if (length < 0 && -length == i)
      add(out, statPlace(false, code::BindOrder, n, i, s), statText(names, b, i),
          " runs the program of stat ", i, ", itself; the game binds stats in order and gives it a stale program");
    else if (length < 0 && -length > i)
      add(out, statPlace(false, code::BindOrder, n, i, s), statText(names, b, i), " runs the program of stat ", -length,
          ", which comes after it; the game binds stats in order and gives it a stale program");
    if (!s.onBoard()) {
      if (i > 0) add(out, statPlace(false, code::StatOffBoard, n, i, s), statText(names, b, i), " is off the board");
      continue;
    }
    int kind = b.kind[s.y() - 1][s.x() - 1];
    if (kind == KindPassage && s.u8(StatRecord::P3) > lastBoard)
      add(out, statPlace(false, code::Passage, n, i, s), statText(names, b, i), " leads to board ", s.u8(StatRecord::P3),
          ", which the world does not have");
    if (i > 0 && !gameKind(kind).hasStat)
      add(out, statPlace(false, code::StatOnKind, n, i, s), "stat ", i, " at ", Cell{s.x(), s.y()}, " is on ",
          kindName(names, kind), ", which has no stat in the game");
  }
  // Cells: stacked stats, and kinds that need a stat without one.  The
  // reader leaves on each cell the highest stat standing there, so a stat
  // that is not its cell's own shares the cell.
  const std::int16_t *kinds = &b.kind[0][0], *cellStats = &b.statAt[0][0];
  auto cellOf = [&b](int i) {
    const StatRecord &s = b.stats[static_cast<std::size_t>(i)];
    return s.onBoard() ? (s.y() - 1) * BoardWidth + (s.x() - 1) : -1;
  };
  std::vector<int> shared;  // cells of more than one stat, by their lowest stat
  for (int i = 0; i <= count; ++i) {
    int cell = cellOf(i);
    if (cell >= 0 && cellStats[cell] != i && std::find(shared.begin(), shared.end(), cell) == shared.end())
      shared.push_back(cell);
  }
  // A long stack names its first three stats.
  constexpr int Named = 3;
  for (int cell : shared) {
    std::string list = "stats ";
    int many = 0;
    for (int i = 0; i <= count; ++i)
      if (cellOf(i) == cell) ++many;
    const int named = many > Named + 1 ? Named : many;
    for (int i = 0, k = 0; i <= count && k < named; ++i) {
      if (cellOf(i) != cell) continue;
      if (k > 0) list += k + 1 == named && named == many ? " and " : ", ";
      appendNumber(list, i);
      ++k;
    }
    if (named < many) {
      list += " and ";
      appendNumber(list, many - named);
      list += " more";
    }
    list += many == 2 ? " are both at " : " are all at ";
    const int x = cell % BoardWidth + 1, y = cell / BoardWidth + 1;
    appendCell(list, x, y);
    add(out, cellPlace(false, code::StackedStats, n, x, y), std::string_view(list));
  }
  // One note per kind: a board may use a whole wall of them as decoration.
  // A cell has one highest stat, so the cells of a kind less those with a
  // stat are those without; only then are the cells looked through.
  std::array<int, ElementKinds> missing{}, firstMissing{};
  for (int i = 0; i <= count; ++i) {
    int cell = cellOf(i);
    if (cell >= 0 && cellStats[cell] == i && needsStat(kinds[cell])) --missing[static_cast<std::size_t>(kinds[cell])];
  }
  for (int kind = 0; kind < ElementKinds; ++kind) {
    if (!needsStat(kind)) continue;
    int &many = missing[static_cast<std::size_t>(kind)];
    many += facts.cellsOfKind[static_cast<std::size_t>(kind)];
    if (many <= 0) continue;
    int cell = 0;
    while (cell < BoardWidth * BoardHeight && (kinds[cell] != kind || cellStats[cell] >= 0)) ++cell;
    firstMissing[static_cast<std::size_t>(kind)] = cell;
  }
  for (int kind = 0; kind < ElementKinds; ++kind) {
    int many = missing[static_cast<std::size_t>(kind)], cell = firstMissing[static_cast<std::size_t>(kind)];
    if (many <= 0) continue;
    const int x = cell % BoardWidth + 1, y = cell / BoardWidth + 1;
    const Cell where{x, y};
    if (many == 1)
      add(out, cellPlace(false, code::MissingStat, n, x, y), kindName(names, kind), " at ", where,
          " has no stat; the game needs one there");
    else
      add(out, cellPlace(false, code::MissingStat, n, x, y), many, " cells of ", kindName(names, kind),
          " have no stat, the first at ", where, "; the game needs one on each");
  }

  // Object and scroll programs.
  for (const ProgramView &p : programs) {
    if (p.index < 0 || p.index > count) continue;
    const StatRecord &s = b.stats[static_cast<std::size_t>(p.index)];
    if (!s.onBoard()) continue;
    int kind = b.kind[s.y() - 1][s.x() - 1];
    if (kind != KindObject && kind != KindScroll) continue;
    checkProgramWith(scratch, p.text, static_cast<std::size_t>(p.length), out, &b, n, p.index);
  }
}

}  // namespace worldcheck

using namespace worldcheck;

void checkBoard(const BoardRecord &b, int number, const ProgramViews &programs, const RecordFacts &facts, int lastBoard,
                FindingSink &out, bool notes) {
  KindNames names;
  CheckScratch scratch(names);
  checkBoardWith(scratch, b, number, programs, facts, lastBoard, out, notes, 0);
}