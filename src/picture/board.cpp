// A board's picture: every cell as the board view draws it, in glyphs of
// 8 x 16 pixels.
#include "board/board.h"
#include "picture/picture.h"
#include "screen/view.h"

void lookOfBoard(const BoardState &b, BoardCells &out) {
  for (int y = 1; y <= BoardHeight; ++y)
    for (int x = 1; x <= BoardWidth; ++x) {
      CellLook look = cellLook(b, x, y, false);
      out.ch[y - 1][x - 1] = static_cast<std::uint8_t>(look.ch);
      out.attr[y - 1][x - 1] = static_cast<std::uint8_t>(look.attr);
    }
}

Picture boardPicture(const BoardCells &cells, const GlyphTable &glyphs) {
  Picture p(BoardPictureWidth, BoardPictureHeight);
  std::uint8_t *out = p.pixels.data();
  for (int y = 0; y < BoardHeight; ++y)
    for (int r = 0; r < GlyphHeight; ++r)
      for (int x = 0; x < BoardWidth; ++x) {
        int attr = cells.attr[y][x];
        // The blink bit is left out: a picture shows the steady colours.
        auto fg = static_cast<std::uint8_t>(attr & 15), bg = static_cast<std::uint8_t>((attr >> 4) & 7);
        unsigned bits = glyphs[cells.ch[y][x]][static_cast<std::size_t>(r)];
        for (int c = 0; c < GlyphWidth; ++c) *out++ = (bits << c) & 0x80 ? fg : bg;
      }
  return p;
}
