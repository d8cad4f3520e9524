// What every dialog does alike: keys it does not handle leave the screen
// as it is, the keys it handles redraw it, and its help keys show their
// topics of the help file and come back to the dialog.
#include "support.h"

namespace {

// The dialogs in the scenes they are tried in: each sets the scene up on
// the fixture and returns the call that opens its dialog.
using Opener = std::function<void()>;
using Dialog = Opener (*)(UiTest &);

Opener boardInformation(UiTest &t) {
  t.boardInfoScene();
  return editBoardInfo;
}
Opener worldInformation(UiTest &t) {
  t.worldInfoScene();
  return editWorldInfo;
}
// The scene hands back the index of the lion's stat. The returned call keeps a copy of it, because
// it runs after this function has returned.
Opener statEditor(UiTest &t) {
  const int lion = t.statEditorScene();
  return [lion] { editStat(lion); };
}
Opener tileInspector(UiTest &) {
  UiTest::inspectorScene();
  return inspectTile;
}
Opener boardListOfThree(UiTest &t) {
  t.makeSession({"A", "B", "C"});
  return [] { pickBoard(0, 0); };
}
Opener boardList(UiTest &t) {
  t.makeSession({"Title", "Cave"});
  return [] { pickBoard(0, 0); };
}
// The page behind the help is checked on row 2, where Cave stands, so this opener passes 1 where
// the other list openers pass 0.
Opener boardListFromBoard1(UiTest &t) {
  t.makeSession({"Title", "Cave"});
  return [] { pickBoard(1, 0); };
}
// The program text is written before the editor opens. Its two letters are what the last help case
// looks for on row 2 once the page is closed.
Opener programEditor(UiTest &t) {
  const int stat = t.programEditorScene();
  UiTest::writeProgram(stat, "ab\r");
  return [stat] { editProgram(stat); };
}

// A cell the dialog's redraw writes.
struct CellOf {
  // A plain function pointer, so an entry cannot capture the fixture. The fixture is passed in
  // when the case starts.
  Dialog dialog;
  int row, col;
};

enum Drawn { LeftAlone, Redrawn };
// Without this a failing case would print the enum as a bare number.
std::ostream &operator<<(std::ostream &out, Drawn d) { return out << (d == Redrawn ? "redrawn" : "left alone"); }

// A help file and the dialog it is asked from.
struct HelpFor {
  Dialog dialog;
  const char *file;
};

// A text on the screen: row, first and last column, the text with
// trailing blanks cut.
struct Shown {
  int row, from, to;
  std::string text;
  // The test fills row and columns of the actual value from the expected one, so in practice a
  // mismatch is always in the text.
  bool operator==(const Shown &) const = default;
};
// PrintToString puts the text in quotes, which makes leading blanks visible in a failure.
std::ostream &operator<<(std::ostream &out, const Shown &s) {
  return out << "row " << s.row << ", columns " << s.from << " to " << s.to << ": " << ::testing::PrintToString(s.text);
}

class DialogTest : public UiTest {};

}  // namespace

// A sentinel put on the dialog's cell after its first drawing shows
// whether the keys drew it again.
TEST_F(DialogTest, OnlyTheKeysADialogHandlesRedrawIt) {
  // Row 20 lies below the last row these four forms fill, so a changed sentinel means that the
  // dialog drew its whole screen again, not just one field.
  const CellOf boardInformationCell{boardInformation, 20, 5};
  const CellOf worldInformationCell{worldInformation, 20, 5};
  const CellOf statEditorCell{statEditor, 20, 5};
  const CellOf tileInspectorCell{tileInspector, 20, 5};
  // The name starts in column 8, so with the one-letter name A column 10 is a blank after it,
  // which a redraw of the list writes as well.
  const CellOf boardListCell{boardListOfThree, 1, 10};
  // Each dialog has a case that must leave the sentinel and one that must overwrite it. The second
  // kind proves that the chosen cell can notice a redraw at all.
  const KeyCase<CellOf, Drawn> cases[] = {
      {"board information: keys it does not handle", boardInformationCell, "qQ1<up><f9>", LeftAlone},
      {"board information: d toggles the dark flag", boardInformationCell, "d", Redrawn},
      {"world information: keys it does not handle", worldInformationCell, "8x<a-q><a-=><up>", LeftAlone},
      {"world information: 1 toggles key 1", worldInformationCell, "1", Redrawn},
      {"stat editor: keys it does not handle", statEditorCell, "KHq4<f1><c-a>", LeftAlone},
      {"stat editor: i makes the stat idle", statEditorCell, "i", Redrawn},
      {"tile inspector: keys it does not handle", tileInspectorCell, "q8<f1>E", LeftAlone},
      {"tile inspector: h moves the cursor", tileInspectorCell, "h", Redrawn},
      {"board list: keys it does not handle", boardListCell, "q<f1>x<a-q>", LeftAlone},
      {"board list: j selects the next board", boardListCell, "j", Redrawn},
      {"board list: a key that changes nothing still redraws", boardListCell, "k", Redrawn},
  };
  // These two carry state between the callbacks: the first sets open, the second runs it and sets
  // drawn, the third reports drawn.
  Opener open;
  Drawn drawn = LeftAlone;
  runKeyCases(
      cases,
      [&](const CellOf &cell) {
        // The reset comes before the scene, so that no case starts from the board or screen of the
        // one before.
        freshStart();
        open = cell.dialog(*this);
      },
      [&](const auto &c) { drawn = redraws(c.keys, open, c.given.row, c.given.col) ? Redrawn : LeftAlone; },
      [&](const auto &) { return drawn; });
}

