// The main screen: the board in columns 1 to 60 and the status panel in
// columns 61 to 80.
#pragma once

#include <string>

struct BoardRecord;

// What the board view shows on a board cell: a character and an attribute.
struct CellLook {
  int ch, attr;
};
// The look of cell (x, y) of a board, which must be on the board; the
// stat view switch picks the diagnostic colouring, and a marked cell shows
// as marked.  drawTile shows it for the current board; pictures use it on
// boards read from a file.
CellLook cellLook(const BoardRecord &b, int x, int y, bool statView, bool marked = false);

void drawTile(int x, int y);
// The block's cells in the highlight colour, their characters kept.
void highlightBlock();
void drawCursorMarker();
void redrawAll();
void drawCursorPanel();
void drawClipPanel();
void drawPatternRow();
// Row 23: "PEN" while the pen is on, blanks otherwise.
void drawPenRow();
// The stat count of panel row 4, which drawClipPanel draws too.  The
// refresh draws it only when the screen shows another count: the mode
// loops call it before each key, so no command that changes the stat
// count leaves the panel stale.
void drawStatCount();
void refreshStatCount();

// What a command did when its effect cannot be seen (a save, a board
// stored or exported), in one line of words.  It stands in the panel's
// free rows (15 to 23, columns 62 to 80, wrapped at words) until the next
// key; redrawAll draws it again meanwhile.  The mode loops dismiss it when
// a key comes.
void showFeedback(const std::string &text);
void dismissFeedback();
const std::string &feedbackText();
