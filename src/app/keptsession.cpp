// The session a new start would drop: whether TOLVEK.DIR holds one that
// /RESTORE can resume and that has changes its world file does not have,
// and the screen that asks what to do with it.
#include <sys/stat.h>
#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/app.h"
#include "board/board.h"
#include "board/history.h"
#include "console/console.h"
#include "session/session.h"
#include "world/world.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One board as Ctrl-S would take it into the world: its record (the size
// field aside) and the texts of the stats with programs of their own.
struct BoardContent {
  std::unique_ptr<BoardRecord> record = std::make_unique<BoardRecord>();
  std::map<int, Bytes> programs;
};

bool sameBoard(const BoardContent &a, const BoardContent &b) {
  const BoardRecord &x = *a.record, &y = *b.record;
  if (!std::equal(x.header.bytes.begin() + BoardHeader::Name, x.header.bytes.end(),
                  y.header.bytes.begin() + BoardHeader::Name) ||
      !(x.info == y.info))
    return false;
  if (std::memcmp(x.kind, y.kind, sizeof x.kind) != 0 || std::memcmp(x.colour, y.colour, sizeof x.colour) != 0 ||
      std::memcmp(x.statAt, y.statAt, sizeof x.statAt) != 0)
    return false;
  for (int i = 0; i < x.statsInUse(); ++i)
    if (!(x.stats[static_cast<std::size_t>(i)] == y.stats[static_cast<std::size_t>(i)])) return false;
  return a.programs == b.programs;
}

// The texts a session board's stats claim, as its program files hold them
// once the history has put them right; a claim no file meets stays out,
// which no world board matches.
void sessionPrograms(int b, BoardContent &c, const BoardRepair &repair) {
  std::map<int, std::optional<Bytes>> repaired(repair.programs.begin(), repair.programs.end());
  for (int i = 0; i < c.record->statsInUse(); ++i) {
    const int length = c.record->stats[static_cast<std::size_t>(i)].programLength();
    if (length <= 0) continue;
    Bytes body;
    if (auto r = repaired.find(i); r != repaired.end()) {
      if (!r->second) continue;
      body = *r->second;
    } else if (!readProgramFileBody(b, i, body)) {
      continue;
    }
    // The body is the length field and the text.
    if (body.size() < 2 + static_cast<std::size_t>(length)) continue;
    c.programs[i] = Bytes(body.begin() + 2, body.begin() + 2 + length);
  }
}

