// Failed writes told on the screen.
#include "board/board.h"
#include "console/console.h"
#include "session/session.h"
#include "ui/ui.h"

void reportWriteFailure(const std::string &error, const std::string &consequence) {
  setColor(12, 0);
  printLine(error);
  setColor(7, 0);
  if (!consequence.empty()) printLine(consequence);
  waitKey();
  setColor(7, 0);
}

void reportOnClearedScreen(const std::string &error, const std::string &consequence) {
  setColor(7, 0);
  clearScreen();
  reportWriteFailure(error, consequence);
}

// A successful store returns true with nothing printed here; a failed one returns false only after
// a key was pressed, with the error text taken from session.writeError.
bool storeBoardOrReport(const std::string &consequence) {
  if (storeBoard()) return true;
  reportOnClearedScreen(session.writeError, consequence);
  return false;
}
