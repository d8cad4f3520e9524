// Key-script tables.  A row says what it shows, the state it starts from,
// the keys and what must hold after them; runKeyCases runs the rows and
// reports a row that fails with its keys, the expected and the actual
// value.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "board/board.h"
#include "fixture.h"

template <class Given, class Expect>
struct KeyCase {
  std::string what;
  Given given;
  std::string keys;
  Expect expected;
};

// The given of rows that start from the state the rows before left.
struct AsLeft {};

// The given of rows that start from a cursor position.
struct CursorAt {
  int x, y;
};

// Runs the rows in order: setUp(row.given) prepares the state, run(row)
// types row.keys into whatever takes them, and actual(row) reads back the
// value compared with row.expected.  Checks made inside the three calls
// are reported with the row and its keys.
template <class Rows, class SetUp, class Run, class Actual>
void runKeyCases(const Rows &rows, SetUp &&setUp, Run &&run, Actual &&actual) {
  for (const auto &row : rows) {
    SCOPED_TRACE(::testing::Message() << "row \"" << row.what << "\", keys " << row.keys);
    setUp(row.given);
    run(row);
    const auto got = actual(row);
    if (!(got == row.expected))
      ADD_FAILURE() << row.what << "\n    keys: " << row.keys << "\nexpected: " << ::testing::PrintToString(row.expected)
                    << "\n  actual: " << ::testing::PrintToString(got);
  }
}

// The editor's values after a key script, as far as a row names them: the
// fields a row leaves unset are neither compared nor printed.
struct EditorValues {
  std::optional<int> x = {}, y = {};  // the cursor
  std::optional<int> count = {}, aux = {}, mode = {}, board = {};
  std::optional<int> colour = {};  // the current colour
  std::optional<int> marked = {};  // how many cells are marked
  bool operator==(const EditorValues &) const = default;

  // The values now of the fields `like` names.
  static EditorValues now(const EditorValues &like) {
    EditorValues v;
    auto take = [](const std::optional<int> &wanted, std::optional<int> &field, int value) {
      if (wanted) field = value;
    };
    take(like.x, v.x, ::board.cursorX);
    take(like.y, v.y, ::board.cursorY);
    take(like.count, v.count, editor.count);
    take(like.aux, v.aux, editor.aux);
    take(like.mode, v.mode, editor.mode);
    take(like.board, v.board, ::board.number);
    take(like.colour, v.colour, tool.currentColour);
    take(like.marked, v.marked, TempDirTest::markedCount());
    return v;
  }
};

// The actual() of rows that expect EditorValues.
inline const auto editorValuesNow = [](const auto &row) { return EditorValues::now(row.expected); };

inline std::ostream &operator<<(std::ostream &out, const EditorValues &v) {
  const char *sep = "";
  auto field = [&](const char *name, const std::optional<int> &f) {
    if (f) {
      out << sep << name << " " << *f;
      sep = ", ";
    }
  };
  if (v.x && v.y) {
    out << "cursor (" << *v.x << ", " << *v.y << ")";
    sep = ", ";
  } else {
    field("x", v.x);
    field("y", v.y);
  }
  field("count", v.count);
  field("aux", v.aux);
  field("mode", v.mode);
  field("board", v.board);
  field("colour", v.colour);
  field("cells marked", v.marked);
  return out;
}

// A cell's values after a key script, as far as a row names them.
struct CellValues {
  int x = 0, y = 0;
  std::optional<int> kind = {}, colour = {}, stat = {}, mark = {};
  bool operator==(const CellValues &) const = default;

  // The values now of the fields `like` names, at its cell; a cell off
  // the board has none.
  static CellValues now(const CellValues &like) {
    CellValues v{like.x, like.y};
    if (!onBoard(like.x, like.y)) return v;
    if (like.kind) v.kind = ::board.kindAt(like.x, like.y);
    if (like.colour) v.colour = ::board.colourAt(like.x, like.y);
    if (like.stat) v.stat = ::board.statIndexAt(like.x, like.y);
    if (like.mark) v.mark = ::board.markAt(like.x, like.y);
    return v;
  }
};

inline std::ostream &operator<<(std::ostream &out, const CellValues &v) {
  out << "(" << v.x << ", " << v.y << "):";
  if (v.kind) out << " kind " << *v.kind;
  if (v.colour) out << " colour " << *v.colour;
  if (v.stat) out << " stat " << *v.stat;
  if (v.mark) out << " mark " << *v.mark;
  return out;
}

// An outcome that is a condition on the state rather than a value, with
// the words a failure prints.  A row expects it met; actual() returns
// `c.now()`.
struct Condition {
  const char *text;
  std::function<bool()> holds;
  bool met = true;
  Condition now() const { return {text, holds, holds()}; }
  bool operator==(const Condition &o) const { return std::string(text) == o.text && met == o.met; }
};

inline std::ostream &operator<<(std::ostream &out, const Condition &c) {
  return out << (c.met ? "" : "not so: ") << c.text;
}
