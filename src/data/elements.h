// The element table: how each of the 54 ZZT element kinds looks, what it is
// called and what a placement key puts down.
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr int ElementKinds = 54;
constexpr int FirstPlacementScan = 16;
constexpr int LastPlacementScan = 131;

struct ElementTable {
  std::array<std::int16_t, ElementKinds> displayChar{};
  std::array<std::int16_t, ElementKinds> defaultColor{};
  std::array<std::int16_t, ElementKinds> defaultCycle{};
  std::array<std::string, ElementKinds> elementName{};
  std::array<std::int16_t, LastPlacementScan + 1> keyKind{};  // indexed by scan code
};
extern ElementTable elements;

// Reads TOLVEK.DAT; ends the program with one line naming the file and the
// line on a missing or malformed file.
void loadElementTable();
void loadElementTableFrom(const std::string &path);

std::string twoHex(int n);
bool isPlacementScan(int scan);

// Safe lookups for kinds read from a file or typed by a user: a kind
// outside the table shows as '?' and is named "Unknown".
int displayCharOf(int kind);
const std::string &elementNameOf(int kind);
int keyKindOf(int scan);
