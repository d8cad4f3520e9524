// The picture commands: /PNG draws boards of a world and /MAP the map of
// the whole world, each as a PNG file, without a terminal or a session.
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "app/app.h"
#include "base/files.h"
#include "board/board.h"
#include "data/elements.h"
#include "picture/picture.h"
#include "world/world.h"

namespace {
struct PictureRequest {
  bool map = false;
  std::string name;   // the world's name as given, without .ZZT
  int board = -1;     // one board only, or every board
  int scale = 1;
};

[[noreturn]] void usage(bool map) {
  endProgram(2, map ? "Usage: TOLVEK /MAP name [--scale n]" : "Usage: TOLVEK /PNG name [board] [--scale n]");
}

// A number of at most five digits; -1 for anything else.
int smallNumber(const std::string &word) {
  if (word.empty() || word.size() > 5 || word.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(word);
}

PictureRequest parseRequest(const std::string &argument) {
  std::istringstream words(argument);
  std::string word;
  words >> word;
  PictureRequest r;
  r.map = word == "/MAP";
  std::vector<std::string> rest;
  while (words >> word) {
    if (word == "--SCALE") {
      if (!(words >> word)) usage(r.map);
      r.scale = smallNumber(word);
      if (r.scale < 1 || r.scale > MaxScale) endProgram(2, "The scale is a number from 1 to " + std::to_string(MaxScale));
    } else {
      rest.push_back(word);
    }
  }
  if (rest.empty() || rest.size() > (r.map ? 1u : 2u)) usage(r.map);
  r.name = rest[0];
  if (rest.size() == 2) {
    r.board = smallNumber(rest[1]);
    if (r.board < 0) usage(r.map);
  }
  return r;
}

// NAME-SUFFIX.png beside where NAME points, its folders found without
// regard to case as the world file's are.
std::string outputPath(const std::string &name, const std::string &suffix) {
  std::string file = name + "-" + suffix + ".png";
  std::size_t slash = file.find_last_of('/');
  if (slash == std::string::npos) return file;
  if (slash == 0) return file;
  return resolvePath(file.substr(0, slash)) + file.substr(slash);
}

int run(const PictureRequest &r, std::ostream &out) {
  loadElementTable();
  const std::string worldPath = resolvePath(r.name + ".ZZT");
  BinaryFile in;
  if (!fileExists(worldPath) || !in.open(worldPath, BinaryFile::Read))
    fatal(worldNotFound(r.name + ".ZZT", r.map ? "/map " : "/png "));
  const std::vector<std::uint8_t> bytes = in.readRest();
  in.close();

  // The font is read on a thread of its own while the world is decoded.
  auto glyphs = std::make_unique<GlyphTable>();
  std::string fontError;
  std::exception_ptr fontThrew;
  auto readFont = [&] {
    try {
      fontError = loadGlyphs(*glyphs);
    } catch (...) {
      fontThrew = std::current_exception();
    }
  };
  std::jthread fontReader;
  try {
    fontReader = std::jthread(readFont);
  } catch (const std::system_error &) {
    readFont();
  }

  // Every board is decoded before anything is drawn or written, so a
  // damaged world leaves no pictures behind.  The threads that draw the
  // boards decode them again from where each record starts.
  std::vector<MapBoard> boards;
  std::vector<int> numbers;
  int startBoard = 0, lastBoard = 0;
  std::string error = decodeWorldBytes(bytes, baseName(worldPath), [&](const WorldHeader &h, int number, BoardRecord &b, const ProgramTexts &) {
    startBoard = h.i16(WorldHeader::StartBoard);
    lastBoard = h.i16(WorldHeader::LastBoard);
    if (r.map) {
      boards.emplace_back();
      mapBoardOf(b, boards.back());
    } else if (r.board < 0 || r.board == number) {
      numbers.push_back(number);
    }
  });
  WorldHeader header;
  std::vector<std::size_t> recordStarts;
  if (error.empty()) error = worldRecordStarts(bytes, baseName(worldPath), header, recordStarts);
  if (!error.empty()) fatal(error);
  if (!r.map && r.board > lastBoard)
    fatal("No board " + std::to_string(r.board) + " in " + baseName(worldPath) + ": its boards are 0 to " + std::to_string(lastBoard));

  if (fontReader.joinable()) fontReader.join();
  if (fontThrew) std::rethrow_exception(fontThrew);
  if (!fontError.empty()) fatal(fontError);

  std::vector<std::string> paths;
  if (r.map)
    paths.push_back(outputPath(r.name, "map"));
  else
    for (int number : numbers) paths.push_back(outputPath(r.name, std::to_string(number)));
  MapLayout layout;
  if (r.map) {
    layout = layoutMap(boards, startBoard);
    long long pixels = static_cast<long long>(layout.width) * layout.height;
    if (pixels * r.scale * r.scale > MaxPicturePixels) {
      const std::string size = "The map would be " + std::to_string(static_cast<long long>(layout.width) * r.scale) + " x " +
                               std::to_string(static_cast<long long>(layout.height) * r.scale) + " pixels";
      // A map too large even at scale 1 has no scale to offer.
      if (pixels > MaxPicturePixels) fatal(size + "; a picture may have at most " + std::to_string(MaxPicturePixels));
      int largest = 1;
      while (pixels * (largest + 1) * (largest + 1) <= MaxPicturePixels) ++largest;
      fatal(size + " at scale " + std::to_string(r.scale) + "; its largest scale is " + std::to_string(largest));
    }
  }
  // Called from several threads at once, each for another picture: it
  // only reads what is decoded above.
  const GlyphTable &font = *glyphs;
  const std::string worldName = baseName(worldPath);
  auto encode = [&](std::size_t i, std::vector<std::uint8_t> &png) {
    if (r.map) return encodePng(packed(mapPicture(boards, layout, font)), r.scale, png);
    auto board = std::make_unique<BoardRecord>();
    std::size_t pos = recordStarts[static_cast<std::size_t>(numbers[i])];
    std::string why = decodeBoardBytes(bytes.data(), bytes.size(), pos, *board, nullptr, worldName);
    if (!why.empty()) return why;
    BoardCells cells;
    lookOfBoard(*board, cells);
    return encodePng(boardPicture(cells, font), r.scale, png);
  };
  error = writePngFiles(paths, encode, [&](const std::string &path) { out << path << std::endl; });
  if (!error.empty()) fatal(error);
  return 0;
}
}  // namespace

bool isPictureCommand(const std::string &argument) {
  std::string first = argument.substr(0, argument.find(' '));
  return first == "/PNG" || first == "/MAP";
}

namespace {
// A file size limit makes a write fail like a full disk, with the file's
// name, instead of killing the command half-way with its temporary files
// left behind.  The disposition comes back when the command ends.
struct FileSizeLimitAsError {
  using Handler = void (*)(int);
  Handler before = std::signal(SIGXFSZ, SIG_IGN);
  ~FileSizeLimitAsError() {
    if (before != SIG_ERR) std::signal(SIGXFSZ, before);
  }
};
}  // namespace

int runPictureCommand(const std::string &argument, std::ostream &out, std::ostream &err) {
  FileSizeLimitAsError fileSizeLimit;
  try {
    return run(parseRequest(argument), out);
  } catch (const ProgramExit &e) {
    if (!e.message.empty()) err << e.message << std::endl;
    return e.status;
  }
}