// The newest change to a file of the session folder or its history.
std::time_t lastChangeIn(const std::vector<std::string> &folders) {
  std::time_t newest = 0;
  for (const std::string &folder : folders) {
    DIR *d = ::opendir(folder.c_str());
    if (!d) continue;
    while (dirent *e = ::readdir(d)) {
      struct stat st;
      if (e->d_name[0] != '.' && ::stat((folder + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        newest = std::max(newest, st.st_mtime);
    }
    ::closedir(d);
  }
  return newest;
}

std::string timeText(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[80];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

// The session as /RESTORE would find it, compared with its world file;
// nothing is written.  Not resumable when anything /RESTORE would refuse
// is found.
KeptSession examine() {
  KeptSession kept;
  if (!fileExists(sessionFileName(0, StateFileNumber)) || !fileExists(sessionIdFileName())) return kept;
  Bytes id, state;
  if (!readWholeFile(sessionIdFileName(), id) || id.size() < 4) return kept;
  if (!readWholeFile(resolvePath(sessionFileName(0, StateFileNumber)), state) || state.size() < StateFileSize) return kept;
  session.id = getI32(id.data());
  if (getI32(state.data()) != session.id || !stateFileProblem(state.data()).empty()) return kept;
  WorldHeader header;
  std::copy_n(state.begin() + StateFile::WorldHeaderAt, WorldHeader::size, header.bytes.begin());
  if (sessionFilesProblem(header).any()) return kept;
  kept.worldFileName = countedToText(state.data() + StateFile::WorldFileName, StateFile::WorldFileNameCapacity);
  const int last = header.i16(WorldHeader::LastBoard);
  kept.boards = last + 1;

  // /RESTORE loads the current board first and ends on a file it cannot;
  // any other board file that cannot be read is one that differs.
  const int current = getI16(state.data() + StateFile::Board);
  std::vector<BoardContent> boards(static_cast<std::size_t>(kept.boards));
  std::vector<bool> readable(boards.size(), false);
  for (int b = 0; b <= last; ++b) {
    BoardContent &c = boards[static_cast<std::size_t>(b)];
    try {
      readBoardFile(b, *c.record);
    } catch (const ProgramExit &) {
      if (b == current) return kept;
      continue;
    }
    readable[static_cast<std::size_t>(b)] = true;
    const BoardRepair repair = repairFromHistory(b, *c.record);
    sessionPrograms(b, c, repair);
  }
  kept.resumable = true;

  // The world file as start-up would read it, board by board.
  Bytes world;
  WorldHeader worldFileHeader;
  const std::string path = resolvePath(kept.worldFileName);
  std::vector<BoardContent> saved;
  if (!isRegularFile(path) || !readWholeFile(path, world)) {
    kept.worldProblem = "it cannot be read";
  } else {
    kept.worldProblem = readWorldHeader(world, kept.worldFileName, worldFileHeader);
    if (kept.worldProblem.empty())
      kept.worldProblem = decodeWorldBytes(world, kept.worldFileName,
                                           [&](const WorldHeader &, int, BoardRecord &decoded, const ProgramTexts &texts) {
                                             BoardContent c;
                                             *c.record = decoded;
                                             for (const auto &[index, text] : texts) c.programs[index] = text;
                                             saved.push_back(std::move(c));
                                           });
  }
  for (int b = 0; b <= last; ++b)
    if (static_cast<std::size_t>(b) >= saved.size() || !readable[static_cast<std::size_t>(b)] ||
        !sameBoard(boards[static_cast<std::size_t>(b)], saved[static_cast<std::size_t>(b)]))
      kept.differing.push_back(b);
  if (kept.worldProblem.empty()) {
    // What saving puts into the header itself is no change.
    WorldHeader a = header, w = worldFileHeader;
    for (WorldHeader *h : {&a, &w}) {
      fillReservedArea(*h);
      textToCounted(h->at(WorldHeader::WorldName), 20, worldNameFromFile(kept.worldFileName));
      h->setI16(WorldHeader::LastBoard, 0);
    }
    kept.informationDiffers = !(a == w);
  }
  kept.lastChanged = lastChangeIn({sessionDirectory(), historyDirectory()});
  return kept;
}

// "0, 5, 12" or "0, 1, 2, 3, 4, 5, 6, 7 and 26 more".
std::string boardList(const std::vector<int> &boards) {
  constexpr std::size_t Shown = 8;
  std::string text;
  for (std::size_t i = 0; i < boards.size() && i < Shown; ++i) text += (i ? ", " : "") + std::to_string(boards[i]);
  if (boards.size() > Shown) text += " and " + std::to_string(boards.size() - Shown) + " more";
  return text;
}

void showQuestion(const KeptSession &kept, const std::string &newWorld) {
  setColor(7, 0);
  clearScreen();
  setColor(15, 0);
  moveTo(2, 3);
  printText(sessionDirectory() + " holds a session with changes its world file does not have.");
  setColor(7, 0);
  moveTo(4, 5);
  printText("World           " + kept.worldFileName);
  moveTo(5, 5);
  std::string differ = std::to_string(kept.differing.size()) + " of " + std::to_string(kept.boards);
  if (!kept.differing.empty()) differ += " (" + boardList(kept.differing) + ")";
  printText("Boards changed  " + differ);
  int row = 6;
  if (!kept.worldProblem.empty()) {
    moveTo(row++, 21);
    printText("(the world file: " + kept.worldProblem.substr(0, kept.worldProblem.find('\n')) + ")");
  }
  if (kept.informationDiffers) {
    moveTo(row++, 5);
    printText("World information changed");
  }
  moveTo(row++, 5);
  printText("Last changed    " + timeText(kept.lastChanged));
  row += 1;
  moveTo(row++, 3);
  printText("A new session of " + newWorld + " would drop it.");
  row += 1;
  const char *const answers[][2] = {{"R", "Resume it (as tolvek /r)"},
                                    {"N", nullptr},
                                    {"Q", "Quit with nothing changed (also Esc)"}};
  for (const auto &a : answers) {
    moveTo(row++, 5);
    setColor(14, 0);
    printText(a[0]);
    setColor(7, 0);
    printText(std::string("   ") + (a[1] ? a[1] : "Start a new session of " + newWorld + " and drop it"));
  }
  moveTo(row + 1, 3);
}

}  // namespace

KeptSession examineKeptSession() {
  const std::int32_t id = session.id;
  KeptSession kept;
  try {
    kept = examine();
  } catch (const ProgramExit &) {
    // A file /RESTORE would end on: nothing to resume.
    kept = KeptSession{};
  }
  session.id = id;
  // What was read of the histories belongs to that session.
  resetHistory();
  return kept;
}

bool KeptSession::hasChanges() const { return resumable && (!differing.empty() || informationDiffers); }

KeptSessionAnswer askAboutKeptSession(const std::string &newWorld) {
  const KeptSession kept = examineKeptSession();
  if (!kept.hasChanges()) return KeptSessionAnswer::StartNew;
  showQuestion(kept, newWorld);
  for (;;) {
    const Key k = waitKey();
    if (k.is('r') || k.is('R')) return KeptSessionAnswer::Resume;
    if (k.is('n') || k.is('N')) return KeptSessionAnswer::StartNew;
    if (k.is('q') || k.is('Q') || k.is(Esc)) endProgram(0, sessionKeptLine());
  }
}

std::string sessionKeptLine() { return "Session kept in " + sessionDirectory() + "; tolvek /r resumes it."; }
