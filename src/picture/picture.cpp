// Pictures in the 16 VGA colours: drawing glyphs, text and lines, scaling,
// and the PNG form written through libpng.
#include "picture/picture.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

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

namespace {
void appendBytes(png_structp png, png_bytep data, png_size_t n) {
  auto *out = static_cast<std::vector<std::uint8_t> *>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void noFlush(png_structp) {}
// libpng's way out of an error is a long jump back into encodePng.
[[noreturn]] void failEncoding(png_structp png, png_const_charp message) {
  *static_cast<std::string *>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}
}  // namespace

std::string encodePng(const Picture &p, std::vector<std::uint8_t> &out) {
  out.clear();
  std::string message = "PNG encoding failed";
  std::vector<png_byte> row(static_cast<std::size_t>((p.width + 1) / 2));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, failEncoding, nullptr);
  if (!png) return message;
  png_infop info = png_create_info_struct(png);
  // Nothing with a destructor is made below this point: a long jump
  // skips the stack frames it leaves.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out.clear();
    return message;
  }
  png_set_write_fn(png, &out, appendBytes, noFlush);
  // Four bits a pixel with the sixteen colours as the palette.
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), 4, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_color palette[16];
  for (int c = 0; c < 16; ++c) palette[c] = {VgaPalette[c][0], VgaPalette[c][1], VgaPalette[c][2]};
  png_set_PLTE(png, info, palette, 16);
  // Boards are runs of few colours: the fastest setting already packs a
  // board into a few kilobytes, and row filters do not help palette images.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int y = 0; y < p.height; ++y) {
    const std::uint8_t *in = p.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width);
    for (int x = 0; x < p.width; x += 2)
      row[static_cast<std::size_t>(x / 2)] = static_cast<png_byte>((in[x] & 15) << 4 | (x + 1 < p.width ? in[x + 1] & 15 : 0));
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return "";
}

std::string writePngFiles(const std::vector<std::string> &paths, const std::function<Picture(std::size_t)> &draw,
                          const std::function<void(const std::string &)> &written) {
  auto failure = [](const std::string &path, int why) {
    return "Cannot write " + path + (why ? std::string(": ") + std::strerror(why) : std::string());
  };
  std::vector<std::unique_ptr<SafeWriter>> writers;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::string error = encodePng(draw(i), bytes);
    if (!error.empty()) return "Cannot write " + paths[i] + ": " + error;
    writers.push_back(std::make_unique<SafeWriter>(paths[i], paths[i]));
    SafeWriter &w = *writers.back();
    // Written out at once, so that a full disk shows here, before any file
    // is replaced.
    if (!w.ok() || !w.write(bytes)) return w.error().empty() ? failure(paths[i], errno) : w.error();
  }
  // Every file is whole; now each goes to disk and into place.
  for (std::size_t i = 0; i < writers.size(); ++i) {
    errno = 0;
    if (!writers[i]->commit()) return writers[i]->error().empty() ? failure(paths[i], errno) : writers[i]->error();
    if (written) written(paths[i]);
  }
  return "";
}
