// Operations on regions of the current board (the block and the marked
// cells), passage searches and the two clipboard files.
#pragma once

#include <string>

// The block: from the anchor to the cursor, held inside the board whatever
// the anchor says.
struct BlockRect {
  int x1, x2, y1, y2;
};
BlockRect currentBlock();

// Marking.  Each shows the cells it marks (showCell).
void markLikeTiles(bool ignoreColour);
void floodMark(bool matchColour);
// mark = (mark AND keep) XOR flip over the block: (-1, 0) redraws only,
// (-1, -1) inverts, (0, -1) marks all, (0, 0) clears.
void setBlockMarks(int keep, int flip);
// Moves the cursor to the next marked cell in reading order: -1 when found
// before the end of the board, 0 after wrapping or when nothing is marked
// (the cursor then stands at (1, 1)).
int nextMarkedCell();

// Changes to the marked cells.  The caller redraws, except plotMarked,
// which shows each cell through plotClip.
void paintMarked(int colour, int kind);  // -1 leaves that part alone
void deleteMarkedStats();
void plotMarked();
void floorMarked();
void scatterPatterns();
void shuffleMarked();
void shiftMarked(int dx, int dy);
void mirrorBlock(bool horizontal, bool vertical);

// Passages.  direction > 0 searches forward in reading order, < 0 back.
void findPassage(int direction);
void findColourPassage();
void placePassage();  // to the board named by editor.aux

// Clipboard files.
// The two writers replace their file only when it is written whole; on a
// failure they say so (showWriteFailure; the caller redraws) and return
// false with the file and the clip as they were.
bool writeBlockClipboard();
void pasteBlockClipboard();
bool appendClipProgram(const std::string &text);
