// Each board's undo history: steps recorded around user actions, kept in
// one append-only file per board, and undone or redone against the board
// in memory and its program files.
#include "board/history.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "board/board.h"
#include "session/session.h"
#include "world/records.h"
#include "world/world.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- The board image ----------------------------------------------------------
//
// What belongs to a board, as one fixed-size byte string: header, information
// with the stat count, the kind, colour and stat index grids (int16 each,
// little-endian, reading order) and the 256 stat records, those above the
// stat count as zeros.  Step ranges are offsets into it.

constexpr std::size_t HeaderAt = 0;
constexpr std::size_t InfoAt = HeaderAt + BoardHeader::size;            // 53
constexpr std::size_t Cells = static_cast<std::size_t>(BoardWidth) * BoardHeight;
constexpr std::size_t KindAt = InfoAt + BoardInfo::size;                // 141
constexpr std::size_t ColourAt = KindAt + 2 * Cells;
constexpr std::size_t StatIndexAt = ColourAt + 2 * Cells;
constexpr std::size_t StatsAt = StatIndexAt + 2 * Cells;
constexpr std::size_t ImageSize = StatsAt + StatRecord::size * (MaxStatIndex + 1);
// The board size field is recomputed whenever a board is written out; a
// change to it alone is no change to the board.
constexpr std::size_t SizeFieldEnd = HeaderAt + 2;

using Image = std::array<std::uint8_t, ImageSize>;

void grid(const std::int16_t (&g)[BoardHeight][BoardWidth], std::uint8_t *out) {
  const std::int16_t *p = &g[0][0];
  for (std::size_t i = 0; i < Cells; ++i) putI16(out + 2 * i, p[i]);
}

void ungrid(const std::uint8_t *in, std::int16_t (&g)[BoardHeight][BoardWidth]) {
  std::int16_t *p = &g[0][0];
  for (std::size_t i = 0; i < Cells; ++i) p[i] = getI16(in + 2 * i);
}

void imageOf(const BoardState &b, Image &img) {
  std::copy(b.header.bytes.begin(), b.header.bytes.end(), img.begin() + HeaderAt);
  std::copy(b.info.bytes.begin(), b.info.bytes.end(), img.begin() + InfoAt);
  grid(b.kind, img.data() + KindAt);
  grid(b.colour, img.data() + ColourAt);
  grid(b.statAt, img.data() + StatIndexAt);
  const int used = b.statsInUse();
  for (int i = 0; i < used; ++i)
    std::copy(b.stats[i].bytes.begin(), b.stats[i].bytes.end(), img.begin() + StatsAt + StatRecord::size * i);
  std::fill(img.begin() + StatsAt + StatRecord::size * used, img.end(), 0);
}

// Puts an image into a board; entries above the stat count are left alone.
void boardOf(const Image &img, BoardState &b) {
  std::copy(img.begin() + HeaderAt, img.begin() + InfoAt, b.header.bytes.begin());
  std::copy(img.begin() + InfoAt, img.begin() + KindAt, b.info.bytes.begin());
  ungrid(img.data() + KindAt, b.kind);
  ungrid(img.data() + ColourAt, b.colour);
  ungrid(img.data() + StatIndexAt, b.statAt);
  for (auto &row : b.statAt)
    for (auto &s : row)
      if (s < -1 || s > MaxStatIndex) s = -1;
  const int used = b.statsInUse();
  for (int i = 0; i < used; ++i)
    std::copy(img.begin() + StatsAt + StatRecord::size * i, img.begin() + StatsAt + StatRecord::size * (i + 1),
              b.stats[i].bytes.begin());
}

// ---- Hashes and checksums -----------------------------------------------------

std::uint64_t hashOf(const Bytes &b) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint8_t c : b) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h ^ b.size();
}

std::uint32_t crc32(const std::uint8_t *p, std::size_t n, std::uint32_t crc = 0) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// ---- Steps and histories ------------------------------------------------------

// The content of a program file for the history: the bytes after the stamp
// (length field and text), or none when there is no file of this session.
using Content = std::optional<Bytes>;

struct TextRef {
  std::int32_t length = -1;  // -1: no file
  std::uint64_t hash = 0;
  bool operator==(const TextRef &) const = default;
};

struct Range {
  std::uint32_t offset = 0;
  Bytes before, after;
};

