// Held keys in play: the keys the PC's typematic repeat types into the
// game's keyboard buffer, and at which timer tick, from the key events a
// terminal reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play/play.h"

namespace {

struct Event {
  long long ms;
  Key key;
  KeyEvent event = KeyEvent::Press;
};
Event press(long long ms, Key k) { return {ms, k, KeyEvent::Press}; }
Event repeat(long long ms, Key k) { return {ms, k, KeyEvent::Repeat}; }
Event release(long long ms, Key k) { return {ms, k, KeyEvent::Release}; }
// The terminal repeating a key every `every` ms, `count` times from `from`.
std::vector<Event> repeats(long long from, int every, int count, Key k, KeyEvent event) {
  std::vector<Event> out;
  for (int i = 0; i < count; ++i) out.push_back({from + static_cast<long long>(i) * every, k, event});
  return out;
}
std::vector<Event> operator+(std::vector<Event> a, const std::vector<Event> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Key ShiftRight = shift(Right);
const Key Space = key(' ');

std::string nameOf(const Key &k) {
  std::string s = k.shift ? "s-" : "";
  if (k.is(Right)) return s + "right";
  if (k.is(Up)) return s + "up";
  if (k.is(Space)) return s + "space";
  return s + "?";
}

// As play runs it: at each tick of 55 ms the events up to its time, then
// the repeats due by then; every key typed meanwhile is typed at the tick.
std::string typedByTick(const std::vector<Event> &events, long long untilMs) {
  Typematic t;
  std::vector<TimedKey> out;
  std::string typed;
  std::size_t next = 0;
  for (long long tick = 0; tick * 55 <= untilMs; ++tick) {
    for (; next < events.size() && events[next].ms <= tick * 55; ++next) {
      Key k = events[next].key;
      k.event = events[next].event;
      typematicEvent(t, events[next].ms, k, out);
    }
    typematicDue(t, tick * 55, out);
    for (const TimedKey &k : out) {
      EXPECT_EQ(k.key.event, KeyEvent::Press);
      typed += (typed.empty() ? "" : " ") + std::to_string(tick) + ":" + nameOf(k.key);
    }
    out.clear();
  }
  return typed;
}

struct Case {
  const char *what;
  std::vector<Event> events;
  std::string typed;  // tick:key, in order
};

}  // namespace

// The PC: the key at once, again after 500 ms, then 10.9 times a second
// (every 91.74 ms) while it is held.  A tick is 55 ms: a key typed at t ms
// is read at the first tick at or after t.
TEST(Typematic, HeldKeysAsThePcTypesThem) {
  const Case cases[] = {
      {"a tap types the key once", {press(0, Right)}, "0:right"},
      {"two quick taps are two keys", {press(0, Right), press(150, Right)}, "0:right 3:right"},
      {"a terminal repeating after 500 ms at 30 a second: let through at the PC's rate",
       std::vector<Event>{press(0, Right)} + repeats(500, 33, 31, Right, KeyEvent::Press),
       "0:right 10:right 11:right 13:right 15:right 17:right 18:right 20:right 22:right 23:right 25:right "
       "26:right"},
      {"a terminal repeating after 250 ms: the PC's delay holds back the repeats after its first",
       std::vector<Event>{press(0, Right)} + repeats(250, 40, 19, Right, KeyEvent::Press),
       "0:right 5:right 12:right 13:right 15:right 17:right 18:right"},
      {"repeats reported without releases count from the press",
       std::vector<Event>{press(0, Space)} + repeats(500, 33, 7, Space, KeyEvent::Repeat),
       "0:space 10:space 11:space 13:space"},
      {"with releases the repeats are made here, from the press to the release",
       std::vector<Event>{press(0, Right), release(80, Right), press(1000, Right)} +
           repeats(1500, 33, 15, Right, KeyEvent::Repeat) + std::vector<Event>{release(2000, Right)},
       "0:right 19:right 28:right 29:right 31:right 33:right 34:right 36:right"},
      {"a second key pressed ends the first one's repeat and is not repeated past its release",
       {press(0, Right), release(50, Right), press(100, Up), release(150, Up), press(1000, Right), press(1700, Up),
        release(1900, Up), release(2500, Right)},
       "0:right 2:up 19:right 28:right 29:right 31:right 31:up"},
      {"a release lost after the terminal's repeats stopped ends the repeat 600 ms after them",
       std::vector<Event>{press(0, Right), release(50, Right), press(1000, Right)} +
           repeats(1500, 33, 4, Right, KeyEvent::Repeat),
       "0:right 19:right 28:right 29:right 31:right 33:right 34:right 36:right 38:right 39:right"},
      {"Shift let go while an arrow is held: the repeats go on without it",
       {press(0, ShiftRight), release(50, ShiftRight), press(1000, ShiftRight), repeat(1500, ShiftRight),
        repeat(1533, Right), repeat(1566, Right), release(1700, Right)},
       "0:s-right 19:s-right 28:s-right 29:right 31:right"},
  };
  for (const Case &c : cases) EXPECT_EQ(typedByTick(c.events, 3000), c.typed) << c.what;
}
