// The picture commands: /PNG draws boards of a world and /MAP the map of
// the whole world, each as a PNG file, without a terminal or a session.
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "app/app.h"
#include "board/board.h"
#include "data/elements.h"
#include "picture/picture.h"
#include "session/files.h"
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

std::vector<std::uint8_t> readWorld(const std::string &path) {
  std::vector<std::uint8_t> bytes;
  BinaryFile in;
  if (!in.open(path, BinaryFile::Read)) fatal("File not found");
  long size = in.size();
  bytes.resize(static_cast<std::size_t>(size > 0 ? size : 0));
  bytes.resize(in.readSome(bytes.data(), bytes.size()));
  return bytes;
}

int run(const PictureRequest &r, std::ostream &out) {
  loadElementTable();
  const std::string worldPath = resolvePath(r.name + ".ZZT");
  if (!fileExists(worldPath)) fatal("File not found");
  const std::vector<std::uint8_t> bytes = readWorld(worldPath);

  // Every board is decoded before anything is drawn or written, so a
  // damaged world leaves no pictures behind.
  std::vector<BoardCells> cells;
  std::vector<MapBoard> boards;
  std::vector<int> numbers;
  int startBoard = 0, lastBoard = 0;
  std::string error = decodeWorldBytes(bytes, baseName(worldPath), [&](const WorldHeader &h, BoardState &b, const ProgramTexts &) {
    startBoard = h.i16(WorldHeader::StartBoard);
    lastBoard = h.i16(WorldHeader::LastBoard);
    if (r.map) {
      boards.emplace_back();
      mapBoardOf(b, boards.back());
    } else if (r.board < 0 || r.board == b.number) {
      cells.emplace_back();
      lookOfBoard(b, cells.back());
      numbers.push_back(b.number);
    }
  });
  if (!error.empty()) fatal(error);
  if (!r.map && r.board > lastBoard)
    fatal("No board " + std::to_string(r.board) + " in " + baseName(worldPath) + ": its boards are 0 to " + std::to_string(lastBoard));

  auto glyphs = std::make_unique<GlyphTable>();
  error = loadGlyphs(*glyphs);
  if (!error.empty()) fatal(error);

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
      int largest = 1;
      while (pixels * (largest + 1) * (largest + 1) <= MaxPicturePixels) ++largest;
      fatal("The map would be " + std::to_string(layout.width * r.scale) + " x " + std::to_string(layout.height * r.scale) +
            " pixels at scale " + std::to_string(r.scale) + "; its largest scale is " + std::to_string(largest));
    }
  }
  // Called from several threads at once, each for another picture: it
  // only reads what is decoded above.
  const GlyphTable &font = *glyphs;
  auto encode = [&](std::size_t i, std::vector<std::uint8_t> &png) {
    return encodePng(r.map ? packed(mapPicture(boards, layout, font)) : boardPicture(cells[i], font), r.scale, png);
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

int runPictureCommand(const std::string &argument, std::ostream &out) {
  try {
    return run(parseRequest(argument), out);
  } catch (const ProgramExit &e) {
    if (!e.message.empty()) out << e.message << std::endl;
    return e.status;
  }
}
