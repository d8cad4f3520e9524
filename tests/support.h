// The test fixtures, in one place.  A test file includes this header:
//   support/bytes.h    files as bytes, where the shared worlds are
//   support/records.h  world, board and program files built byte by byte,
//                      and a reference decoder to compare against
//   support/fixture.h  TempDirTest: a fresh directory and editor state per
//                      test, key scripts from normal mode, how a call ends
//   support/keycase.h  key-script tables: KeyCase rows and their runner
//   support/dialogs.h  UiTest: the dialogs on a key script, their scenes,
//                      and the screen read back
#pragma once

#include "support/bytes.h"
#include "support/dialogs.h"
#include "support/fixture.h"
#include "support/keycase.h"
#include "support/records.h"