struct ProgramChange {
  int index = 0;
  TextRef before, after;
};

struct Step {
  std::uint64_t time = 0;  // milliseconds since the epoch: older steps go first
  std::int16_t cursorX = 0, cursorY = 0;
  std::vector<Range> ranges;
  std::vector<ProgramChange> programs;
};

struct BoardHistory {
  bool loaded = false;
  bool fresh = false;  // the file must be started anew (missing, damaged, another session's)
  std::vector<Step> steps;
  std::size_t position = 0;  // steps[0..position) are applied
  std::map<std::uint64_t, Bytes> texts;
  long fileSize = 0;
};

constexpr char Magic[8] = {'T', 'O', 'L', 'V', 'E', 'K', 'U', 'N'};
constexpr std::uint16_t Version = 1;
constexpr std::size_t FileHeaderSize = 24;
constexpr std::uint32_t MaxRecord = 64u * 1024 * 1024;
constexpr std::size_t KeepOnTrim = MinStepsKept;
constexpr std::size_t TrimAbove = MinStepsKept + MinStepsKept / 2;

struct Recorder {
  bool enabled = false;
  bool open = false;
  bool applying = false;       // undo or redo is writing: nothing is recorded
  long byteLimit = HistoryByteLimit;
  bool sized = false;          // totalBytes was measured from the folder
  long totalBytes = 0;
  std::map<int, BoardHistory> boards;
  // The current board as the last step left it, as an image and as the
  // record itself: opening a step costs nothing, and closing one that
  // changed nothing costs one comparison of the records.
  int cachedBoard = -1;
  std::unique_ptr<Image> cache = std::make_unique<Image>();
  std::unique_ptr<BoardRecord> cachedRecord = std::make_unique<BoardRecord>();
  std::unique_ptr<Image> spare = std::make_unique<Image>();  // the next image taken at the end of a step
  // Within an open step: the board current when it opened (its image before
  // the step is the cache), the image of every other board when the step
  // first met it, each board's image when it was last stored, and the old
  // content of each program file about to change, by (board, index).
  int startBoard = -1;
  std::map<int, std::unique_ptr<Image>> before, after;
  std::map<std::pair<int, int>, Content> programsBefore;
  std::int16_t cursorX = 0, cursorY = 0;
  // The history file steps were last appended to, kept open: a step costs
  // one write.
  int appendBoard = -1;
  int appendFd = -1;
};
Recorder rec;

void closeAppendFile() {
  if (rec.appendFd >= 0) ::close(rec.appendFd);
  rec.appendFd = -1;
  rec.appendBoard = -1;
}

void refreshCache() {
  imageOf(board, *rec.cache);
  *rec.cachedRecord = static_cast<const BoardRecord &>(board);
  rec.cachedBoard = board.number;
}

// Whether the board in memory is still the one the cache holds, in
// everything an image holds.
bool unchangedSinceCache() {
  const BoardRecord &c = *rec.cachedRecord;
  if (rec.cachedBoard != board.number || !(c.header == board.header) || !(c.info == board.info)) return false;
  if (std::memcmp(c.kind, board.kind, sizeof c.kind) != 0 || std::memcmp(c.colour, board.colour, sizeof c.colour) != 0 ||
      std::memcmp(c.statAt, board.statAt, sizeof c.statAt) != 0)
    return false;
  const int used = board.statsInUse();
  for (int i = 0; i < used; ++i)
    if (!(c.stats[static_cast<std::size_t>(i)] == board.stats[static_cast<std::size_t>(i)])) return false;
  return true;
}

void forgetStep() {
  rec.open = false;
  rec.startBoard = -1;
  rec.before.clear();
  rec.after.clear();
  rec.programsBefore.clear();
}

std::uint64_t nowMillis() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// ---- Program files ------------------------------------------------------------

Content readContent(int b, int index) {
  Bytes body;
  if (!readProgramFileBody(b, index, body)) return std::nullopt;
  return body;
}

TextRef refOf(const Content &c) { return c ? TextRef{static_cast<std::int32_t>(c->size()), hashOf(*c)} : TextRef{}; }