TEST_F(DialogTest, HelpKeysShowTheirTopicsAndComeBack) {
  const HelpFor boardInformationHelp{boardInformation, "~6\n a Board name\n~\n"};
  const HelpFor worldInformationHelp{worldInformation, "~9\n b Start board\n~\n"};
  // Three topics in one file, so F9, F10 and F8 must each pick their own and not simply show the
  // first.
  const HelpFor statEditorHelp{statEditor, "~4\n A-A Ammo\n~\n~7\n k Step\n~\n~14\n P1 Char\n~\n"};
  const HelpFor tileInspectorHelp{tileInspector, "~4\n A-A Ammo\n~\n~8\n e Leave\n~\n"};
  const HelpFor boardListHelp{boardList, "~10\n x Board list help\n~\n"};
  const HelpFor boardListFromBoard1Help{boardListFromBoard1, "~10\n x Board list help\n~\n"};
  // Topic 4 stands before topic 5 and runs straight into it. F10 must therefore skip to the right
  // heading and not show K4.
  const HelpFor programEditorHelp{programEditor, "~4\n K4 four\n~5\n K5 five\n~\n"};
  // The page puts a line's text in column 7 whatever the length of its key: one blank, the key,
  // then padding. So "a" gets four blanks after it and "A-A" gets two.
  const KeyCase<HelpFor, Shown> cases[] = {
      {"board information: F10 shows topic 6", boardInformationHelp, "<f10>", {1, 1, 80, " a    Board name"}},
      {"board information: a key after the page comes back", boardInformationHelp, "<f10><space>", {4, 1, 80, "Name: Lake"}},
      {"world information: F10 shows topic 9", worldInformationHelp, "<f10>", {1, 1, 80, " b    Start board"}},
      {"stat editor: F9 shows the placement keys, topic 4", statEditorHelp, "<f9>", {1, 1, 80, " A-A  Ammo"}},
      {"stat editor: F10 shows topic 7", statEditorHelp, "<f10>", {1, 1, 80, " k    Step"}},
      {"stat editor: F8 shows topic 14", statEditorHelp, "<f8>", {1, 1, 80, " P1   Char"}},
      {"stat editor: a key after the page comes back", statEditorHelp, "<f8><esc>", {4, 1, 80, "Kind:   Lion"}},
      {"tile inspector: F9 shows the placement keys, topic 4", tileInspectorHelp, "<f9>", {1, 1, 80, " A-A  Ammo"}},
      {"tile inspector: F10 shows topic 8", tileInspectorHelp, "<f10>", {1, 1, 80, " e    Leave"}},
      {"tile inspector: a key after the page comes back", tileInspectorHelp, "<f10><enter>", {5, 1, 80, "Stat:   NIL"}},
      {"board list: F10 shows topic 10", boardListHelp, "<f10>", {1, 1, 80, " x    Board list help"}},
      {"board list: a key after the page redraws the list", boardListFromBoard1Help, "<f10><esc>", {2, 1, 77, "   1   Cave"}},
      {"program editor: F10 shows topic 5", programEditorHelp, "<f10>", {1, 1, 80, " K5   five"}},
      {"program editor: a key after the page comes back to the title", programEditorHelp, "<f10><esc>", {1, 1, 6, "TOLVEK"}},
      {"program editor: and to the text", programEditorHelp, "<f10><esc>", {2, 2, 3, "ab"}},
  };
  Opener open;
  runKeyCases(
      cases,
      [&](const HelpFor &h) {
        freshStart();
        // This only prepares the call. The dialog opens in the next callback, when the help file
        // has been written.
        open = h.dialog(*this);
        writeText("TOLVEK.HLP", h.file);
      },
      [&](const auto &c) { runUntilKeysEnd(c.keys, open); },
      [](const auto &c) {
        // The screen is read at the place the case names, so one reader serves both full rows and
        // short pieces such as columns 2 to 3.
        const Shown &want = c.expected;
        return Shown{want.row, want.from, want.to, trimmed(row(want.row, want.from, want.to))};
      });
}
