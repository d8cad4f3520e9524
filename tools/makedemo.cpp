// Writes the demo world that the editor starts on when no world is named:
// a few boards with walls, items, creatures, objects with programs,
// passages and text, built with the editor's own board encoder.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "board/board.h"
#include "session/session.h"
#include "world/world.h"

namespace {
// Resets the global board so that a maker can fill it in. It has to run first in each maker,
// because stat() numbers its records from the current stat count and would otherwise carry on from
// the previous board. board.number is left alone; main sets it beforehand.
void clearBoard(const std::string &name) {
  clearTiles();
  for (auto &s : board.stats) s = StatRecord{};
  board.header = BoardHeader{};
  board.info = BoardInfo{};
  textToCounted(board.header.at(BoardHeader::Name), 50, name);
  board.info.setU8(BoardInfo::MaxShots, 255);
}

// Positions off the board are skipped silently. A later call replaces what an earlier one drew, so
// the makers draw walls first and put doors, creatures and the player on top.
void tile(int x, int y, int kind, int colour) {
  if (!onBoard(x, y)) return;
  board.kindAt(x, y) = static_cast<std::int16_t>(kind);
  board.colourAt(x, y) = static_cast<std::int16_t>(colour);
}

// Draws only the outline and leaves the inside as it was. The corners are written twice with the
// same values.
void box(int x1, int y1, int x2, int y2, int kind, int colour) {
  for (int x = x1; x <= x2; ++x) {
    tile(x, y1, kind, colour);
    tile(x, y2, kind, colour);
  }
  for (int y = y1; y <= y2; ++y) {
    tile(x1, y, kind, colour);
    tile(x2, y, kind, colour);
  }
}

// A text tile keeps its character in the colour field, while its kind tells which sort of text it
// is. The cast to unsigned char keeps codes above 127 from turning negative. Text doesn't wrap;
// tile() drops what runs past the right edge.
void text(int x, int y, int textKind, const std::string &s) {
  for (std::size_t i = 0; i < s.size(); ++i) tile(x + static_cast<int>(i), y, textKind, static_cast<unsigned char>(s[i]));
}

// Appends a stat and returns its index, which callers use to set further fields. Index 0 is kept
// for the player, so the first call on a cleared board gives 1. The position must be on the board,
// as the cell's stat index is set here directly.
int stat(int x, int y, int kind, int colour, int cycle) {
  tile(x, y, kind, colour);
  int n = board.statCount() + 1;
  StatRecord &s = board.stats[n];
  s = StatRecord{};
  s.setU8(StatRecord::X, x);
  s.setU8(StatRecord::Y, y);
  s.setCycle(cycle);
  // -1 means no neighbour in a chain; mazeBoard() overwrites it for linked segments.
  s.setI16(StatRecord::Follower, -1);
  s.setI16(StatRecord::Leader, -1);
  board.info.setStatCount(n);
  board.statIndexAt(x, y) = static_cast<std::int16_t>(n);
  return n;
}

// Fills record 0 without raising the stat count, so it can be called before or after stat(). The
// entry position is set to the same cell.
void player(int x, int y) {
  tile(x, y, KindPlayer, PlayerColour);
  StatRecord &s = board.stats[0];
  s.setU8(StatRecord::X, x);
  s.setU8(StatRecord::Y, y);
  s.setCycle(1);
  s.setI16(StatRecord::Follower, -1);
  s.setI16(StatRecord::Leader, -1);
  board.statIndexAt(x, y) = 0;
  board.info.setU8(BoardInfo::EnterX, x);
  board.info.setU8(BoardInfo::EnterY, y);
}

// Writes the text as a session program file: four bytes of session id, two of length, then the
// text. board.number, session.id and the session directory must be set up before this. Each
// newline becomes one carriage return, so the length doesn't change. The stat's own length field
// is set to match the file.
void program(int index, const std::string &lines) {
  std::string textCr;
  for (char c : lines) textCr += c == '\n' ? '\r' : c;
  BinaryFile f(sessionFileName(board.number, index), BinaryFile::Truncate);
  f.writeI32(session.id);
  f.writeI16(static_cast<std::int16_t>(textCr.size()));
  f.write(textCr.data(), textCr.size());
  board.stats[index].setProgramLength(static_cast<int>(textCr.size()));
}

int object(int x, int y, int colour, int character, const std::string &code) {
  int n = stat(x, y, KindObject, colour, 3);
  board.stats[n].setU8(StatRecord::P1, character);
  // With no code, no file is written and the program length stays as stat() left it.
  if (!code.empty()) program(n, code);
  return n;
}

// The destination is a board number, that is, a position in main's list of makers.
void passage(int x, int y, int colour, int destination) {
  int n = stat(x, y, KindPassage, colour, 0);
  board.stats[n].setU8(StatRecord::P3, destination);
}

void titleBoard() {
  clearBoard("TITLE SCREEN");
  box(1, 1, 60, 25, KindLineWall, 9);
  text(22, 5, 53, "TOLVEK DEMO WORLD");
  text(14, 8, 49, "A small world to try the editor on.");
  text(16, 10, 48, "Walk east or take the passage.");
  player(30, 15);
  object(20, 15, 14, 1, "@Guide\n#end\n:touch\nWelcome to the TOLVEK demo!\n#end\n");
  passage(40, 15, 31, 1);
  board.info.setU8(BoardInfo::ExitEast, 1);
}

void townBoard() {
  clearBoard("Town square");
  box(1, 1, 60, 25, 21, 14);
  box(5, 4, 18, 10, 22, 12);
  // Replaces one tile of the house's bottom wall at y = 10, so it has to come after the box.
  tile(11, 10, 9, 31);   // door
  for (int x = 25; x <= 35; ++x) tile(x, 6, 23, 10);
  for (int i = 0; i < 5; ++i) {
    tile(8 + i, 6, 5, 3);      // ammo
    tile(8 + i, 8, 7, 9 + i);  // gems
  }
  tile(14, 6, 8, 9);   // blue key
  tile(15, 6, 8, 10);  // green key
  tile(16, 6, 6, 6);   // torch
  tile(40, 20, 24, 7); // boulder
  tile(42, 20, 25, 7);
  tile(44, 20, 26, 7);
  tile(46, 20, 14, 5); // energizer
  stat(30, 15, 41, 12, 2);  // lion
  stat(33, 17, 42, 11, 2);  // tiger
  stat(36, 13, 35, 13, 1);  // ruffian
  stat(50, 5, 34, 6, 3);    // bear
  int shop = object(45, 10, 10, 2, "@Shopkeeper\n#end\n:touch\n#if gems>=5 ok\nCome back with five gems.\n#end\n:ok\n#take gems 5\n#give ammo 20\nThank you!\n#end\n");
  int twin = stat(47, 10, KindObject, 10, 3);
  board.stats[twin].setU8(StatRecord::P1, 2);
  // A negative length names the stat whose program is shared. The four creatures took indices 1 to
  // 4, so the shopkeeper is 5 and the twin, index 6, gets -5. No program file is written for the
  // twin.
  board.stats[twin].setProgramLength(-shop);  // runs the shopkeeper's program
  int scroll = stat(20, 20, 10, 15, 1);
  program(scroll, "This is the town square.\nThe caves are to the east.\n");
  passage(58, 12, 31, 2);
  player(3, 12);
  board.info.setU8(BoardInfo::ExitWest, 0);
  board.info.setU8(BoardInfo::ExitEast, 2);
  board.info.setU8(BoardInfo::ExitNorth, 3);
}

void cavesBoard() {
  clearBoard("Water caves");
  for (int y = 1; y <= BoardHeight; ++y)
    for (int x = 1; x <= BoardWidth; ++x) {
      // Scatters trees in a slanting pattern, 11 columns apart in each row: in row 10, x = 2 gives
      // 14 + 30 = 44 and x = 13 gives 91 + 30 = 121. Water comes second and so replaces trees in
      // its area.
      if ((x * 7 + y * 3) % 11 == 0) tile(x, y, 20, 32);  // forest
      if (y > 15 && x > 10 && x < 50) tile(x, y, 19, 0xF9);  // water
    }
  box(1, 1, 60, 25, 22, 6);
  int t = stat(12, 5, KindTransporter, 13, 2);
  board.stats[t].setI16(StatRecord::StepX, 1);
  int p = stat(20, 5, KindPusher, 14, 4);
  board.stats[p].setI16(StatRecord::StepY, 1);
  stat(40, 18, 38, 7, 3);  // shark in the water
  stat(25, 10, 39, 12, 2);  // spinning gun
  stat(35, 10, 37, 10, 3);  // slime
  tile(45, 8, 27, 6);   // fake wall
  tile(46, 8, 28, 6);   // invisible wall
  passage(2, 12, 31, 1);
  player(4, 12);
  board.info.setU8(BoardInfo::Dark, 1);
  board.info.setU8(BoardInfo::ExitWest, 1);
}

void mazeBoard() {
  clearBoard("Line maze");
  // Full columns stand at every sixth x. The rows at y = 4, 8 and so on to 24 have gaps at x = 3,
  // 15, 27, 39 and 51.
  for (int x = 1; x <= BoardWidth; ++x)
    for (int y = 1; y <= BoardHeight; ++y)
      if (x % 6 == 0 || (y % 4 == 0 && x % 12 != 3)) tile(x, y, KindLineWall, 11);
  int b = stat(10, 2, 29, 14, 1);  // blink wall
  board.stats[b].setU8(StatRecord::P2, 4);
  board.stats[b].setI16(StatRecord::StepX, 1);
  int head = stat(20, 10, 44, 9, 2);
  int prev = head;
  // Links the chain both ways. The blink wall is stat 1 and the head 2, so the segments are 3 to
  // 6, each pointing back to the one before. The head's leader and the last segment's follower
  // keep the -1 from stat(). The last segment, at x = 24, replaces a wall tile.
  for (int i = 1; i <= 4; ++i) {
    int seg = stat(20 + i, 10, 45, 9, 2);
    board.stats[prev].setI16(StatRecord::Follower, static_cast<std::int16_t>(seg));
    board.stats[seg].setI16(StatRecord::Leader, static_cast<std::int16_t>(prev));
    prev = seg;
  }
  stat(40, 14, 12, 15, 2);   // duplicator
  stat(44, 14, 13, 15, 6);   // bomb
  stat(48, 14, 16, 15, 3);   // clockwise conveyor
  text(2, 25, 50, "Line walls join up with their neighbours");
  player(3, 2);
  board.info.setU8(BoardInfo::ExitSouth, 1);
  board.info.setI16(BoardInfo::TimeLimit, 120);
}
}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: makedemo OUTPUT.ZZT\n");
    return 2;
  }
  std::string out = argv[1];
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return 1;
  // A relative output path is made absolute now, because the chdir below would change what it
  // refers to.
  if (out[0] != '/') out = std::string(cwd) + "/" + out;
  // mkdtemp writes the final name into this array, which is later used for the removal too.
  char dir[] = "/tmp/tolvek-demo-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
  try {
    makeDirectory(sessionDirectory());
    session.id = 1;
    resetState();
    worldHeader = WorldHeader{};
    worldHeader.setI16(WorldHeader::WorldType, -1);
    // The highest board number, not the count: four boards are 0 to 3. It has to change together
    // with the list of makers and the loop bound.
    worldHeader.setI16(WorldHeader::LastBoard, 3);
    worldHeader.setI16(WorldHeader::Health, 100);
    worldHeader.setI16(WorldHeader::Ammo, 10);
    worldHeader.setI16(WorldHeader::Torches, 2);
    worldHeader.setI16(WorldHeader::StartBoard, 1);
    textToCounted(worldHeader.at(WorldHeader::WorldName), 20, "DEMO");
    std::fill(worldHeader.at(WorldHeader::Flags), worldHeader.at(WorldHeader::Flags) + 210, 0);
    fillReservedArea(worldHeader);
    BinaryFile f(out, BinaryFile::Truncate);
    if (!f.isOpen()) throw ProgramExit{1, "cannot write " + out};
    f.write(worldHeader.data(), WorldHeader::size);
    // The order here gives the boards their numbers, which the passages and exits use: 0 title, 1
    // town, 2 caves, 3 maze.
    void (*makers[])() = {titleBoard, townBoard, cavesBoard, mazeBoard};
    for (int b = 0; b < 4; ++b) {
      // Set before the maker runs, since program() builds its file names from it. Each board is
      // encoded before the next maker clears the shared state.
      board.number = static_cast<std::int16_t>(b);
      makers[b]();
      if (!encodeBoard(f)) throw ProgramExit{1, "board too large"};
    }
  } catch (const ProgramExit &e) {
    std::fprintf(stderr, "makedemo: %s\n", e.message.c_str());
    return 1;
  }
  // With an error code passed in, a failed removal doesn't throw, and the finished world still
  // counts as success.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
