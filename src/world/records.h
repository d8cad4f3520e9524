// The ZZT records, held byte for byte as they stand in a file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Little-endian accessors on byte buffers.  Every multi-byte field of the
// records is read and written through these, never by casting a buffer.
inline std::int16_t getI16(const std::uint8_t *p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}
inline void putI16(std::uint8_t *p, std::int16_t v) {
  auto u = static_cast<std::uint16_t>(v);
  p[0] = static_cast<std::uint8_t>(u & 0xFF);
  p[1] = static_cast<std::uint8_t>(u >> 8);
}
inline std::int32_t getI32(const std::uint8_t *p) {
  std::uint32_t u = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                    (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
  return static_cast<std::int32_t>(u);
}
inline void putI32(std::uint8_t *p, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// A fixed-size record: N bytes with named-offset accessors.
template <std::size_t N> struct Record {
  std::array<std::uint8_t, N> bytes{};
  static constexpr std::size_t size = N;
  std::uint8_t *data() { return bytes.data(); }
  const std::uint8_t *data() const { return bytes.data(); }
  std::int16_t i16(std::size_t off) const { return getI16(bytes.data() + off); }
  void setI16(std::size_t off, std::int16_t v) { putI16(bytes.data() + off, v); }
  std::uint8_t u8(std::size_t off) const { return bytes[off]; }
  void setU8(std::size_t off, int v) { bytes[off] = static_cast<std::uint8_t>(v & 0xFF); }
  std::uint8_t *at(std::size_t off) { return bytes.data() + off; }
  const std::uint8_t *at(std::size_t off) const { return bytes.data() + off; }
  bool operator==(const Record &) const = default;
};

// World header: the first 512 bytes of a world file.
struct WorldHeader : Record<512> {
  enum : std::size_t {
    WorldType = 0, LastBoard = 2, Ammo = 4, Gems = 6, Keys = 8, Health = 15,
    StartBoard = 17, Torches = 19, TorchCycles = 21, EnergizerCycles = 23,
    Unused25 = 25, Score = 27, WorldName = 29, Flags = 50, FlagSize = 21,
    Time = 260, TimeTicks = 262, SavedGame = 264, Reserved = 265, ReservedSize = 247
  };
  std::uint8_t *flag(int i) { return at(Flags + FlagSize * static_cast<std::size_t>(i)); }
};
static_assert(sizeof(WorldHeader) == 512);

extern WorldHeader worldHeader;  // the world header held for the session

// Board header: board size (bytes of the record after this field) and name.
struct BoardHeader : Record<53> {
  enum : std::size_t { Size = 0, Name = 2, NameCapacity = 50 };
};
static_assert(sizeof(BoardHeader) == 53);

// Board information with the stat count that follows it (86 + 2 bytes).
struct BoardInfo : Record<88> {
  enum : std::size_t {
    MaxShots = 0, Dark = 1, ExitNorth = 2, ExitSouth = 3, ExitWest = 4, ExitEast = 5,
    RestartOnZap = 6, Message = 7, EnterX = 66, EnterY = 67, TimeLimit = 68,
    Reserved = 70, StatCount = 86
  };
  std::int16_t statCount() const { return i16(StatCount); }
  void setStatCount(int n) { setI16(StatCount, static_cast<std::int16_t>(n)); }
};
static_assert(sizeof(BoardInfo) == 88);

// The four exits of a board, in the order the editor lists them: the field
// of each, its name, and the step that leaves the board through it.
struct BoardExit {
  std::size_t field;
  const char *name;
  int dx, dy;
};
constexpr BoardExit BoardExits[4] = {{BoardInfo::ExitNorth, "north", 0, -1},
                                     {BoardInfo::ExitSouth, "south", 0, 1},
                                     {BoardInfo::ExitWest, "west", -1, 0},
                                     {BoardInfo::ExitEast, "east", 1, 0}};

// Status record: one stat of a board.
struct StatRecord : Record<33> {
  enum : std::size_t {
    X = 0, Y = 1, StepX = 2, StepY = 4, Cycle = 6, P1 = 8, P2 = 9, P3 = 10,
    Follower = 11, Leader = 13, UnderKind = 15, UnderColour = 16, Reserved17 = 17,
    InstructionPointer = 21, ProgramLength = 23, Reserved25 = 25
  };
  int x() const { return u8(X); }
  int y() const { return u8(Y); }
  std::int16_t stepX() const { return i16(StepX); }
  std::int16_t stepY() const { return i16(StepY); }
  std::int16_t cycle() const { return i16(Cycle); }
  std::int16_t follower() const { return i16(Follower); }
  std::int16_t leader() const { return i16(Leader); }
  std::int16_t programLength() const { return i16(ProgramLength); }
  std::int16_t instructionPointer() const { return i16(InstructionPointer); }
  void setProgramLength(int v) { setI16(ProgramLength, static_cast<std::int16_t>(v)); }
  void setCycle(int v) { setI16(Cycle, static_cast<std::int16_t>(v)); }
  bool onBoard() const { return x() >= 1 && x() <= 60 && y() >= 1 && y() <= 25; }
};
static_assert(sizeof(StatRecord) == 33);

// Counted strings: a length byte then a fixed number of character bytes.
// countedToText never reads past the buffer; textToCounted cuts a text at
// the capacity so the length byte never exceeds it.
std::string countedToText(const std::uint8_t *buffer, std::size_t capacity);
void textToCounted(std::uint8_t *buffer, std::size_t capacity, const std::string &text);
