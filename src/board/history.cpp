// Each board's undo history: steps recorded around user actions, kept in
// one append-only file per board, undone or redone against the board in
// memory and its program files, and read back after an editor that ended
// without storing its board as the log that brings the board up to date.
#include "board/history.h"

#include <dirent.h>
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

#include "base/files.h"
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
// change to it alone is no change to the board, and no step checks it.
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

void imageOf(const BoardRecord &b, Image &img) {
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
void boardOf(const Image &img, BoardRecord &b) {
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

// What a step says the board looked like, to find where a board file that
// was not stored again stands in its history.  The size field is left out;
// 0 means not known (a step of a file of the first version).
std::uint64_t imageHash(const Image &img) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull;
  const std::uint8_t *p = img.data() + SizeFieldEnd;
  std::size_t n = ImageSize - SizeFieldEnd;
  auto mix = [&h](std::uint64_t w) {
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  };
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w = 0;
    for (int i = 0; i < 8; ++i) w |= std::uint64_t(p[i]) << (8 * i);
    mix(w);
  }
  for (; n > 0; ++p, --n) mix(*p);
  return h != 0 ? h : 1;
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
  std::uint64_t beforeHash = 0, afterHash = 0;  // imageHash of the board before and after
  std::uint32_t group = 0;  // steps of one group are undone together; 0: a step of its own
};

struct BoardHistory {
  bool loaded = false;
  bool fresh = false;  // the file must be started anew (missing, damaged, another session's, cut short)
  std::vector<Step> steps;
  std::size_t position = 0;  // steps[0..position) are applied
  std::map<std::uint64_t, Bytes> texts;
  long fileSize = 0;
  // The board as stored within an action, from the board before it.  A
  // board file stands where its history does unless an action stored it:
  // then it holds what the last store told here or, when the editor ended
  // in its write, the one before, so those two are kept; the action may
  // have changed the board again before its step (or no step) followed.
  std::vector<Step> storesWithin;
  // The program files an action still under way when the file was last
  // written has changed, by stat, as they were before it; its step, or an
  // undo, ends them.
  std::map<int, TextRef> pendingPrograms;
};

constexpr char Magic[8] = {'T', 'O', 'L', 'V', 'E', 'K', 'U', 'N'};
// 1: steps without their image hashes; 2: steps without their group.
constexpr std::uint16_t Version = 3;
constexpr std::size_t FileHeaderSize = 24;
constexpr std::size_t RecordOverhead = 9;  // type, length, CRC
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
  // The current board as the last step left it, as an image, its hash and
  // the record itself: opening a step costs nothing, and closing one that
  // changed nothing costs one comparison of the records.
  int cachedBoard = -1;
  std::uint64_t cacheHash = 0;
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
  // The group steps recorded now belong to (0: none), and the last one
  // given out.
  std::uint32_t group = 0, lastGroup = 0;
  // The history file steps were last appended to, kept open: a step costs
  // one write.
  int appendBoard = -1;
  AppendFile appendFile;
  // Boards whose files were written since they were last flushed to disk,
  // and whether the folder gained or lost a name meanwhile.
  std::set<int> unflushed;
  bool folderUnflushed = false;
};
Recorder rec;

void closeAppendFile() {
  rec.appendFile.close();
  rec.appendBoard = -1;
}

