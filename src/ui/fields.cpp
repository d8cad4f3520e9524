// The two input fields of row 25: a counted-string line and a bounded
// number.
#include <algorithm>
#include <vector>

#include "board/board.h"
#include "console/console.h"
#include "ui/dialog.h"
#include "ui/ui.h"
#include "world/records.h"

namespace {
constexpr int FieldRow = 25;
constexpr int Filler = 250;  // small centred dot marking the free places
constexpr int NumberColumn = 30;

// Rows 1 to 78 of row 25 back to grey on black; 79 and 80 belong to whoever
// drew them.
void clearFieldRow() {
  moveTo(FieldRow, 1);
  setColor(7, 0);
  printText(std::string(78, ' '));
}

enum class LineCommand { Accept, Erase, Clear };

const KeyRow<LineCommand> LineKeys[] = {
    {Enter, LineCommand::Accept, "Take the text"},
    {Backspace, LineCommand::Erase, "Erase the last character"},
    {Esc, LineCommand::Clear, "Empty the field"},
    {ctrl('z'), LineCommand::Clear, "Empty the field"},
};

enum class NumberCommand { Accept, Zero, Less, More, DropDigit };

const KeyRow<NumberCommand> NumberKeys[] = {
    {Enter, NumberCommand::Accept, "Take the number"},
    {key(' '), NumberCommand::Zero, "Set to 0"},
    {ctrl('z'), NumberCommand::Zero, "Set to 0"},
    {Esc, NumberCommand::Zero, "Set to 0"},
    {key('-'), NumberCommand::Less, "One less, unless it is 0"},
    {key('_'), NumberCommand::Less, "One less, unless it is 0"},
    {Down, NumberCommand::Less, "One less, unless it is 0"},
    {key('+'), NumberCommand::More, "One more, up to the maximum"},
    {key('='), NumberCommand::More, "One more, up to the maximum"},
    {Up, NumberCommand::More, "One more, up to the maximum"},
    {Backspace, NumberCommand::DropDigit, "Drop the last digit"},
};

void drawFillers(std::size_t capacity) {
  moveTo(FieldRow, 2);
  setColor(7, 1);
  printText(std::string(capacity, static_cast<char>(Filler)));
  moveTo(FieldRow, 2);
}
}  // namespace

std::vector<KeyTableHelp> fieldKeyTables() {
  const char *why = "the field opens from a dialog whose page names what it asks for, and has no page of its own";
  return {{"text field", {}, keyHelpOf(LineKeys), "", why}, {"number field", {}, keyHelpOf(NumberKeys), "", why}};
}

void editLine(std::uint8_t *field, std::size_t capacity) {
  // The text is typed into a copy that reaches the field at Enter: what a
  // hang-up stores meanwhile is the field as it was before.
  std::vector<std::uint8_t> copy(field, field + capacity + 1);
  std::uint8_t *buffer = copy.data();
  // A length byte read from a file may claim more than the buffer holds;
  // only the characters that are really there are shown and edited.
  std::size_t length = std::min<std::size_t>(buffer[0], std::min<std::size_t>(capacity, 255));
  drawFillers(capacity);
  setColor(15, 1);
  printText(std::string(reinterpret_cast<const char *>(buffer + 1), length));

  for (;;) {
    const Key k = waitKey();
    const KeyRow<LineCommand> *row = findKey(LineKeys, k);
    if (!row) {
      // Any other character is typed in while there is room.
      if (k.length != 1 || k.code < 32 || length >= capacity || length >= 255) continue;
      setColor(15, 1);
      printText(std::string(1, static_cast<char>(k.code)));
      ++length;
      buffer[0] = static_cast<std::uint8_t>(length);
      buffer[length] = k.code;
      continue;
    }
    switch (row->command) {
      case LineCommand::Accept:
        std::copy(copy.begin(), copy.end(), field);
        clearFieldRow();
        return;
      case LineCommand::Erase:
        if (length == 0) break;
        moveTo(FieldRow, static_cast<int>(length) + 1);
        setColor(7, 1);
        printText(std::string(1, static_cast<char>(Filler)));
        moveTo(FieldRow, static_cast<int>(length) + 1);
        --length;
        buffer[0] = static_cast<std::uint8_t>(length);
        break;
      case LineCommand::Clear:
        drawFillers(capacity);
        textToCounted(buffer, capacity, "");
        length = 0;
        break;
    }
  }
}

std::int16_t editNumber(const std::string &prompt, int value, int maximum) {
  std::int16_t v = wrap16(value);
  std::int16_t max = wrap16(maximum);
  moveTo(FieldRow, 1);
  setColor(13, 0);
  printText(" " + prompt);
  while (screen.col < NumberColumn) printText(" ");

  // A value below -9999 takes a sixth place.  What stood there before the
  // field grew is put back once the value is short again, so that no
  // digit of a longer value is left behind.
  constexpr int MaxWidth = 6;
  std::uint8_t underCh[MaxWidth], underAttr[MaxWidth];
  for (int i = 0; i < MaxWidth; ++i) {
    underCh[i] = screen.ch[FieldRow - 1][NumberColumn - 1 + i];
    underAttr[i] = screen.attr[FieldRow - 1][NumberColumn - 1 + i];
  }
  int drawnWidth = 0;
  auto drawValue = [&] {
    std::string text = formatUsing("#####", {v});
    // A 16-bit value takes at most MaxWidth places.
    for (int i = static_cast<int>(text.size()); i >= 0 && i < std::min(drawnWidth, MaxWidth); ++i)
      putCell(FieldRow, NumberColumn + i, underCh[i], underAttr[i]);
    drawnWidth = static_cast<int>(text.size());
    moveTo(FieldRow, NumberColumn);
    setColor(14, 1);
    printText(text);
  };
  drawValue();

  for (;;) {
    Key k = waitKey();
    if (const KeyRow<NumberCommand> *row = findKey(NumberKeys, k)) {
      switch (row->command) {
        case NumberCommand::Accept: clearFieldRow(); return v;
        case NumberCommand::Zero: v = 0; break;
        case NumberCommand::Less:
          if (v != 0) v = wrap16(v - 1);
          break;
        case NumberCommand::More:
          if (v < max) v = wrap16(v + 1);
          break;
        case NumberCommand::DropDigit: v = static_cast<std::int16_t>(v / 10); break;
      }
    } else if (k.length == 1 && k.code >= '0' && k.code <= '9') {
      std::int32_t candidate = std::int32_t{v} * 10 + (k.code - '0');
      if (candidate <= max) v = wrap16(candidate);
    }
    drawValue();
  }
}
