// The PC keyboard's typematic repeat, made from a terminal's key events:
// the keys a held key types into the keyboard buffer, and when.
#include <algorithm>

#include "play/play.h"

namespace {

std::uint16_t idOf(const Key &k) { return static_cast<std::uint16_t>(k.length << 8 | k.code); }

bool reportsReleases(const Typematic &t, const Key &k) {
  return std::find(t.releasing.begin(), t.releasing.end(), idOf(k)) != t.releasing.end();
}

void type(std::vector<TimedKey> &out, long long ms, Key k) {
  k.event = KeyEvent::Press;
  out.push_back({ms, k});
}

long long msOf(long long us) { return (us + 999) / 1000; }

}  // namespace

void typematicDue(Typematic &t, long long ms, std::vector<TimedKey> &out) {
  if (!t.holding) return;
  // A terminal that repeats a held key and then stops without a release
  // lost the release (the window lost the focus): the PC stops with it.
  long long until = ms;
  if (t.terminalRepeats) until = std::min(ms, t.lastEventMs + LostReleaseMs);
  while (t.nextRepeatUs <= until * 1000) {
    type(out, msOf(t.nextRepeatUs), t.held);
    t.nextRepeatUs += RepeatIntervalUs;
  }
  if (until < ms) t.holding = false;
}

void typematicEvent(Typematic &t, long long ms, const Key &k, std::vector<TimedKey> &out) {
  if (k.empty()) return;
  typematicDue(t, ms, out);
  const long long us = ms * 1000;
  if (k.event == KeyEvent::Release) {
    if (!reportsReleases(t, k)) t.releasing.push_back(idOf(k));
    if (t.holding && t.held.is(k)) t.holding = false;
    if (t.runOpen && t.runKey.is(k)) t.runOpen = false;
    return;
  }
  if (reportsReleases(t, k)) {
    t.runOpen = false;
    if (k.event == KeyEvent::Repeat) {
      // The repeats are ours; the terminal's only say the key is still
      // down, and with which Shift.
      if (t.holding && t.held.is(k)) {
        t.held.shift = k.shift;
        t.lastEventMs = ms;
        t.terminalRepeats = true;
      }
      return;
    }
    type(out, ms, k);
    t.holding = true;
    t.held = k;
    t.nextRepeatUs = us + RepeatDelayMs * 1000LL;
    t.lastEventMs = ms;
    t.terminalRepeats = false;
    return;
  }

  // A key whose release never comes: the terminal repeats it itself.  A
  // new key stops the PC repeating the one before, as on the PC.
  t.holding = false;
  const bool sameKey = t.runOpen && t.runKey.is(k);
  const bool repeat = k.event == KeyEvent::Repeat ? sameKey || !t.runOpen : sameKey && ms - t.runLastMs < RepeatGapMs;
  if (!repeat) {
    type(out, ms, k);
    // The terminal's first repeat comes after a delay of its own, which
    // looks like another press; the repeats after it tell.
    t.runHeldSinceMs = sameKey && ms - t.runLastMs <= TerminalDelayMs ? t.runPressMs : -1;
    t.runOpen = true;
    t.runKey = k;
    t.runPressMs = ms;
    t.runLastMs = ms;
    t.runDueUs = us + RepeatDelayMs * 1000LL;
    return;
  }
  if (!t.runOpen) {
    // The repeat of a key pressed before play began listening.
    t.runOpen = true;
    t.runHeldSinceMs = -1;
    t.runPressMs = ms;
    t.runDueUs = us;
  }
  if (t.runHeldSinceMs >= 0) {
    // The last press was the terminal's first repeat of a key held since
    // the one before: the PC's repeats count from that one.
    t.runDueUs = std::max(t.runPressMs * 1000 + RepeatIntervalUs,
                          (t.runHeldSinceMs + RepeatDelayMs) * 1000LL + RepeatIntervalUs);
    t.runHeldSinceMs = -1;
  }
  t.runKey = k;
  t.runLastMs = ms;
  if (us < t.runDueUs) return;
  type(out, ms, k);
  // At the PC's rate on average, the repeats falling on the terminal's
  // own; never two at once after a slow stretch.
  t.runDueUs = std::max(t.runDueUs + RepeatIntervalUs, us + RepeatIntervalUs / 2);
}
