// Pieces the full-screen dialogs share: the title row and the rule below it.
#pragma once

#include <vector>

#include "console/keys.h"

// Row 1: "TOLVEK        World: " and the world file name, in grey on black;
// with withBoard, blanks up to column 39 and "Board: " and the board number
// from column 40, or from one blank after a name too long for that.
void drawTitleRow(bool withBoard);
// The 80 horizontal-line characters of row 2 (or another row), in yellow.
void drawRule(int row = 2);

// Each dialog's key tables as the help pages see them; dialogKeyTables
// (ui.h) collects them.
KeyTableHelp boardInfoKeyTable();
KeyTableHelp worldInfoKeyTable();
KeyTableHelp statEditorKeyTable();
KeyTableHelp inspectorKeyTable();
KeyTableHelp statListKeyTable();
KeyTableHelp boardListKeyTable();
KeyTableHelp findListKeyTable();
KeyTableHelp programEditorKeyTable();
KeyTableHelp pickerKeyTable();
KeyTableHelp helpKeyTable();
std::vector<KeyTableHelp> fieldKeyTables();
