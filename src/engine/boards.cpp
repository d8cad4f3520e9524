// Boards in and out of play: a world read into the game, a board packed
// into its record and unpacked from it as the game does, changing and
// entering boards, and the saved-game file.
#include <algorithm>

#include "engine/elements.h"
#include "world/world.h"

namespace {

// Offsets of the world information in a world file's header.
enum : std::size_t {
  HAmmo = 4, HGems = 6, HKeys = 8, HHealth = 15, HCurrentBoard = 17, HTorches = 19, HTorchTicks = 21,
  HEnergizerTicks = 23, HUnused = 25, HScore = 27, HName = 29, HFlags = 50, HBoardTimeSec = 260,
  HBoardTimeHsec = 262, HIsSave = 264, HPadding = 265, HeaderSize = 512
};

template <std::size_t N> void copyOut(std::uint8_t *to, const std::array<std::uint8_t, N> &from) {
  std::copy(from.begin(), from.end(), to);
}
template <std::size_t N> void copyIn(std::array<std::uint8_t, N> &to, const std::uint8_t *from) {
  std::copy(from, from + N, to.begin());
}

void worldInfoFrom(GameWorldInfo &w, const std::uint8_t *h) {
  w.ammo = getI16(h + HAmmo);
  w.gems = getI16(h + HGems);
  copyIn(w.keys, h + HKeys);
  w.health = getI16(h + HHealth);
  w.currentBoard = getI16(h + HCurrentBoard);
  w.torches = getI16(h + HTorches);
  w.torchTicks = getI16(h + HTorchTicks);
  w.energizerTicks = getI16(h + HEnergizerTicks);
  w.unused = getI16(h + HUnused);
  w.score = getI16(h + HScore);
  copyIn(w.name, h + HName);
  for (std::size_t i = 0; i < 10; ++i) copyIn(w.flags[i], h + HFlags + 21 * i);
  w.boardTimeSec = getI16(h + HBoardTimeSec);
  w.boardTimeHsec = getI16(h + HBoardTimeHsec);
  w.isSave = h[HIsSave];
  copyIn(w.padding, h + HPadding);
}

void worldInfoTo(const GameWorldInfo &w, std::uint8_t *h) {
  putI16(h + HAmmo, w.ammo);
  putI16(h + HGems, w.gems);
  copyOut(h + HKeys, w.keys);
  putI16(h + HHealth, w.health);
  putI16(h + HCurrentBoard, w.currentBoard);
  putI16(h + HTorches, w.torches);
  putI16(h + HTorchTicks, w.torchTicks);
  putI16(h + HEnergizerTicks, w.energizerTicks);
  putI16(h + HUnused, w.unused);
  putI16(h + HScore, w.score);
  copyOut(h + HName, w.name);
  for (std::size_t i = 0; i < 10; ++i) copyOut(h + HFlags + 21 * i, w.flags[i]);
  putI16(h + HBoardTimeSec, w.boardTimeSec);
  putI16(h + HBoardTimeHsec, w.boardTimeHsec);
  h[HIsSave] = w.isSave;
  copyOut(h + HPadding, w.padding);
}

// Reads a packed record; past its end everything reads as zero (records
// come from a world the reader accepted, or from packBoard).
struct BlockReader {
  const std::vector<std::uint8_t> &bytes;
  std::size_t pos = 0;
  std::uint8_t u8() { return pos < bytes.size() ? bytes[pos++] : (pos++, 0); }
  std::int16_t i16() {
    const std::uint8_t lo = u8(), hi = u8();
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8));
  }
  void take(std::uint8_t *to, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) to[i] = u8();
  }
  bool past() const { return pos > bytes.size(); }
};

// The stand-in for "the stat" of a stat-less tile: in the game the 33 bytes
// before stat 0, the last cells of the east edge column and the stat count.
GameStat noStatStandIn() {
  GameStat s;
  s.x = 0;
  s.y = 1;
  s.stepX = 256;
  s.stepY = 256;
  s.cycle = 256;
  s.p1 = 0;
  s.p2 = 1;
  s.p3 = 0;
  s.follower = 1;
  s.leader = 1;
  s.under = GameTile{EBoardEdge, 0};
  return s;  // and no program
}

}  // namespace

int lastBoard(const GameState &g) { return static_cast<int>(g.boards.size()) - 1; }

int oversizedBoard(const GameState &g) {
  for (std::size_t i = 0; i < g.boards.size(); ++i)
    if (g.boards[i].size() > 32767) return static_cast<int>(i);
  return -1;
}

