// The main screen: the board in columns 1 to 60 and the status panel in
// columns 61 to 80.
#pragma once

void drawTile(int x, int y);
void drawCursorMarker();
void redrawAll();
void drawCursorPanel();
void drawClipPanel();
void drawPatternRow();
// The stat count of panel row 4, which drawClipPanel draws too.  The
// refresh draws it only when the screen shows another count: the mode
// loops call it before each key, so no command that changes the stat
// count leaves the panel stale.
void drawStatCount();
void refreshStatCount();
