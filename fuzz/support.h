// What the fuzz targets share: a scratch folder of their own, a console
// that answers every dialog without a user, and a fresh session on a small
// world made by the editor itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "console/console.h"

namespace fuzz {

// Thrown by the console once an input has read more keys than any
// sensible run needs; the target then goes on with the next input.
struct KeysUsedUp {};

// Dialogs get keys from a fixed cycle (moves, Enter, Esc, now and then
// Ctrl-C); the break check of a macro run finds Esc after a few looks, so
// that a macro that never ends still ends.
class Console : public ConsoleBackend {
 public:
  Key poll() override;
  Key wait() override;
  Key pollTyped() override;
  void reset();  // before each input
  // Keys given to dialogs before the cycle, for a target that must type
  // something in particular (a file name).
  void script(const std::string &keys);

 private:
  std::deque<Key> script_;
  long waits_ = 0;
  long looks_ = 0;
};
Console &console();

// Once per process: a private folder under /tmp to work in, the element
// table loaded and the fuzz console in place.
void setUp();
// Before each input: editor state reset, keys reset, a new session on a
// world of two boards (an object with a program, one bound to it, a
// passage) split into TOLVEK.DIR, as start-up builds it.
void freshSession();

void writeFile(const std::string &path, const std::uint8_t *data, std::size_t size);
void writeFile(const std::string &path, const std::string &text);

}  // namespace fuzz
