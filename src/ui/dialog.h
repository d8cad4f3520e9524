// Pieces the full-screen dialogs share: the title row and the rule below it.
#pragma once

// Row 1: "TOLVEK        World: " and the world file name, in grey on black;
// with withBoard, blanks up to column 39 and "Board: " and the board number
// from column 40, or from one blank after a name too long for that.
void drawTitleRow(bool withBoard);
// The 80 horizontal-line characters of row 2 (or another row), in yellow.
void drawRule(int row = 2);
