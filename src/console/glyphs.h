// What the console shows of a cell: the code page 437 glyph of each byte
// and the 16 VGA text colours.  The terminal and the pictures both draw
// with these.
#pragma once

#include <cstdint>

// Code page 437 glyph of a byte, as UTF-8 (0 and 255 show as blanks).
const char *cp437Glyph(int byte);
// The Unicode code point of that glyph.
char32_t cp437CodePoint(int byte);
// The code page 437 byte of a Unicode code point, or -1 if it has none.
int cp437FromUnicode(std::uint32_t codePoint);

// The VGA text palette in DOS order, red, green and blue; colour 6 is
// brown, not dark yellow.
inline constexpr std::uint8_t VgaPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};
