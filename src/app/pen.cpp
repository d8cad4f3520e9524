// The pen: while it is on, normal mode's cursor moves plot the clip on the
// cell the cursor arrives at, and everything from pen on to pen off is
// undone as one step.
#include "app/app.h"
#include "board/board.h"
#include "board/history.h"
#include "view/view.h"

namespace {
// As `p` does.
void plotAtCursor() {
  plotClip(board.cursorX, board.cursorY);
  drawClipPanel();
  drawCursorPanel();
}
}  // namespace

void togglePen() {
  if (editor.pen) {
    penOff();
    return;
  }
  editor.pen = true;
  // Each key of the stroke is a step of its own in the history, kept as
  // soon as it ends; the group makes undo take them together.
  beginStepGroup();
  drawPenRow();
  // The stroke starts where the cursor stands, so that a wall walked from
  // here has its first cell too.
  plotAtCursor();
}

void penOff() {
  if (!editor.pen) return;
  editor.pen = false;
  drawPenRow();
  // What the key that ends the stroke did so far belongs to it; whatever it
  // does next is a step of its own.
  endStep();
  endStepGroup();
  beginStep();
}

void penFollowsCursor(int fromX, int fromY) {
  if (editor.pen && (board.cursorX != fromX || board.cursorY != fromY)) plotAtCursor();
}
