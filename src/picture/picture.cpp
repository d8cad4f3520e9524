// Pictures in the 16 VGA colours: drawing glyphs, text and lines, scaling,
// and the PNG form written through libpng.
#include "picture/picture.h"

#include <png.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/files.h"
#include "console/glyphs.h"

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

PackedPicture packed(const Picture &p) {
  PackedPicture out(p.width, p.height);
  for (int y = 0; y < p.height; ++y) {
    const std::uint8_t *in = p.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width);
    std::uint8_t *row = out.bytes.data() + static_cast<std::size_t>(y) * out.stride;
    for (int x = 0; x + 1 < p.width; x += 2) row[x / 2] = static_cast<std::uint8_t>((in[x] & 15) << 4 | (in[x + 1] & 15));
    if (p.width % 2) row[p.width / 2] = static_cast<std::uint8_t>((in[p.width - 1] & 15) << 4);
  }
  return out;
}

namespace {
void appendBytes(png_structp png, png_bytep data, png_size_t n) {
  auto *out = static_cast<std::vector<std::uint8_t> *>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void noFlush(png_structp) {}
[[noreturn]] void failEncoding(png_structp png, png_const_charp message) {
  *static_cast<std::string *>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}

// The rows of a picture as the PNG file holds them, every pixel repeated
// `scale` times.
struct ScaledRows {
  const PackedPicture &p;
  png_uint_32 scale, width, height;
  std::vector<png_byte> row;  // the last scaled row
  ScaledRows(const PackedPicture &picture, int factor)
      : p(picture),
        scale(static_cast<png_uint_32>(std::max(factor, 1))),
        width(static_cast<png_uint_32>(picture.width) * scale),
        height(static_cast<png_uint_32>(picture.height) * scale),
        row(scale > 1 ? (static_cast<std::size_t>(width) + 1) / 2 : 0) {}
  const png_byte *at(png_uint_32 y) {
    const int from = static_cast<int>(y / scale);
    if (scale == 1) return p.bytes.data() + static_cast<std::size_t>(from) * p.stride;
    if (y % scale == 0) {
      std::fill(row.begin(), row.end(), 0);
      std::size_t out = 0;
      for (int x = 0; x < p.width; ++x) {
        std::uint8_t c = p.at(x, from);
        for (png_uint_32 k = 0; k < scale; ++k, ++out) row[out / 2] |= static_cast<std::uint8_t>(out % 2 ? c : c << 4);
      }
    }
    return row.data();
  }
};

// libpng's part of the encoding.  Its way out of an error is a long jump
// back in here, so this function keeps nothing of its own but the two
// libpng structures.
bool writePngRows(ScaledRows &rows, std::vector<std::uint8_t> &out, std::string &message) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, failEncoding, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, appendBytes, noFlush);
  // Four bits a pixel with the sixteen colours as the palette.
  png_set_IHDR(png, info, rows.width, rows.height, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  png_color palette[16];
  for (int c = 0; c < 16; ++c) palette[c] = {VgaPalette[c][0], VgaPalette[c][1], VgaPalette[c][2]};
  png_set_PLTE(png, info, palette, 16);
  // Boards are runs of few colours: the fastest setting already packs a
  // board into a few kilobytes, and row filters do not help palette
  // images.  (The run-length and Huffman-only strategies are slower here,
  // and a larger buffer gains nothing.)
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (png_uint_32 y = 0; y < rows.height; ++y) png_write_row(png, rows.at(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}
}  // namespace

std::string encodePng(const PackedPicture &p, int scale, std::vector<std::uint8_t> &out) {
  out.clear();
  // A board packs into a few kilobytes: room for most at once.
  out.reserve(16 << 10);
  ScaledRows rows(p, scale);
  std::string message = "PNG encoding failed";
  if (writePngRows(rows, out, message)) return "";
  out.clear();
  return message;
}

std::string encodePng(const Picture &p, std::vector<std::uint8_t> &out) { return encodePng(packed(p), 1, out); }

namespace {
// The threads that encode pictures.  Only the picture commands, which run
// in place of the editor, write pictures: the editor's loop never comes
// here, and the threads share nothing with it.  Each picture is encoded
// by whichever thread takes it, into its own slot, and handed over in
// order, so the bytes of each are what one thread alone would make; the
// threads run at most a few pictures ahead of the files written, so that
// large pictures do not pile up in memory.
class EncodingPool {
 public:
  EncodingPool(std::size_t count, const PngEncoder &encode, int workers) : encode_(encode), slots_(count) {
    std::size_t threads = workers < 0 ? std::max(1u, std::thread::hardware_concurrency()) : static_cast<std::size_t>(workers);
    threads = std::min(threads, count);
    ahead_ = 2 * threads;
    // One thread is the calling one: it encodes each picture itself.
    if (threads < 2) return;
    for (std::size_t t = 0; t < threads; ++t) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error &) {
        break;  // fewer threads, or none: the calling thread encodes
      }
    }
  }
  ~EncodingPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wanted_.notify_all();
    for (auto &t : threads_) t.join();
  }
  EncodingPool(const EncodingPool &) = delete;
  EncodingPool &operator=(const EncodingPool &) = delete;

  // The PNG form of picture i, taken for i = 0, 1, ... in order.
  std::string take(std::size_t i, std::vector<std::uint8_t> &bytes) {
    if (threads_.empty()) return encode_(i, bytes);
    Slot slot;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      done_.wait(lock, [&] { return slots_[i].done; });
      slot = std::move(slots_[i]);
      taken_ = i + 1;
    }
    wanted_.notify_all();
    if (slot.thrown) std::rethrow_exception(slot.thrown);
    bytes.swap(slot.bytes);
    return slot.error;
  }

 private:
  struct Slot {
    bool done = false;
    std::string error;
    std::vector<std::uint8_t> bytes;
    std::exception_ptr thrown;
  };
  void work() {
    for (;;) {
      std::size_t i;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wanted_.wait(lock, [&] { return stop_ || next_ >= slots_.size() || next_ < taken_ + ahead_; });
        if (stop_ || next_ >= slots_.size()) return;
        i = next_++;
      }
      Slot slot;
      try {
        slot.error = encode_(i, slot.bytes);
      } catch (...) {
        slot.thrown = std::current_exception();
      }
      slot.done = true;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slots_[i] = std::move(slot);
      }
      done_.notify_one();
    }
  }
  const PngEncoder &encode_;
  std::vector<Slot> slots_;
  std::size_t next_ = 0, taken_ = 0, ahead_ = 0;
  bool stop_ = false;
  std::mutex mutex_;
  std::condition_variable wanted_, done_;
  std::vector<std::thread> threads_;
};

}  // namespace

std::string writePngFiles(const std::vector<std::string> &paths, const PngEncoder &encode,
                          const std::function<void(const std::string &)> &written, int workers) {
  FileBatch files;
  EncodingPool pool(paths.size(), encode, workers);
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::string error = pool.take(i, bytes);
    if (!error.empty()) return "Cannot write " + paths[i] + ": " + error;
    if (!files.addDurable(paths[i], bytes)) return files.error();
  }
  const bool good = files.commitDurable();
  if (written)
    for (std::size_t i = 0; i < files.placed(); ++i) written(paths[i]);
  return good ? "" : files.error();
}