void refreshCache() {
  imageOf(board, *rec.cache);
  rec.cacheHash = imageHash(*rec.cache);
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
// bytes), 'S' a step, 'P' the position after an undo or redo.  Within an
// action, before the board is stored or a program file changes, 'W' holds
// what the stored board differs in from the board before the action, and
// 'O' what a program file held before it (the action's step, or an undo,
// ends those).  Reading a file replays it: a step recorded after an undo
// drops the steps that could have been redone.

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

void textRecord(Bytes &out, std::uint64_t hash, const Bytes &text) {
  Bytes p;
  put64(p, hash);
  p.insert(p.end(), text.begin(), text.end());
  record(out, 'T', p);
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
  put64(p, s.beforeHash);
  put64(p, s.afterHash);
  put32(p, s.group);
  return p;
}

Bytes positionPayload(std::size_t position) {
  Bytes p;
  put32(p, static_cast<std::uint32_t>(position));
  return p;
}

Bytes oldProgramPayload(int index, const TextRef &ref) {
  Bytes p;
  put16(p, index);
  putRef(p, ref);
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

bool readStep(Reader &r, Step &s, const BoardHistory &h, int version) {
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
  if (version >= 2) {
    s.beforeHash = r.un(8);
    s.afterHash = r.un(8);
  }
  if (version >= 3) s.group = static_cast<std::uint32_t>(r.un(4));
  return !r.bad && r.p == r.end;
}

void keepPendingStore(BoardHistory &h, Step w) {
  if (h.storesWithin.size() == 2) h.storesWithin.erase(h.storesWithin.begin());
  h.storesWithin.push_back(std::move(w));
}

void endPending(BoardHistory &h) {
  h.pendingPrograms.clear();
}

enum class Parsed { Whole, CutShort, Damaged };

// Parses a whole history file.  The last record may have been cut short
// or left unreadable by an editor that ended while writing it: the records
// before it stand, and it is ignored (CutShort).  Anything else wrong, and
// a file of another session or board, is Damaged.
Parsed parseFile(const Bytes &file, int b, BoardHistory &h) {
  if (file.size() < FileHeaderSize || !std::equal(Magic, Magic + 8, file.begin())) return Parsed::Damaged;
  Reader head{file.data() + 8, file.data() + FileHeaderSize};
  const int version = static_cast<int>(head.un(2));
  if (version < 1 || version > Version || static_cast<int>(head.un(2)) != b ||
      static_cast<std::int32_t>(head.un(4)) != session.id)
    return Parsed::Damaged;
  std::size_t at = FileHeaderSize;
  while (at < file.size()) {
    const std::size_t left = file.size() - at;
    if (left < RecordOverhead) return Parsed::CutShort;
    const char type = static_cast<char>(file[at]);
    const std::uint32_t length = static_cast<std::uint32_t>(getI32(file.data() + at + 1));
    if (length > MaxRecord || left - RecordOverhead < length) return Parsed::CutShort;
    const bool last = left == RecordOverhead + length;
    const std::uint8_t *payload = file.data() + at + 5;
    if (static_cast<std::uint32_t>(getI32(payload + length)) != crc32(file.data() + at, 5 + length))
      return last ? Parsed::CutShort : Parsed::Damaged;
    Reader r{payload, payload + length};
    if (type == 'T') {
      std::uint64_t hash = r.un(8);
      Bytes text = r.bytes(length - 8);
      if (r.bad || hashOf(text) != hash) return Parsed::Damaged;
      h.texts[hash] = std::move(text);
    } else if (type == 'S') {
      Step s;
      if (!readStep(r, s, h, version)) return Parsed::Damaged;
      h.steps.resize(h.position);
      h.steps.push_back(std::move(s));
      h.position = h.steps.size();
      endPending(h);
    } else if (type == 'P') {
      std::uint64_t p = r.un(4);
      if (r.bad || p > h.steps.size()) return Parsed::Damaged;
      h.position = static_cast<std::size_t>(p);
      endPending(h);
    } else if (type == 'W') {
      Step s;
      if (!readStep(r, s, h, version)) return Parsed::Damaged;
      keepPendingStore(h, std::move(s));
    } else if (type == 'O') {
      const int index = static_cast<int>(r.un(2));
      TextRef ref;
      if (r.bad || index > MaxStatIndex || !readRef(r, ref, h) || r.p != r.end) return Parsed::Damaged;
      h.pendingPrograms.emplace(index, ref);
    } else {
      return Parsed::Damaged;
    }
    at += RecordOverhead + length;
  }
  // Records of this version cannot follow those of an older one: the file
  // is written anew before anything is appended.
  if (version < Version) h.fresh = true;
  return Parsed::Whole;
}

BoardHistory &historyOf(int b) {
  BoardHistory &h = rec.boards[b];
  if (h.loaded) return h;
  h.loaded = true;
  Bytes file;
  bool exists = readWholeFile(historyFileName(b), file);
  h.fileSize = static_cast<long>(file.size());
  const Parsed parsed = exists ? parseFile(file, b, h) : Parsed::Damaged;
  if (parsed == Parsed::Damaged) {
    // A damaged file, or one from another session, is no history at all.
    long size = h.fileSize;
    h = BoardHistory{};
    h.loaded = true;
    h.fresh = true;
    h.fileSize = size;
  } else if (parsed == Parsed::CutShort) {
    // Nothing may be appended after the half record: the file is written
    // anew from what was read.
    h.fresh = true;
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
// still use, the steps, the position, and what an action under way has
// written.  Through a temporary file, so that a failed write keeps the
// old file.
bool rewrite(int b, BoardHistory &h) {
  std::set<std::uint64_t> used;
  auto use = [&used](const TextRef &r) {
    if (r.length >= 0) used.insert(r.hash);
  };
  for (const Step &s : h.steps)
    for (const ProgramChange &c : s.programs) {
      use(c.before);
      use(c.after);
    }
  for (const auto &[index, ref] : h.pendingPrograms) use(ref);
  for (auto t = h.texts.begin(); t != h.texts.end();) t = used.count(t->first) ? std::next(t) : h.texts.erase(t);
  Bytes out = fileHeader(b, h.steps.empty() ? 0 : h.steps.front().time);
  for (const auto &[hash, text] : h.texts) textRecord(out, hash, text);
  for (const Step &s : h.steps) record(out, 'S', stepPayload(s));
  record(out, 'P', positionPayload(h.position));
  for (const auto &[index, ref] : h.pendingPrograms) record(out, 'O', oldProgramPayload(index, ref));
  for (const Step &w : h.storesWithin) record(out, 'W', stepPayload(w));

  makeDirectory(historyDirectory());
  if (rec.appendBoard == b) closeAppendFile();  // the file it has open is replaced
  std::string error;
  if (!writeWholeFile(historyFileName(b), out, error)) return false;
  rec.totalBytes += static_cast<long>(out.size()) - h.fileSize;
  h.fileSize = static_cast<long>(out.size());
  h.fresh = false;
  rec.unflushed.insert(b);
  rec.folderUnflushed = true;
  return true;
}

// Appends records to a board's file; a file that must start anew is
// rewritten whole instead.  A failed append leaves the file as it was; the
// history in memory then no longer matches the file, which is started
// anew at the next write.
void append(int b, BoardHistory &h, const Bytes &records) {
  if (h.fresh) {
    if (!rewrite(b, h)) h.fresh = true;
    return;
  }
  if (rec.appendBoard != b) {
    closeAppendFile();
    if (rec.appendFile.open(historyFileName(b))) rec.appendBoard = b;
  }
  if (!rec.appendFile.isOpen() || !rec.appendFile.append(records)) {
    closeAppendFile();
    h.fresh = true;
    return;
  }
  rec.totalBytes += static_cast<long>(records.size());
  h.fileSize += static_cast<long>(records.size());
  rec.unflushed.insert(b);
}

// Drops the oldest steps of a board, keeping `keep` of them.
void dropOldest(BoardHistory &h, std::size_t keep) {
  if (h.steps.size() <= keep) return;
  std::size_t drop = h.steps.size() - keep;
  h.steps.erase(h.steps.begin(), h.steps.begin() + static_cast<long>(drop));
  h.position = h.position > drop ? h.position - drop : 0;
}

// Steps of the board being edited are the only record of its changes
// since it was last stored: before any of them go, the board is stored,
// so that its file stands where the history still reaches.  False when it
// cannot be, and then nothing may be dropped.
bool boardFileCaughtUp(int b) { return b != board.number || storeBoard(); }

// The time of the oldest step in a board's file, read from its header.
std::uint64_t oldestInFile(int b) {
  auto it = rec.boards.find(b);
  if (it != rec.boards.end() && it->second.loaded) return it->second.steps.empty() ? UINT64_MAX : it->second.steps.front().time;
  std::vector<std::uint8_t> head;
  if (!readWholeFile(historyFileName(b), head) || head.size() < FileHeaderSize) return UINT64_MAX;
  Reader r{head.data() + 16, head.data() + FileHeaderSize};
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
    if (victim < 0 || !boardFileCaughtUp(victim)) return;
    BoardHistory &h = historyOf(victim);
    // A board with nothing left to drop, or whose one step is more than
    // the whole limit, keeps no history.
    if (h.steps.size() <= 1) {
      if (rec.appendBoard == victim) closeAppendFile();
      ::unlink(historyFileName(victim).c_str());
      rec.totalBytes -= h.fileSize;
      rec.folderUnflushed = true;
      h = BoardHistory{};
      h.loaded = true;
      h.fresh = true;
      continue;
    }
    dropOldest(h, h.steps.size() - std::max<std::size_t>(1, h.steps.size() / 4));
    if (!rewrite(victim, h)) return;
  }
}

// The records that bring the texts of refs into a board's file, the texts
// taken into its history.
void addTexts(BoardHistory &h, const std::map<std::uint64_t, Bytes> &texts, Bytes &out) {
  for (const auto &[hash, text] : texts) {
    if (h.texts.count(hash)) continue;
    textRecord(out, hash, text);
    h.texts[hash] = text;
  }
}

void addStep(int b, Step step, const std::map<std::uint64_t, Bytes> &newTexts) {
  BoardHistory &h = historyOf(b);
  Bytes out;
  addTexts(h, newTexts, out);
  record(out, 'S', stepPayload(step));
  h.steps.resize(h.position);
  h.steps.push_back(std::move(step));
  h.position = h.steps.size();
  endPending(h);
  if (h.steps.size() > TrimAbove && boardFileCaughtUp(b)) {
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

// ---- Steps against an image ---------------------------------------------------

// Whether the ranges of a step fit an image from the side they leave
// (undo: the state after the step), the size field aside.
bool rangesFit(const Step &s, const Image &img, bool undo) {
  for (const Range &r : s.ranges) {
    const Bytes &expect = undo ? r.after : r.before;
    for (std::size_t i = 0; i < expect.size(); ++i)
      if (r.offset + i >= SizeFieldEnd && img[r.offset + i] != expect[i]) return false;
  }
  return true;
}

// Puts the other side of a step's ranges into an image.
void putRanges(const Step &s, Image &img, bool undo) {
  for (const Range &r : s.ranges) {
    const Bytes &put = undo ? r.before : r.after;
    std::copy(put.begin(), put.end(), img.begin() + r.offset);
  }
}

// The hash of the board at a position of its history; 0 when not known.
std::uint64_t hashAt(const BoardHistory &h, std::size_t position) {
  if (position > 0) return h.steps[position - 1].afterHash;
  return h.steps.empty() ? 0 : h.steps.front().beforeHash;
}

// ---- Undo and redo ------------------------------------------------------------

// Moves the current board one step back (undo) or forward; the reason
// when the step cannot be applied, and then nothing is changed.
std::string applyStep(const Step &s, BoardHistory &h, bool undo) {
  Image img;
  imageOf(board, img);
  const std::string notAsLeft = undo ? "the board is not as that step left it" : "the board is not as the undo left it";
  if (!rangesFit(s, img, undo)) return notAsLeft;
  for (const ProgramChange &c : s.programs)
    if (!(refOf(readContent(board.number, c.index)) == (undo ? c.after : c.before)))
      return "the program of stat " + std::to_string(c.index) + (undo ? " is not as that step left it" : " is not as the undo left it");
  putRanges(s, img, undo);
  auto result = std::make_unique<BoardState>(board);
  boardOf(img, *result);
  // The state a step gives back is one the board had: its size is no
  // reason to refuse it, but no table may be indexed past its end.
  if (result->statCount() > MaxStatIndex) return "the step would give the board more stats than a board holds";

  std::vector<std::pair<int, const Bytes *>> bodies;
  for (const ProgramChange &c : s.programs) {
    const TextRef &want = undo ? c.before : c.after;
    bodies.emplace_back(c.index, want.length >= 0 ? &h.texts.at(want.hash) : nullptr);
  }
  if (!writeProgramFileBodies(board.number, bodies)) return session.writeError.empty() ? "a program file could not be written" : session.writeError;
  boardOf(img, board);
  board.cursorX = std::clamp<std::int16_t>(s.cursorX, 1, BoardWidth);
  board.cursorY = std::clamp<std::int16_t>(s.cursorY, 1, BoardHeight);
  return "";
}

HistoryOutcome move(int n, bool undo) {
  HistoryOutcome out;
  out.what = undo ? HistoryOutcome::NothingToUndo : HistoryOutcome::NothingToRedo;
  if (n <= 0 || rec.open) return out;
  const int b = board.number;
  BoardHistory &h = historyOf(b);
  rec.applying = true;
  auto more = [&] { return undo ? h.position > 0 : h.position < h.steps.size(); };
  // One step, or every step of one group, counts as one.
  while (out.steps < n && more()) {
    std::uint32_t group = 0;
    bool first = true;
    std::string why;
    while (more()) {
      const Step &s = h.steps[undo ? h.position - 1 : h.position];
      if (!first && (group == 0 || s.group != group)) break;
      why = applyStep(s, h, undo);
      if (!why.empty()) break;
      group = s.group;
      first = false;
      h.position = undo ? h.position - 1 : h.position + 1;
    }
    if (!first) ++out.steps;
    if (!why.empty()) {
      out.reason = (undo ? "Undo not done: " : "Redo not done: ") + why + ".";
      break;
    }
  }
  if (out.steps > 0) {
    out.what = HistoryOutcome::Done;
    Bytes records;
    record(records, 'P', positionPayload(h.position));
    endPending(h);
    append(b, h, records);
    storeBoard();
    refreshCache();
  } else if (!out.reason.empty()) {
    out.what = HistoryOutcome::Refused;
  }
  rec.applying = false;
  return out;
}

// ---- Records of an action under way -------------------------------------------

// The image of board b before the open step met it, if the step has one.
const Image *imageBeforeStep(int b) {
  if (b == rec.startBoard) return rec.cache.get();
  auto it = rec.before.find(b);
  return it != rec.before.end() ? it->second.get() : nullptr;
}

// Before a board file is written within an action: what the file will
// differ in from the board before the action goes to the history first,
// so that a board file written by an action that never ended is taken
// back to where the history stands.
void notePendingStore(int b, const Image &stored) {
  const Image *before = imageBeforeStep(b);
  if (!before) return;
  std::vector<Range> ranges = diff(*before, stored);
  if (ranges.empty()) return;
  Step w;
  w.time = nowMillis();
  w.cursorX = rec.cursorX;
  w.cursorY = rec.cursorY;
  w.ranges = std::move(ranges);
  w.beforeHash = b == rec.startBoard ? rec.cacheHash : imageHash(*before);
  w.afterHash = imageHash(stored);
  BoardHistory &h = historyOf(b);
  // A macro that stores the board over and over writes it once here.
  if (!h.storesWithin.empty() && h.storesWithin.back().afterHash == w.afterHash &&
      h.storesWithin.back().beforeHash == w.beforeHash)
    return;
  Bytes out;
  record(out, 'W', stepPayload(w));
  keepPendingStore(h, std::move(w));
  append(b, h, out);
}

// Before a program file changes within an action: its old content goes to
// the history first, for the same reason.
void notePendingProgram(int b, int index, const Content &old) {
  BoardHistory &h = historyOf(b);
  const TextRef ref = refOf(old);
  if (h.pendingPrograms.count(index)) return;
  Bytes out;
  if (old) addTexts(h, {{ref.hash, *old}}, out);
  record(out, 'O', oldProgramPayload(index, ref));
  h.pendingPrograms.emplace(index, ref);
  append(b, h, out);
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

void beginStepGroup() {
  // Only the steps next to each other in one board's history are compared,
  // so a number that differs from the last one given out is enough.
  if (rec.lastGroup == 0) rec.lastGroup = static_cast<std::uint32_t>(nowMillis());
  if (++rec.lastGroup == 0) ++rec.lastGroup;
  rec.group = rec.lastGroup;
}
void endStepGroup() { rec.group = 0; }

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
  std::uint64_t currentHash = 0;
  for (int b : boards) {
    Step step;
    step.time = time;
    step.group = rec.group;
    step.cursorX = rec.cursorX;
    step.cursorY = rec.cursorY;
    const Image *before = imageBeforeStep(b);
    auto ai = rec.after.find(b);
    if (before && ai != rec.after.end()) {
      step.ranges = diff(*before, *ai->second);
      step.beforeHash = b == rec.startBoard ? rec.cacheHash : imageHash(*before);
      step.afterHash = imageHash(*ai->second);
      if (b == current) currentHash = step.afterHash;
    }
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
    rec.cacheHash = currentHash != 0 ? currentHash : imageHash(*rec.cache);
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
  if (board.number == rec.startBoard || rec.before.count(board.number)) {
    rec.after[board.number] = imageNow();
    notePendingStore(board.number, *rec.after[board.number]);
  }
}

void historyProgramChanging(int b, int index) {
  if (!rec.open || rec.applying || index < 0 || index > MaxStatIndex) return;
  auto key = std::make_pair(b, index);
  if (rec.programsBefore.count(key)) return;
  const Content &old = rec.programsBefore[key] = readContent(b, index);
  notePendingProgram(b, index, old);
}

HistoryOutcome undoChanges(int n) { return move(n, true); }
HistoryOutcome redoChanges(int n) { return move(n, false); }
int undoSteps(int n) { return undoChanges(n).steps; }
int redoSteps(int n) { return redoChanges(n).steps; }
namespace {
// The steps of steps[from..to) as undo counts them: a group is one.
int stepsAsUndoCounts(const BoardHistory &h, std::size_t from, std::size_t to) {
  int n = 0;
  for (std::size_t i = from; i < to; ++i)
    n += i == from || h.steps[i].group == 0 || h.steps[i].group != h.steps[i - 1].group;
  return n;
}
}  // namespace

int undoableSteps(int b) {
  const BoardHistory &h = historyOf(b);
  return stepsAsUndoCounts(h, 0, h.position);
}
int redoableSteps(int b) {
  const BoardHistory &h = historyOf(b);
  return stepsAsUndoCounts(h, h.position, h.steps.size());
}

// ---- The history as the log of a board file that was not stored ------------------

BoardRepair repairFromHistory(int b, BoardRecord &into) {
  BoardRepair repair;
  if (!fileExists(historyFileName(b))) return repair;
  BoardHistory &h = historyOf(b);
  const std::size_t p = h.position;
  auto img = std::make_unique<Image>();
  imageOf(into, *img);
  std::uint64_t now = imageHash(*img);
  std::uint64_t target = hashAt(h, p);
  // A board without steps yet has the board before the action under way.
  if (target == 0 && !h.storesWithin.empty()) target = h.storesWithin.back().beforeHash;
  bool changed = false;
  if (target != 0 && now != target) {
    // Brings an image standing at some point of the history to where the
    // history stands, step by step, each step checked against it; false
    // when it stands at no point or a step does not fit.
    auto bringUp = [&](Image &image) {
      const std::uint64_t at = imageHash(image);
      if (at == target) return true;
      auto standsAt = [&](std::size_t q) {
        return hashAt(h, q) == at || (q < h.steps.size() && h.steps[q].beforeHash == at);
      };
      std::optional<std::size_t> from;
      for (std::size_t q = p; q-- > 0 && !from;)
        if (standsAt(q)) from = q;
      for (std::size_t q = p + 1; q <= h.steps.size() && !from; ++q)
        if (standsAt(q)) from = q;
      if (!from) return false;
      for (std::size_t q = *from; q < p; ++q) {
        if (!rangesFit(h.steps[q], image, false)) return false;
        putRanges(h.steps[q], image, false);
      }
      for (std::size_t q = *from; q > p; --q) {
        if (!rangesFit(h.steps[q - 1], image, true)) return false;
        putRanges(h.steps[q - 1], image, true);
      }
      return true;
    };
    auto tried = std::make_unique<Image>();
    // A board file an action stored: back to the board before the action,
    // from where the steps that followed bring it up to date.
    for (auto w = h.storesWithin.rbegin(); w != h.storesWithin.rend() && !changed; ++w) {
      *tried = *img;
      if (now != w->afterHash || !rangesFit(*w, *tried, true)) continue;
      putRanges(*w, *tried, true);
      changed = bringUp(*tried);
    }
    // Steps the board file does not hold yet, or an undo it does not.
    if (!changed) {
      *tried = *img;
      changed = bringUp(*tried);
    }
    if (changed) *img = *tried;
  }
  if (changed) {
    boardOf(*img, into);
    repair.boardChanged = true;
  }

  // Program files: what the history says each one it knows of holds at
  // its position, against what the file holds.
  // The last step before the position that changed a file says what it
  // holds; for a file no such step changed, the first step after it or
  // the action under way says what it held before.
  std::map<int, TextRef> want;
  for (std::size_t q = 0; q < p; ++q)
    for (const ProgramChange &c : h.steps[q].programs) want[c.index] = c.after;
  for (std::size_t q = p; q < h.steps.size(); ++q)
    for (const ProgramChange &c : h.steps[q].programs) want.emplace(c.index, c.before);
  for (const auto &[index, ref] : h.pendingPrograms) want.emplace(index, ref);
  for (const auto &[index, ref] : want) {
    if (refOf(readContent(b, index)) == ref) continue;
    if (ref.length < 0) {
      repair.programs.emplace_back(index, std::nullopt);
    } else if (auto text = h.texts.find(ref.hash); text != h.texts.end()) {
      repair.programs.emplace_back(index, text->second);
    }
  }
  return repair;
}

bool historyUnflushed() { return !rec.unflushed.empty() || rec.folderUnflushed; }

bool flushHistory() {
  bool good = true;
  for (int b : rec.unflushed) {
    const bool flushed = b == rec.appendBoard ? rec.appendFile.flush() : flushFile(historyFileName(b));
    if (!flushed && errno != ENOENT) good = false;
  }
  if (rec.folderUnflushed && !flushFolder(historyDirectory()) && errno != ENOENT) good = false;
  if (good) {
    rec.unflushed.clear();
    rec.folderUnflushed = false;
  }
  return good;
}
