// Pictures in the 16 VGA colours: drawing glyphs, text and lines, scaling,
// and the PNG form written through libpng.
#include "picture/picture.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "session/files.h"

const std::uint8_t VgaPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

void Picture::fill(int x, int y, int w, int h, int colour) {
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = std::min(x + w, width), y1 = std::min(y + h, height);
  for (int row = y0; row < y1; ++row)
    std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(row) * width + x0, std::max(x1 - x0, 0),
                static_cast<std::uint8_t>(colour));
}

Picture scaled(const Picture &p, int factor) {
  if (factor <= 1) return p;
  Picture out(p.width * factor, p.height * factor);
  for (int y = 0; y < p.height; ++y) {
    std::uint8_t *row = out.pixels.data() + static_cast<std::size_t>(y) * factor * out.width;
    for (int x = 0; x < p.width; ++x) std::fill_n(row + x * factor, factor, p.at(x, y));
    for (int copy = 1; copy < factor; ++copy) std::copy_n(row, out.width, row + copy * out.width);
  }
  return out;
}

void drawGlyph(Picture &p, int x, int y, const GlyphRows &g, int fg, int bg) {
  for (int r = 0; r < GlyphHeight; ++r) {
    int py = y + r;
    if (py < 0 || py >= p.height) continue;
    for (int c = 0; c < GlyphWidth; ++c) {
      int px = x + c;
      if (px < 0 || px >= p.width) continue;
      bool set = (g[static_cast<std::size_t>(r)] >> (7 - c)) & 1;
      if (set || bg >= 0)
        p.pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(px)] =
            static_cast<std::uint8_t>(set ? fg : bg);
    }
  }
}

void drawText(Picture &p, int x, int y, const std::string &text, int fg, const GlyphTable &glyphs) {
  for (std::size_t i = 0; i < text.size(); ++i)
    drawGlyph(p, x + static_cast<int>(i) * GlyphWidth, y, glyphs[static_cast<unsigned char>(text[i])], fg, -1);
}

void drawLine(Picture &p, int x0, int y0, int x1, int y1, int width, int colour) {
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int half = width / 2;
  for (;;) {
    p.fill(x0 - half, y0 - half, width, width, colour);
    if (x0 == x1 && y0 == y1) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

std::string encodePng(const Picture &p, std::vector<std::uint8_t> &out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(p.width);
  image.height = static_cast<png_uint_32>(p.height);
  // Sixteen palette entries make libpng write four bits a pixel.
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 16;
  image.flags = PNG_IMAGE_FLAG_FAST;
  out.resize(PNG_IMAGE_PNG_SIZE_MAX(image));
  png_alloc_size_t size = out.size();
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, p.pixels.data(), 0, VgaPalette)) {
    std::string message = image.message;
    png_image_free(&image);
    out.clear();
    return message.empty() ? "PNG encoding failed" : message;
  }
  out.resize(size);
  return "";
}

std::string writePng(const std::string &path, const Picture &p) {
  std::vector<std::uint8_t> bytes;
  std::string error = encodePng(p, bytes);
  if (!error.empty()) return "Cannot write " + path + ": " + error;
  errno = 0;
  SafeWriter w(path);
  bool written = w.ok() && std::fwrite(bytes.data(), 1, bytes.size(), w.file().handle()) == bytes.size();
  if (written && w.commit()) return "";
  int why = errno;
  if (!written) w.abandon();
  return "Cannot write " + path + (why ? std::string(": ") + std::strerror(why) : std::string());
}
