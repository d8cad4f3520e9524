// The main screen: the board in columns 1 to 60 and the status panel in
// columns 61 to 80.
#pragma once

void drawTile(int x, int y);
void drawCursorMarker();
void redrawAll();
void drawCursorPanel();
void drawClipPanel();
void drawPatternRow();
