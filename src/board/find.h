// Finding a text across the whole world: every program, board name and
// board message of the session's boards, as their files hold them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct WorldHit {
  enum Where { BoardName, BoardMessage, Program };
  Where where = BoardName;
  int board = 0;
  int stat = -1;          // Program: the stat that owns it (stats bound to it share it)
  int line = 0;           // Program: its line, from 1
  std::string text;       // the line without its carriage return, the name or the message
  std::size_t at = 0;     // where in text the first match starts
};

struct WorldFind {
  std::vector<std::string> boardNames;  // of every board, by number
  std::vector<WorldHit> hits;
};

// Every place of boards 0 to the last that holds `text`, ASCII letters
// matched in either case, in board order: a board's name, its message,
// then its programs by stat and each program by line; a line is one hit
// however often it holds the text.  Each program is searched once, under
// the stat that owns it: stats bound to it add nothing.  Boards are read
// from their board files, so the caller stores the board in memory first.
// An empty text finds nothing.  A damaged board file ends the program as
// loading it would; a program file that is missing or not this session's
// is no program.
WorldFind findInWorld(const std::string &text);