std::string loadGame(GameState &g, const std::vector<std::uint8_t> &worldBytes, const std::string &fileName) {
  std::string problem = decodeWorldBytes(worldBytes, fileName);
  if (!problem.empty()) return problem;
  WorldHeader header;
  std::vector<std::size_t> starts;
  problem = worldRecordStarts(worldBytes, fileName, header, starts);
  if (!problem.empty()) return problem;
  std::vector<std::vector<std::uint8_t>> boards;
  for (std::size_t start : starts) {
    const std::size_t size = static_cast<std::uint16_t>(getI16(worldBytes.data() + start));
    boards.emplace_back(worldBytes.begin() + static_cast<long>(start + 2),
                        worldBytes.begin() + static_cast<long>(start + 2 + size));
  }
  if (boards.empty()) return "Invalid ZZT world file";
  loadGameBoards(g, header.data(), std::move(boards));
  return "";
}

void loadGameBoards(GameState &g, const std::uint8_t *header, std::vector<std::vector<std::uint8_t>> boards) {
  g.boards = std::move(boards);
  if (g.boards.empty()) g.boards.emplace_back();
  worldInfoFrom(g.world, header);
  // The edge ring is made once, as the game makes it when it starts, and
  // never written by loading a board.
  for (int x = 0; x < GameWidth; ++x)
    for (int y = 0; y < GameHeight; ++y)
      if (x == 0 || y == 0 || x == GameWidth - 1 || y == GameHeight - 1) g.board.tiles[x][y] = GameTile{EBoardEdge, 0};
  g.noStat = noStatStandIn();
  g.returnBoard = g.world.currentBoard;
  // A full load leaves the title board in play.
  unpackBoard(g, 0);
}

void packBoard(GameState &g) {
  const GameBoard &b = g.board;
  std::vector<std::uint8_t> out;
  out.reserve(4096);
  out.insert(out.end(), b.name.begin(), b.name.end());
  // Runs of equal cells in reading order, at most 255 long, over row ends.
  int count = 0;
  GameTile run{};
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 60; ++x) {
      const GameTile &t = b.tiles[x][y];
      if (count > 0 && t == run && count < 255) {
        ++count;
        continue;
      }
      if (count > 0) out.insert(out.end(), {static_cast<std::uint8_t>(count), run.element, run.colour});
      run = t;
      count = 1;
    }
  out.insert(out.end(), {static_cast<std::uint8_t>(count), run.element, run.colour});
  const GameBoardInfo &info = b.info;
  out.push_back(info.maxShots);
  out.push_back(info.isDark);
  out.insert(out.end(), info.neighbours.begin(), info.neighbours.end());
  out.push_back(info.reenterWhenZapped);
  out.insert(out.end(), info.message.begin(), info.message.end());
  out.push_back(info.startPlayerX);
  out.push_back(info.startPlayerY);
  std::uint8_t two[2];
  putI16(two, info.timeLimitSec);
  out.insert(out.end(), two, two + 2);
  out.insert(out.end(), info.padding.begin(), info.padding.end());
  putI16(two, b.statCount);
  out.insert(out.end(), two, two + 2);
  const int last = std::min<int>(b.statCount, GameStatSlots - 1);
  for (int i = 0; i <= last; ++i) {
    const GameStat &s = b.stats[static_cast<std::size_t>(i)];
    std::int16_t length = s.dataLen;
    if (length > 0 && s.program) {
      // A program shared with an earlier stat (not the player's) is written
      // once, the later stats naming the last such stat.
      for (int j = 1; j < i; ++j)
        if (b.stats[static_cast<std::size_t>(j)].program == s.program) length = static_cast<std::int16_t>(-j);
    }
    StatRecord r;
    r.setU8(StatRecord::X, s.x);
    r.setU8(StatRecord::Y, s.y);
    r.setI16(StatRecord::StepX, s.stepX);
    r.setI16(StatRecord::StepY, s.stepY);
    r.setI16(StatRecord::Cycle, s.cycle);
    r.setU8(StatRecord::P1, s.p1);
    r.setU8(StatRecord::P2, s.p2);
    r.setU8(StatRecord::P3, s.p3);
    r.setI16(StatRecord::Follower, s.follower);
    r.setI16(StatRecord::Leader, s.leader);
    r.setU8(StatRecord::UnderKind, s.under.element);
    r.setU8(StatRecord::UnderColour, s.under.colour);
    std::copy(s.data.begin(), s.data.end(), r.at(StatRecord::Reserved17));
    r.setI16(StatRecord::InstructionPointer, s.dataPos);
    r.setI16(StatRecord::ProgramLength, length);
    std::copy(s.unused.begin(), s.unused.end(), r.at(StatRecord::Reserved25));
    out.insert(out.end(), r.bytes.begin(), r.bytes.end());
    if (length > 0) {
      const std::size_t have = s.program ? s.program->size() : 0;
      const std::size_t n = static_cast<std::size_t>(length);
      if (have >= n) {
        out.insert(out.end(), s.program->begin(), s.program->begin() + static_cast<long>(n));
      } else {
        if (have > 0) out.insert(out.end(), s.program->begin(), s.program->end());
        out.insert(out.end(), n - have, 0);
      }
    }
  }
  g.boards[static_cast<std::size_t>(g.world.currentBoard)] = std::move(out);
}

