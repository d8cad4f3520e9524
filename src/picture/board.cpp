// A board's picture: every cell as the board view draws it, in glyphs of
// 8 x 16 pixels.
#include <cstring>

#include "picture/picture.h"
#include "view/view.h"
#include "world/boardrecord.h"

void lookOfBoard(const BoardRecord &b, BoardCells &out) {
  for (int y = 1; y <= BoardHeight; ++y)
    for (int x = 1; x <= BoardWidth; ++x) {
      CellLook look = cellLook(b, x, y, false);
      out.ch[y - 1][x - 1] = static_cast<std::uint8_t>(look.ch);
      out.attr[y - 1][x - 1] = static_cast<std::uint8_t>(look.attr);
    }
}

namespace {
// A glyph row of 8 pixels as the four bytes it packs into, each half 15
// where a bit is set: the row in colours fg on bg is then
// (mask & fg) | (~mask & bg) with fg and bg in every half.
struct RowMasks {
  std::array<std::array<std::uint8_t, 4>, 256> mask{};
  RowMasks() {
    for (unsigned bits = 0; bits < 256; ++bits)
      for (unsigned pair = 0; pair < 4; ++pair) {
        unsigned left = (bits >> (7 - 2 * pair)) & 1, right = (bits >> (6 - 2 * pair)) & 1;
        mask[bits][pair] = static_cast<std::uint8_t>((left ? 0xF0 : 0) | (right ? 0x0F : 0));
      }
  }
};
const RowMasks rowMasks;
}  // namespace

PackedPicture boardPicture(const BoardCells &cells, const GlyphTable &glyphs) {
  PackedPicture p(BoardPictureWidth, BoardPictureHeight);
  static_assert(GlyphWidth == 8, "a glyph row packs into four bytes");
  std::uint8_t *out = p.bytes.data();
  for (int y = 0; y < BoardHeight; ++y)
    for (int r = 0; r < GlyphHeight; ++r)
      for (int x = 0; x < BoardWidth; ++x) {
        unsigned attr = cells.attr[y][x];
        // The blink bit is left out: a picture shows the steady colours.
        std::uint32_t fg = (attr & 15) * 0x11111111u, bg = ((attr >> 4) & 7) * 0x11111111u, mask;
        std::memcpy(&mask, rowMasks.mask[glyphs[cells.ch[y][x]][static_cast<std::size_t>(r)]].data(), 4);
        std::uint32_t row = (mask & fg) | (~mask & bg);
        std::memcpy(out, &row, 4);
        out += 4;
      }
  return p;
}