// ---- The history file ---------------------------------------------------------
//
// A 24-byte header (magic, version, board, SessionId, time of the oldest
// step), then records: a type byte, the payload length (4 bytes), the
// payload and a CRC-32 of the three.  'T' holds a program text (hash,
// bytes), 'S' a step, 'P' the position after an undo or redo.  Reading a
// file replays it: a step recorded after an undo drops the steps that
// could have been redone.

void put16(Bytes &b, int v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void put32(Bytes &b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put64(Bytes &b, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Reads a payload front to back; any read past its end marks it bad.
struct Reader {
  const std::uint8_t *p, *end;
  bool bad = false;
  bool has(std::size_t n) {
    if (static_cast<std::size_t>(end - p) < n) bad = true;
    return !bad;
  }
  std::uint64_t un(int bytes) {
    if (!has(static_cast<std::size_t>(bytes))) return 0;
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t(p[i]) << (8 * i);
    p += bytes;
    return v;
  }
  Bytes bytes(std::size_t n) {
    if (!has(n)) return {};
    Bytes b(p, p + n);
    p += n;
    return b;
  }
};

Bytes fileHeader(int b, std::uint64_t oldest) {
  Bytes h(Magic, Magic + 8);
  put16(h, Version);
  put16(h, b);
  put32(h, static_cast<std::uint32_t>(session.id));
  put64(h, oldest);
  return h;
}

void record(Bytes &out, char type, const Bytes &payload) {
  std::size_t start = out.size();
  out.push_back(static_cast<std::uint8_t>(type));
  put32(out, static_cast<std::uint32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  put32(out, crc32(out.data() + start, out.size() - start));
}

void putRef(Bytes &b, const TextRef &r) {
  put32(b, static_cast<std::uint32_t>(r.length));
  put64(b, r.hash);
}

Bytes stepPayload(const Step &s) {
  Bytes p;
  put64(p, s.time);
  put16(p, s.cursorX);
  put16(p, s.cursorY);
  put32(p, static_cast<std::uint32_t>(s.ranges.size()));
  for (const Range &r : s.ranges) {
    put32(p, r.offset);
    put32(p, static_cast<std::uint32_t>(r.before.size()));
    p.insert(p.end(), r.before.begin(), r.before.end());
    p.insert(p.end(), r.after.begin(), r.after.end());
  }
  put16(p, static_cast<int>(s.programs.size()));
  for (const ProgramChange &c : s.programs) {
    put16(p, c.index);
    putRef(p, c.before);
    putRef(p, c.after);
  }
  return p;
}

bool readRef(Reader &r, TextRef &ref, const BoardHistory &h) {
  ref.length = static_cast<std::int32_t>(r.un(4));
  ref.hash = r.un(8);
  if (r.bad || ref.length < -1) return false;
  if (ref.length < 0) return true;
  auto t = h.texts.find(ref.hash);
  return t != h.texts.end() && t->second.size() == static_cast<std::size_t>(ref.length);
}

bool readStep(Reader &r, Step &s, const BoardHistory &h) {
  s.time = r.un(8);
  s.cursorX = static_cast<std::int16_t>(r.un(2));
  s.cursorY = static_cast<std::int16_t>(r.un(2));
  std::uint64_t ranges = r.un(4);
  if (r.bad || ranges > ImageSize) return false;
  for (std::uint64_t i = 0; i < ranges; ++i) {
    Range g;
    g.offset = static_cast<std::uint32_t>(r.un(4));
    std::uint64_t n = r.un(4);
    if (r.bad || n == 0 || g.offset > ImageSize || n > ImageSize - g.offset) return false;
    g.before = r.bytes(n);
    g.after = r.bytes(n);
    if (r.bad) return false;
    s.ranges.push_back(std::move(g));
  }
  std::uint64_t programs = r.un(2);
  if (r.bad || programs > MaxStatIndex + 1) return false;
  for (std::uint64_t i = 0; i < programs; ++i) {
    ProgramChange c;
    c.index = static_cast<int>(r.un(2));
    if (r.bad || c.index > MaxStatIndex || !readRef(r, c.before, h) || !readRef(r, c.after, h)) return false;
    s.programs.push_back(c);
  }
  return !r.bad && r.p == r.end;
}

// Parses a whole history file; false when anything in it is wrong.
bool parseFile(const Bytes &file, int b, BoardHistory &h) {
  if (file.size() < FileHeaderSize || !std::equal(Magic, Magic + 8, file.begin())) return false;
  Reader head{file.data() + 8, file.data() + FileHeaderSize};
  if (head.un(2) != Version || static_cast<int>(head.un(2)) != b ||
      static_cast<std::int32_t>(head.un(4)) != session.id)
    return false;
  std::size_t at = FileHeaderSize;
  while (at < file.size()) {
    if (file.size() - at < 9) return false;
    const char type = static_cast<char>(file[at]);
    const std::uint32_t length = static_cast<std::uint32_t>(getI32(file.data() + at + 1));
    if (length > MaxRecord || file.size() - at - 9 < length) return false;
    const std::uint8_t *payload = file.data() + at + 5;
    if (static_cast<std::uint32_t>(getI32(payload + length)) != crc32(file.data() + at, 5 + length)) return false;
    Reader r{payload, payload + length};
    if (type == 'T') {
      std::uint64_t hash = r.un(8);
      Bytes text = r.bytes(length - 8);
      if (r.bad || hashOf(text) != hash) return false;
      h.texts[hash] = std::move(text);
    } else if (type == 'S') {
      Step s;
      if (!readStep(r, s, h)) return false;
      h.steps.resize(h.position);
      h.steps.push_back(std::move(s));
      h.position = h.steps.size();
    } else if (type == 'P') {
      std::uint64_t p = r.un(4);
      if (r.bad || p > h.steps.size()) return false;
      h.position = static_cast<std::size_t>(p);
    } else {
      return false;
    }
    at += 9 + length;
  }
  return true;
}

BoardHistory &historyOf(int b) {
  BoardHistory &h = rec.boards[b];
  if (h.loaded) return h;
  h.loaded = true;
  Bytes file;
  bool exists = readWholeFile(historyFileName(b), file);
  h.fileSize = static_cast<long>(file.size());
  if (!exists || !parseFile(file, b, h)) {
    // A damaged file, or one from another session, is no history at all.
    long size = h.fileSize;
    h = BoardHistory{};
    h.loaded = true;
    h.fresh = true;
    h.fileSize = size;
  }
  return h;
}

void measureFolder() {
  if (rec.sized) return;
  rec.sized = true;
  rec.totalBytes = 0;
  DIR *d = ::opendir(historyDirectory().c_str());
  if (!d) return;
  while (dirent *e = ::readdir(d)) {
    struct stat st;
    std::string path = historyDirectory() + "/" + e->d_name;
    if (e->d_name[0] != '.' && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) rec.totalBytes += st.st_size;
  }
  ::closedir(d);
}

// Rewrites a board's file from what is held: header, the texts the steps
// still use, the steps, the position.  Through a temporary file, so that a
// failed write keeps the old file.
bool rewrite(int b, BoardHistory &h) {
  std::set<std::uint64_t> used;
  for (const Step &s : h.steps)
    for (const ProgramChange &c : s.programs) {
      if (c.before.length >= 0) used.insert(c.before.hash);
      if (c.after.length >= 0) used.insert(c.after.hash);
    }
  for (auto t = h.texts.begin(); t != h.texts.end();) t = used.count(t->first) ? std::next(t) : h.texts.erase(t);
  Bytes out = fileHeader(b, h.steps.empty() ? 0 : h.steps.front().time);
  for (const auto &[hash, text] : h.texts) {
    Bytes p;
    put64(p, hash);
    p.insert(p.end(), text.begin(), text.end());
    record(out, 'T', p);
  }
  for (const Step &s : h.steps) record(out, 'S', stepPayload(s));
  Bytes pos;
  put32(pos, static_cast<std::uint32_t>(h.position));
  record(out, 'P', pos);

  ::mkdir(historyDirectory().c_str(), 0777);
  if (rec.appendBoard == b) closeAppendFile();  // the file it has open is replaced
  const std::string path = historyFileName(b), temp = path + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool ok = fd >= 0 && writeAll(fd, out.data(), out.size());
  if (fd >= 0) ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  rec.totalBytes += static_cast<long>(out.size()) - h.fileSize;
  h.fileSize = static_cast<long>(out.size());
  h.fresh = false;
  return true;
}

// Appends records to a board's file; a file that must start anew is
// rewritten whole instead.  A failed append is cut back off, so the file
// never ends in half a record; the history in memory then no longer
// matches the file, which is started anew at the next write.
void append(int b, BoardHistory &h, const Bytes &records) {
  if (h.fresh) {
    if (!rewrite(b, h)) h.fresh = true;
    return;
  }
  if (rec.appendBoard != b) {
    closeAppendFile();
    rec.appendFd = ::open(historyFileName(b).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (rec.appendFd >= 0) rec.appendBoard = b;
  }
  const bool ok = rec.appendFd >= 0 && writeAll(rec.appendFd, records.data(), records.size());
  if (!ok) {
    if (rec.appendFd >= 0 && ::ftruncate(rec.appendFd, h.fileSize) != 0) {
      // Nothing more can be done; the file is started anew next time.
    }
    closeAppendFile();
    h.fresh = true;
    return;
  }
  rec.totalBytes += static_cast<long>(records.size());
  h.fileSize += static_cast<long>(records.size());
}

// Drops the oldest steps of a board, keeping `keep` of them.
void dropOldest(BoardHistory &h, std::size_t keep) {
  if (h.steps.size() <= keep) return;
  std::size_t drop = h.steps.size() - keep;
  h.steps.erase(h.steps.begin(), h.steps.begin() + static_cast<long>(drop));
  h.position = h.position > drop ? h.position - drop : 0;
}

// The time of the oldest step in a board's file, read from its header.
std::uint64_t oldestInFile(int b) {
  auto it = rec.boards.find(b);
  if (it != rec.boards.end() && it->second.loaded) return it->second.steps.empty() ? UINT64_MAX : it->second.steps.front().time;
  int fd = ::open(historyFileName(b).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return UINT64_MAX;
  std::uint8_t head[FileHeaderSize];
  ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  if (n != static_cast<ssize_t>(sizeof head)) return UINT64_MAX;
  Reader r{head + 16, head + FileHeaderSize};
  return r.un(8);
}

// Keeps the whole session's history under its byte limit, the oldest
// steps going first: the board whose oldest step is the oldest loses a
// quarter of its steps (at least one) until the total fits.
void enforceLimit() {
  measureFolder();
  for (int guard = 0; rec.totalBytes > rec.byteLimit && guard < 10000; ++guard) {
    int victim = -1;
    std::uint64_t oldest = UINT64_MAX;
    DIR *d = ::opendir(historyDirectory().c_str());
    if (!d) return;
    while (dirent *e = ::readdir(d)) {
      int b = -1;
      char tail[8] = {};
      if (std::sscanf(e->d_name, "B%d.%3s", &b, tail) == 2 && std::strcmp(tail, "UND") == 0 && b >= 0) {
        std::uint64_t t = oldestInFile(b);
        if (t < oldest || (t == oldest && victim < 0)) {
          oldest = t;
          victim = b;
        }
      }
    }
    ::closedir(d);
    if (victim < 0) return;
    BoardHistory &h = historyOf(victim);
    // A board with nothing left to drop, or whose one step is more than
    // the whole limit, keeps no history.
    if (h.steps.size() <= 1) {
      if (rec.appendBoard == victim) closeAppendFile();
      ::unlink(historyFileName(victim).c_str());
      rec.totalBytes -= h.fileSize;
      h = BoardHistory{};
      h.loaded = true;
      h.fresh = true;
      continue;
    }
    dropOldest(h, h.steps.size() - std::max<std::size_t>(1, h.steps.size() / 4));
    if (!rewrite(victim, h)) return;
  }
}

void addStep(int b, Step step, const std::map<std::uint64_t, Bytes> &newTexts) {
  BoardHistory &h = historyOf(b);
  Bytes out;
  for (const auto &[hash, text] : newTexts) {
    if (h.texts.count(hash)) continue;
    Bytes p;
    put64(p, hash);
    p.insert(p.end(), text.begin(), text.end());
    record(out, 'T', p);
    h.texts[hash] = text;
  }
  record(out, 'S', stepPayload(step));
  h.steps.resize(h.position);
  h.steps.push_back(std::move(step));
  h.position = h.steps.size();
  if (h.steps.size() > TrimAbove) {
    dropOldest(h, KeepOnTrim);
    rewrite(b, h);
  } else {
    append(b, h, out);
  }
  enforceLimit();
}

// The ranges in which two images differ; runs of fewer than 16 equal bytes
// between differences are taken into one range.  Empty when only the size
// field differs.
std::vector<Range> diff(const Image &a, const Image &b) {
  std::vector<Range> out;
  bool real = false;
  std::size_t i = 0;
  while (i < ImageSize) {
    // Most of two images is equal: it is passed over in blocks.
    if (i % 64 == 0 && i + 64 <= ImageSize && std::memcmp(a.data() + i, b.data() + i, 64) == 0) {
      i += 64;
      continue;
    }
    if (a[i] == b[i]) {
      ++i;
      continue;
    }
    std::size_t start = i, end = i + 1, equal = 0;
    for (std::size_t j = end; j < ImageSize && equal < 16; ++j) {
      if (a[j] != b[j]) {
        end = j + 1;
        equal = 0;
      } else {
        ++equal;
      }
    }
    if (start >= SizeFieldEnd || end > SizeFieldEnd) real = true;
    out.push_back(Range{static_cast<std::uint32_t>(start), Bytes(a.begin() + start, a.begin() + end),
                        Bytes(b.begin() + start, b.begin() + end)});
    i = end;
  }
  if (!real) out.clear();
  return out;
}

std::unique_ptr<Image> imageNow() {
  auto img = std::make_unique<Image>();
  imageOf(board, *img);
  return img;
}

// ---- Undo and redo ------------------------------------------------------------

// Moves the current board one step back (undo) or forward; false when the
// step does not fit the board as it stands, and then nothing is changed.
bool applyStep(const Step &s, BoardHistory &h, bool undo) {
  Image img;
  imageOf(board, img);
  for (const Range &r : s.ranges) {
    const Bytes &expect = undo ? r.after : r.before;
    if (!std::equal(expect.begin(), expect.end(), img.begin() + r.offset)) return false;
  }
  for (const ProgramChange &c : s.programs)
    if (!(refOf(readContent(board.number, c.index)) == (undo ? c.after : c.before))) return false;
  for (const Range &r : s.ranges) {
    const Bytes &put = undo ? r.before : r.after;
    std::copy(put.begin(), put.end(), img.begin() + r.offset);
  }
  auto result = std::make_unique<BoardState>(board);
  boardOf(img, *result);
  if (result->statCount() > MaxStatIndex || measureBoardState(*result) > MaxBoardSize) return false;

  std::vector<std::pair<int, const Bytes *>> bodies;
  for (const ProgramChange &c : s.programs) {
    const TextRef &want = undo ? c.before : c.after;
    bodies.emplace_back(c.index, want.length >= 0 ? &h.texts.at(want.hash) : nullptr);
  }
  if (!writeProgramFileBodies(board.number, bodies)) return false;
  boardOf(img, board);
  board.cursorX = std::clamp<std::int16_t>(s.cursorX, 1, BoardWidth);
  board.cursorY = std::clamp<std::int16_t>(s.cursorY, 1, BoardHeight);
  return true;
}

int move(int n, bool undo) {
  if (n <= 0 || rec.open) return 0;
  const int b = board.number;
  BoardHistory &h = historyOf(b);
  int done = 0;
  rec.applying = true;
  while (done < n && (undo ? h.position > 0 : h.position < h.steps.size())) {
    const Step &s = h.steps[undo ? h.position - 1 : h.position];
    if (!applyStep(s, h, undo)) break;
    h.position = undo ? h.position - 1 : h.position + 1;
    ++done;
  }
  if (done > 0) {
    Bytes pos, out;
    put32(pos, static_cast<std::uint32_t>(h.position));
    record(out, 'P', pos);
    append(b, h, out);
    storeBoard();
    refreshCache();
  }
  rec.applying = false;
  return done;
}

}  // namespace

std::string historyDirectory() { return sessionDirectory() + "/HISTORY"; }
std::string historyFileName(int b) { return historyDirectory() + "/B" + std::to_string(b) + ".UND"; }

void resetHistory() {
  closeAppendFile();
  bool enabled = rec.enabled;
  long limit = rec.byteLimit;
  rec = Recorder{};
  rec.enabled = enabled;
  rec.byteLimit = limit;
}

void clearHistory() {
  resetHistory();
  DIR *d = ::opendir(historyDirectory().c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent *e = ::readdir(d))
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  ::closedir(d);
  for (const auto &n : names) ::unlink((historyDirectory() + "/" + n).c_str());
}

void setHistoryEnabled(bool on) {
  rec.enabled = on;
  programFileChanging = on ? historyProgramChanging : nullptr;
  if (!on) forgetStep();
}
bool historyEnabled() { return rec.enabled; }
bool stepOpen() { return rec.open; }

void setHistoryByteLimit(long bytes) { rec.byteLimit = bytes > 0 ? bytes : HistoryByteLimit; }
long historyBytes() {
  measureFolder();
  return rec.totalBytes;
}

void beginStep() {
  if (!rec.enabled || rec.open) return;
  rec.open = true;
  rec.cursorX = board.cursorX;
  rec.cursorY = board.cursorY;
  if (rec.cachedBoard != board.number) refreshCache();
  rec.startBoard = board.number;
}

void cancelStep() { forgetStep(); }

void endStep() {
  if (!rec.open) return;
  // Most keys change nothing; they cost one comparison.
  if (rec.before.empty() && rec.after.empty() && rec.programsBefore.empty() && board.number == rec.startBoard &&
      unchangedSinceCache()) {
    forgetStep();
    return;
  }
  rec.open = false;
  const int current = board.number;
  if (current == rec.startBoard || rec.before.count(current)) {
    std::unique_ptr<Image> now = rec.spare ? std::move(rec.spare) : std::make_unique<Image>();
    imageOf(board, *now);
    rec.after[current] = std::move(now);
  }
  std::set<int> boards;
  boards.insert(rec.startBoard);
  for (const auto &[b, img] : rec.before) boards.insert(b);
  for (const auto &[key, content] : rec.programsBefore) boards.insert(key.first);
  const std::uint64_t time = nowMillis();
  for (int b : boards) {
    Step step;
    step.time = time;
    step.cursorX = rec.cursorX;
    step.cursorY = rec.cursorY;
    const Image *before = b == rec.startBoard ? rec.cache.get() : nullptr;
    if (auto bi = rec.before.find(b); bi != rec.before.end()) before = bi->second.get();
    auto ai = rec.after.find(b);
    if (before && ai != rec.after.end()) step.ranges = diff(*before, *ai->second);
    std::map<std::uint64_t, Bytes> texts;
    for (const auto &[key, old] : rec.programsBefore) {
      if (key.first != b) continue;
      Content now = readContent(b, key.second);
      if (now == old) continue;
      ProgramChange c{key.second, refOf(old), refOf(now)};
      if (old) texts[c.before.hash] = *old;
      if (now) texts[c.after.hash] = *now;
      step.programs.push_back(c);
    }
    if (!step.ranges.empty() || !step.programs.empty()) addStep(b, std::move(step), texts);
  }
  // The board as it stands is where the next step starts: its image just
  // taken becomes the cache, and the old cache the spare.
  if (auto now = rec.after.find(current); now != rec.after.end()) {
    rec.spare = std::move(rec.cache);
    rec.cache = std::move(now->second);
    *rec.cachedRecord = static_cast<const BoardRecord &>(board);
    rec.cachedBoard = current;
    forgetStep();
  } else {
    forgetStep();
    refreshCache();
  }
}

void historyBoardLoaded() {
  if (rec.applying) return;
  if (!rec.open) {
    refreshCache();
    return;
  }
  if (board.number != rec.startBoard && !rec.before.count(board.number)) rec.before[board.number] = imageNow();
}

void historyBoardStoring() {
  if (!rec.open || rec.applying) return;
  if (board.number == rec.startBoard || rec.before.count(board.number)) rec.after[board.number] = imageNow();
}

void historyProgramChanging(int b, int index) {
  if (!rec.open || rec.applying || index < 0 || index > MaxStatIndex) return;
  auto key = std::make_pair(b, index);
  if (!rec.programsBefore.count(key)) rec.programsBefore[key] = readContent(b, index);
}

int undoSteps(int n) { return move(n, true); }
int redoSteps(int n) { return move(n, false); }
int undoableSteps(int b) { return static_cast<int>(historyOf(b).position); }
int redoableSteps(int b) {
  BoardHistory &h = historyOf(b);
  return static_cast<int>(h.steps.size() - h.position);
}