void unpackBoard(GameState &g, int number) {
  // A board the world does not have reopens the board in play.
  if (number < 0 || number > lastBoard(g)) number = g.world.currentBoard;
  // (A start board the world does not have, before any board is open: the
  // title board.)
  if (number < 0 || number > lastBoard(g)) number = 0;
  BlockReader in{g.boards[static_cast<std::size_t>(number)]};
  GameBoard &b = g.board;
  in.take(b.name.data(), b.name.size());
  int x = 1, y = 1, left = 0;
  GameTile run{};
  while (y <= 25) {
    if (left <= 0) {
      if (in.past()) break;
      left = in.u8();
      if (left == 0) left = 256;  // a count of 0 wraps round: 256 cells
      run.element = in.u8();
      run.colour = in.u8();
    }
    b.tiles[x][y] = run;
    --left;
    if (++x > 60) {
      x = 1;
      ++y;
    }
  }
  GameBoardInfo &info = b.info;
  info.maxShots = in.u8();
  info.isDark = in.u8();
  in.take(info.neighbours.data(), 4);
  info.reenterWhenZapped = in.u8();
  in.take(info.message.data(), info.message.size());
  info.startPlayerX = in.u8();
  info.startPlayerY = in.u8();
  info.timeLimitSec = in.i16();
  in.take(info.padding.data(), info.padding.size());
  const int count = in.i16();
  // The game's table ends at stat 151: stats past it are not read, and a
  // negative count (no player) reads as no stats at all.
  b.statCount = static_cast<std::int16_t>(std::clamp(count, -1, GameStatSlots - 1));
  for (int i = 0; i <= b.statCount; ++i) {
    GameStat &s = b.stats[static_cast<std::size_t>(i)];
    s.x = in.u8();
    s.y = in.u8();
    s.stepX = in.i16();
    s.stepY = in.i16();
    s.cycle = in.i16();
    s.p1 = in.u8();
    s.p2 = in.u8();
    s.p3 = in.u8();
    s.follower = in.i16();
    s.leader = in.i16();
    s.under.element = in.u8();
    s.under.colour = in.u8();
    in.take(s.data.data(), s.data.size());
    s.dataPos = in.i16();
    s.dataLen = in.i16();
    in.take(s.unused.data(), s.unused.size());
    s.program.reset();
    if (s.dataLen > 0) {
      auto text = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(s.dataLen));
      in.take(text->data(), text->size());
      s.program = std::move(text);
    } else if (s.dataLen < 0 && -s.dataLen < i) {
      // Bound to an earlier stat: the same program, shared.
      const GameStat &o = b.stats[static_cast<std::size_t>(-s.dataLen)];
      s.program = o.program;
      s.dataLen = o.dataLen;
    }
    // Bound to itself or a later stat (only in damaged worlds): the game
    // takes a stale slot's program; here it has none, and its length stays
    // as the file has it.
  }
  // Slots above the count keep their stats, but not the programs of the
  // board before, which the game has freed.
  for (int i = b.statCount + 1; i < GameStatSlots; ++i)
    if (i > 0) b.stats[static_cast<std::size_t>(i)].program.reset();
  g.world.currentBoard = static_cast<std::int16_t>(number);
}

void changeBoard(GameState &g, int number) {
  const GameStat &p = g.board.stats[0];
  tileAt(g, p.x, p.y) = GameTile{EPlayer, elementOf(EPlayer).colour};
  packBoard(g);
  unpackBoard(g, number);
}

void enterBoard(GameState &g) {
  const GameStat &p = g.board.stats[0];
  g.board.info.startPlayerX = p.x;
  g.board.info.startPlayerY = p.y;
  if (g.board.info.isDark) showHint(g, g.hints.darkRoom, 200, "Room is dark - you need to light a torch!");
  g.world.boardTimeSec = 0;
  updateSidebar(g);
}

std::vector<std::uint8_t> savedGameFileBytes(const GameState &g) {
  std::vector<std::uint8_t> out(HeaderSize, 0);
  putI16(out.data(), -1);
  putI16(out.data() + 2, static_cast<std::int16_t>(lastBoard(g)));
  worldInfoTo(g.world, out.data());
  for (const auto &block : g.boards) {
    std::uint8_t size[2];
    putI16(size, static_cast<std::int16_t>(block.size()));
    out.insert(out.end(), size, size + 2);
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

std::vector<std::uint8_t> savedGameBytes(GameState &g) {
  packBoard(g);
  std::vector<std::uint8_t> out = savedGameFileBytes(g);
  unpackBoard(g, g.world.currentBoard);
  return out;
}
