// The macro commands that run the editor's operations: cursor moves,
// marks, plotting and stats, the marked cells and the block clipboard,
// the pattern slots, the pickers, and loading and storing the board.
#include <algorithm>

#include "board/board.h"
#include "board/region.h"
#include "data/elements.h"
#include "macro/macro.h"
#include "session/session.h"
#include "ui/ui.h"

namespace {

std::int16_t &count() { return editor.count; }
std::int16_t &aux() { return editor.aux; }

// Marks one cell; a cell off the board has no mark to set.
void setMark(int x, int y, std::int16_t mark) {
  if (onBoard(x, y)) board.markAt(x, y) = mark;
}

// paintMarked takes -1 for "unchanged"; counts outside a colour or a kind
// paint nothing.
bool isColourOrUnchanged(int c) { return c >= -1 && c <= 255; }
bool isKindOrUnchanged(int k) { return k >= -1 && k < ElementKinds; }

const MacroCommand EditCommands[] = {
    {'j', [](MacroRun &) {
       board.cursorX = editor.anchorX;
       board.cursorY = editor.anchorY;
       moveCursor(0, 0);
     }},
    {'N', [](MacroRun &) { count() = static_cast<std::int16_t>(nextMarkedCell()); }},

    {'u', [](MacroRun &) {
       for (auto &row : board.mark) std::fill(std::begin(row), std::end(row), std::int16_t{0});
     }},
    {'i', [](MacroRun &) { invertMarks(); }},
    {'m', [](MacroRun &) { setBlockMarks(count(), aux()); }},
    {'M', [](MacroRun &) { markLikeTiles(count() != 0); }},
    {'f', [](MacroRun &) { floodMark(count() != 0); }},

    {'P', [](MacroRun &) { plotClip(board.cursorX, board.cursorY); }},
    {'p', [](MacroRun &) { plotClip(editor.anchorX, editor.anchorY); }},
    {'E', [](MacroRun &) { count() = static_cast<std::int16_t>(createStat(board.cursorX, board.cursorY)); }},
    {'e', [](MacroRun &) { count() = static_cast<std::int16_t>(createStat(editor.anchorX, editor.anchorY)); }},
    {'d', [](MacroRun &) { deleteStat(count()); }},
    {'l', [](MacroRun &) { renumberStat(count(), aux()); }},
    {'@', [](MacroRun &) { if (macroRunHasSession()) copyProgram(count(), aux()); }},
    {'W', [](MacroRun &run) {
       if (macroRunHasSession()) appendClipProgram(run.text + '\r');
       run.text.clear();
     }},

    {'o', [](MacroRun &) { shiftMarked(editor.anchorX, editor.anchorY); }},
    // The count switches the left-right mirror and the aux value the
    // top-bottom one, so either direction can be chosen for any block.
    {'F', [](MacroRun &) { mirrorBlock(count() != 0, aux() != 0); }},

    // The edits dropped may have moved or removed program files.
    {'<', [](MacroRun &) {
       if (!macroRunHasSession()) return;
       loadBoard();
       settleProgramClaims();
     }},
    // A board that cannot be stored ends the run before a load could
    // replace it in memory.
    {'>', [](MacroRun &run) {
       if (macroRunHasSession() && !storeBoardOrReport("The macro ends; the board stays in memory."))
         run.flow = MacroRun::EndRun;
     }},
    {'b', [](MacroRun &) { if (macroRunHasSession()) count() = static_cast<std::int16_t>(pickBoard(count(), 0)); }},
    {'B', [](MacroRun &) { if (macroRunHasSession()) count() = static_cast<std::int16_t>(pickBoard(count(), 1)); }},
    {'v', [](MacroRun &) { count() = static_cast<std::int16_t>(pickCharacter(count())); }},
    {'V', [](MacroRun &) { count() = static_cast<std::int16_t>(pickColor(count())); }},
};

const MacroCommand EditCaretCommands[] = {
    {'h', [](MacroRun &) { moveCursor(-1, 0); }},
    {'l', [](MacroRun &) { moveCursor(1, 0); }},
    {'k', [](MacroRun &) { moveCursor(0, -1); }},
    {'j', [](MacroRun &) { moveCursor(0, 1); }},
    {';', [](MacroRun &) { moveCursor(0, 0); }},
    {'c', [](MacroRun &) { findColourPassage(); }},
    {'p', [](MacroRun &) { findPassage(count()); }},

    {'<', [](MacroRun &) { setMark(board.cursorX, board.cursorY, 0); }},
    {'>', [](MacroRun &) { setMark(board.cursorX, board.cursorY, -1); }},
    {'[', [](MacroRun &) { setMark(editor.anchorX, editor.anchorY, 0); }},
    {']', [](MacroRun &) { setMark(editor.anchorX, editor.anchorY, -1); }},

    {'=', [](MacroRun &) { placePassage(); }},

    {'0', [](MacroRun &) { paintMarked(0, 0); }},
    {'C', [](MacroRun &) { if (isColourOrUnchanged(count())) paintMarked(count(), -1); }},
    {'K', [](MacroRun &) { if (isKindOrUnchanged(count())) paintMarked(-1, count()); }},
    {'M', [](MacroRun &) { if (isKindOrUnchanged(count())) paintMarked(tool.currentColour, count()); }},
    {'D', [](MacroRun &) { deleteMarkedStats(); }},
    {'F', [](MacroRun &) { floorMarked(); }},
    {'P', [](MacroRun &) { plotMarked(); }},
    {'S', [](MacroRun &) { shuffleMarked(); }},
    {'W', [](MacroRun &) { if (macroRunHasSession()) writeBlockClipboard(); }},
    {'w', [](MacroRun &) { pasteBlockClipboard(); }},

    {'b', [](MacroRun &) { rotatePatterns(); }},
};

}  // namespace

std::span<const MacroCommand> editCommands() { return EditCommands; }
std::span<const MacroCommand> editCaretCommands() { return EditCaretCommands; }
