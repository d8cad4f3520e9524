// The object-language interpreter: an object's or a scroll's program run
// from its position, instruction by instruction, and labels sent, zapped
// and restored across the stats of the board.
//
// The running stat is known only by its slot.  Everything "it" reads or
// writes (position, program, cell, step, character, lock, cycle) goes to
// whatever stat stands in that slot at that moment: when a stat at or
// below it is removed during the run, the next stat slides in and the run
// goes on with that stat's program, as the game's does.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/game.h"

namespace {

constexpr int CommandLimit = 32;     // a run ends once more commands than this have run
constexpr std::size_t TextWidth = 50;       // characters of a text line, and of a window's title
constexpr std::size_t WindowLines = 1024;   // lines a text window holds
constexpr int MessageDuration = 200;

// The program a stat holds, as the reader reads it.
oop::Program programOf(const GameStat &s) {
  if (!s.program || s.dataLen <= 0) return {};
  return {s.program->data(), static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(s.dataLen), s.program->size()))};
}

bool walkable(const GameState &g, int x, int y) { return elementOf(tileAt(g, x, y).element).walkable; }

// Programs are changed in place by #zap and #restore; stats bound together
// see the change.  A byte past the program (the first byte of a program
// of one byte, or of none) is not written.
void writeProgramByte(GameState &g, int slot, int at, std::uint8_t value) {
  GameStat &s = statSlot(g, slot);
  if (at >= 0 && at < programOf(s).length) (*s.program)[static_cast<std::size_t>(at)] = value;
}

// ---- Finding receivers --------------------------------------------------------------

// The stat after `cursor` that a target names, in the game's order; the
// cursor is left on it.  Looking stats up by name reads each named one's
// name into the current word.
bool nextCandidate(GameState &g, int self, oop::Receivers to, const oop::Word &target, int &cursor) {
  ++cursor;
  const int count = g.board.statCount;
  switch (to) {
    case oop::Receivers::All: return cursor <= count;
    case oop::Receivers::Others:
      if (cursor > count) return false;
      if (cursor != self) return true;
      ++cursor;
      return cursor <= count;
    case oop::Receivers::Self:
      if (self > 0 && cursor <= self) {
        cursor = self;
        return true;
      }
      return false;
    case oop::Receivers::Named:
      for (; cursor <= count; ++cursor)
        if (oop::readName(g.oop, programOf(statSlot(g, cursor))) && g.oop.word == target.view()) return true;
      return false;
    case oop::Receivers::Own: break;
  }
  return false;
}

// The next (stat, offset) a send, #zap or #restore reaches from stat
// `self`, the search resuming after `cursor` (0 before the first).
// Without a target only `self` is looked at, and only while the cursor is
// below it.
bool nextReceiver(GameState &g, int self, const oop::SendText &t, char mark, int &cursor, std::int16_t &offset) {
  const oop::Receivers to = oop::receiversOf(t);
  for (;;) {
    if (!t.hasTarget) {
      if (cursor >= self) return false;
      cursor = self;
    } else if (!nextCandidate(g, self, to, t.target, cursor)) {
      return false;
    }
    offset = oop::findLabel(g.oop, programOf(statSlot(g, cursor)), mark, t.message.view());
    if (offset >= 0) return true;
    if (!t.hasTarget) return false;
  }
}

// Sends `text` from stat `self`: each receiver found moves to the label,
// unless it is locked; `self` receives its own sends even when locked,
// except those the game makes on its behalf.  True when `self` received it.
bool deliver(GameState &g, int self, std::string_view text, bool fromGame, bool ignoreLock) {
  // Split once: looking receivers up by name changes the current word.
  const oop::SendText t = oop::splitSend(text);
  int cursor = 0;
  std::int16_t offset = 0;
  bool received = false;
  while (nextReceiver(g, self, t, oop::LabelMark, cursor, offset)) {
    GameStat &r = statSlot(g, cursor);
    if (ignoreLock || r.p2 == 0 || (cursor == self && !fromGame)) {
      r.dataPos = offset;
      if (cursor == self) received = true;
    }
  }
  return received;
}

// ---- Tiles -----------------------------------------------------------------------

// Whether an element keeps its own colour whatever a program asks for.
bool fixedColour(int element) { return elementOf(element).colour < 0xF0; }

// Puts (element, colour) on a cell as #put, #change and #become do.
void placeTile(GameState &g, int x, int y, int element, int colour) {
  GameTile &t = tileAt(g, x, y);
  if (t.element == EPlayer) return;
  const ElementDef &e = elementOf(element);
  int c = colour;
  if (fixedColour(element)) {
    c = e.colour;
  } else {
    if (c == 0) c = t.colour;
    if (c == 0) c = 0x0F;
    // Doors and passages are white on the colour as a background; a colour
    // taken from the cell comes out scrambled, as in the game.
    if (e.colour == 0xFE) c = ((c - 8) * 16 + 15) & 0xFF;
  }
  if (t.element == element) {
    t.colour = static_cast<std::uint8_t>(c);
  } else {
    damageTile(g, x, y);
    if (e.cycle >= 0) {
      addStat(g, x, y, element, c, e.cycle, defaultStat());
    } else {
      GameTile &now = tileAt(g, x, y);
      now.element = static_cast<std::uint8_t>(element);
      now.colour = static_cast<std::uint8_t>(c);
    }
  }
  drawTile(g, x, y);
}

// Whether a cell answers a tile description: a colour asked for is
// compared with what the element's colour rule makes of the cell's.
bool tileMatches(const GameTile &t, int element, int colour) {
  if (t.element != element) return false;
  if (colour == 0) return true;
  const int own = elementOf(element).colour;
  // An element of fixed colour is compared by that colour and 7, so a
  // colour word (9 to 15) never matches it.
  if (own < 0xF0) return (own & 7) == colour;
  if (own == 0xFE) return (t.colour >> 4) + 8 == colour;
  return (t.colour & 0x0F) == colour;
}

// ---- One run ---------------------------------------------------------------------

enum class Then { Line, Jump };  // after a command: skip the line's rest, or start the next instruction here

struct Run {
  GameState &g;
  int slot;
  const char *defaultTitle;
  oop::State &st;

  // Per run.
  bool stop = false, retry = false, replace = false, end = false;
  bool lineDone = true;
  int commands = 0;
  std::int16_t instructionStart = 0;
  GameTile replacement;
  std::vector<std::string> text;

  Run(GameState &game, int s, const char *title) : g(game), slot(s), defaultTitle(title), st(game.oop) {}

  GameStat &self() { return statSlot(g, slot); }
  std::int16_t &position() { return self().dataPos; }
  oop::Program program() { return programOf(self()); }

  void readChar() { oop::readChar(st, program(), position()); }
  void readWord() { oop::readWord(st, program(), position()); }
  void readNumber() { oop::readNumber(st, program(), position()); }
  void skipLine() { oop::skipLine(st, program(), position()); }
  void stepBack() {
    if (position() > 0) --position();
  }

  void error(std::string_view what) {
    showMessage(g, MessageDuration, "ERR: " + std::string(what));
    position() = -1;
  }

  // The step a direction comes to, its random draws made; one the game
  // does not know says so and comes to (0, 0).
  oop::Step evaluate(const oop::Direction &d) {
    const GameStat &me = self();
    const GameStat &player = g.board.stats[0];
    const oop::Mover m{me.x, me.y, me.stepX, me.stepY, player.x, player.y, g.world.energizerTicks > 0};
    const oop::Step step = oop::evaluate(d, m, [this](int n) { return gameRandom(g, n); });
    if (!d.known()) error("Bad direction");
    return step;
  }
  oop::Step readDirection() { return evaluate(oop::readDirection(st, program(), position())); }

  // Tries to step from the stat's cell by d, pushing what is there first.
  bool tryStep(const oop::Step &d) {
    const int tx = self().x + d.dx, ty = self().y + d.dy;
    if (!walkable(g, tx, ty)) pushTile(g, tx, ty, d.dx, d.dy);
    if (!walkable(g, tx, ty)) return false;
    moveStat(g, slot, tx, ty);
    return true;
  }

  void begin() {
    stop = retry = replace = end = false;
    commands = 0;
    text.clear();
  }

  void addText(std::string line) {
    if (line.size() > TextWidth) line.resize(TextWidth);
    // The game does not stop at what its window holds; the lines past it
    // are dropped here.
    if (text.size() < WindowLines) text.push_back(std::move(line));
  }

  // A movement line: "/dir" tries until it can, "?dir" once.
  void movement(bool untilMoved) {
    if (untilMoved) retry = true;
    const oop::Direction d = oop::readDirection(st, program(), position());
    const oop::Step step = evaluate(d);
    if (!d.known()) return;  // a "/" keeps its retry: the error comes back every tick
    if (step.dx == 0 && step.dy == 0)
      retry = false;
    else if (tryStep(step))
      retry = false;
    // "/n/n" and "?n?n" are instructions of their own, one a tick.
    readChar();
    if (st.lastChar != oop::Return) stepBack();
    stop = true;
  }

  void instructions() {
    bool jumped = false;
    std::int16_t jumpedFrom = 0;
    for (;;) {
      lineDone = true;
      instructionStart = position();
      // A program whose last byte is '#' with no line end after it: the
      // command's empty word steps back onto that '#', and the game reads it
      // again for ever.  The run ends there as at the program's end.
      if (jumped && instructionStart == jumpedFrom) {
        st.lastChar = 0;
        end = true;
        break;
      }
      jumped = false;
      readChar();
      while (st.lastChar == ':') {
        skipLine();
        readChar();
      }
      switch (st.lastChar) {
        case '\'':
        case '@': skipLine(); break;
        case '/':
        case '?': movement(st.lastChar == '/'); break;
        case '#':
          if (command() == Then::Jump) {
            jumped = true;
            jumpedFrom = instructionStart;
            continue;  // the next instruction, without the end-of-instruction test
          }
          if (lineDone) skipLine();
          break;
        case oop::Return:
          if (!text.empty()) addText({});
          break;
        case 0: end = true; break;
        default: {
          std::string line(1, static_cast<char>(st.lastChar));
          line += oop::readRestOfLine(st, program(), position());
          addText(std::move(line));
          break;
        }
      }
      if (end || stop || retry || replace || commands > CommandLimit) break;
    }
  }

  // Reads a command and carries it out; #if, #try and a failed #give or
  // #take read the next command from where they stopped.
  Then command() {
    for (;;) {
      readWord();
      if (st.word == "THEN") readWord();
      if (st.word.empty()) return Then::Jump;
      ++commands;
      const oop::Word word = st.word;
      const oop::Command c = oop::commandOf(word.view());
      switch (c) {
        case oop::Command::Become: {
          const oop::Tile t = oop::readTile(st, program(), position());
          if (t.known) {
            replace = true;
            replacement = {t.element, t.colour};
          } else {
            error("Bad #BECOME");
          }
          break;
        }
        case oop::Command::Bind: bind(); break;
        case oop::Command::Change: change(); break;
        case oop::Command::Char:
          readNumber();
          if (st.number > 0 && st.number <= 255) {
            self().p1 = static_cast<std::uint8_t>(st.number);
            drawTile(g, self().x, self().y);
          }
          break;
        case oop::Command::Clear:
          readWord();
          clearFlag(g, st.word.view());
          break;
        case oop::Command::Cycle:
          readNumber();
          if (st.number > 0) self().cycle = st.number;
          break;
        case oop::Command::Die:
          replace = true;
          replacement = {EEmpty, 0x0F};
          break;
        case oop::Command::End:
          position() = -1;
          st.lastChar = 0;
          break;
        case oop::Command::Endgame: g.world.health = 0; break;
        case oop::Command::Give:
        case oop::Command::Take:
          if (!giveOrTake(c == oop::Command::Give)) continue;
          break;
        case oop::Command::Go: {
          const oop::Step d = readDirection();
          if (!tryStep(d)) retry = true;
          stop = true;
          break;
        }
        case oop::Command::Idle: stop = true; break;
        case oop::Command::If:
          if (condition()) continue;
          break;
        case oop::Command::Lock: self().p2 = 1; break;
        case oop::Command::Unlock: self().p2 = 0; break;
        case oop::Command::Play:
          // No sound here; the notes are read, and with them the line's end.
          oop::readRestOfLine(st, program(), position());
          lineDone = false;
          break;
        case oop::Command::Put: put(); break;
        case oop::Command::Restart:
          position() = 0;
          lineDone = false;
          break;
        case oop::Command::Restore: restore(); break;
        case oop::Command::Send: {
          readWord();
          const oop::Word label = st.word;
          if (deliver(g, slot, label.view(), false, false)) lineDone = false;
          break;
        }
        case oop::Command::Set:
          readWord();
          setFlag(g, st.word.view());
          break;
        case oop::Command::Shoot:
        case oop::Command::Throwstar: {
          const oop::Step d = readDirection();
          shoot(g, c == oop::Command::Shoot ? EBullet : EStar, self().x, self().y, d.dx, d.dy, 1);
          stop = true;
          break;
        }
        case oop::Command::Try: {
          const oop::Step d = readDirection();
          if (!tryStep(d)) continue;  // blocked: the rest of the line is the command
          stop = true;
          break;
        }
        case oop::Command::Walk: {
          const oop::Step d = readDirection();
          self().stepX = static_cast<std::int16_t>(d.dx);
          self().stepY = static_cast<std::int16_t>(d.dy);
          break;
        }
        case oop::Command::Zap: zap(); break;
        case oop::Command::None:
          // Any other word is a label sent to.
          if (deliver(g, slot, word.view(), false, false))
            lineDone = false;
          else if (word.view().find(':') == std::string_view::npos)
            error("Bad command " + std::string(word.view()));
          break;
      }
      return Then::Line;
    }
  }

  // False when a #take (or a #give past 32767) fails: the rest of the line
  // is then read as a command.
  bool giveOrTake(bool give) {
    readWord();
    std::int16_t *counter = nullptr;
    switch (oop::counterOf(st.word.view())) {
      case oop::Counter::Health: counter = &g.world.health; break;
      case oop::Counter::Ammo: counter = &g.world.ammo; break;
      case oop::Counter::Gems: counter = &g.world.gems; break;
      case oop::Counter::Torches: counter = &g.world.torches; break;
      case oop::Counter::Score: counter = &g.world.score; break;
      // The seconds spent on the board: giving time takes it from the limit.
      case oop::Counter::Time: counter = &g.world.boardTimeSec; break;
      case oop::Counter::None: break;
    }
    if (counter) {
      readNumber();
      if (st.number > 0) {
        const int change = give ? st.number : -st.number;
        const auto result = static_cast<std::int16_t>(static_cast<std::uint16_t>(*counter + change));
        if (result < 0) return false;
        *counter = result;
      }
    }
    updateSidebar(g);
    return true;
  }

  bool condition() {
    const oop::Condition c = oop::readCondition(st, program(), position());
    bool result = false;
    const GameStat &player = g.board.stats[0];
    switch (c.kind) {
      case oop::ConditionWord::Alligned: result = self().x == player.x || self().y == player.y; break;
      case oop::ConditionWord::Contact: {
        const int dx = self().x - player.x, dy = self().y - player.y;
        result = dx * dx + dy * dy == 1;
        break;
      }
      case oop::ConditionWord::Blocked: {
        const oop::Step d = evaluate(c.direction);
        result = !walkable(g, self().x + d.dx, self().y + d.dy);
        break;
      }
      case oop::ConditionWord::Energized: result = g.world.energizerTicks > 0; break;
      case oop::ConditionWord::Any:
        if (!c.tile.known) {
          // The game tests an element it never set; the run ends either way.
          error("Bad object kind");
          break;
        }
        for (int y = 1; y <= 25 && !result; ++y)
          for (int x = 1; x <= 60 && !result; ++x) result = tileMatches(tileAt(g, x, y), c.tile.element, c.tile.colour);
        break;
      // The empty word (#if 5) is a flag that is set while any slot is empty.
      case oop::ConditionWord::Flag: result = flagSet(g, c.flag.view()); break;
      case oop::ConditionWord::Not: break;
    }
    return (c.negations % 2 == 1) != result;
  }

  void put() {
    const oop::Step d = readDirection();
    if (d.dx == 0 && d.dy == 0) {
      error("Bad #PUT");
      return;
    }
    const oop::Tile t = oop::readTile(st, program(), position());
    if (!t.known) {
      error("Bad #PUT");
      return;
    }
    const int x = self().x + d.dx, y = self().y + d.dy;
    // The game's bounds leave out the bottom row.
    if (x < 1 || x > 60 || y < 1 || y > 24) return;
    if (!walkable(g, x, y)) pushTile(g, x, y, d.dx, d.dy);
    placeTile(g, x, y, t.element, t.colour);
  }

  void change() {
    const oop::Tile from = oop::readTile(st, program(), position());
    if (!from.known) error("Bad #CHANGE");
    // After a failed first kind the position is -1: the second reads the
    // empty word, the board edge.
    oop::Tile to = oop::readTile(st, program(), position());
    if (!to.known) error("Bad #CHANGE");
    // The game would change tiles of an element it never set: nothing is
    // changed instead.
    if (!from.known || !to.known) return;
    if (to.colour == 0 && fixedColour(to.element)) to.colour = elementOf(to.element).colour;
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 60; ++x)
        if (tileMatches(tileAt(g, x, y), from.element, from.colour)) placeTile(g, x, y, to.element, to.colour);
  }

  void bind() {
    readWord();
    const oop::Word name = st.word;
    oop::SendText t;
    t.hasTarget = true;
    t.target = name;
    int other = 0;
    if (!nextCandidate(g, slot, oop::receiversOf(t), name, other)) return;
    // Shared, not copied: a later #zap or #restore changes both.  (The game
    // frees the old program even when another stat still uses it, and when
    // binding to itself; here a program lasts while a stat holds it.)
    const GameStat source = statSlot(g, other);
    GameStat &me = self();
    me.program = source.program;
    me.dataLen = source.dataLen;
    me.dataPos = 0;
  }

  // Reads a label and acts on each (stat, offset) it reaches.  Each search
  // takes the current word as it is then: after a stat found by name, that
  // stat's name.
  template <typename Act>
  void eachLabel(char mark, Act act) {
    readWord();
    int cursor = 0;
    std::int16_t offset = 0;
    while (nextReceiver(g, slot, oop::splitSend(st.word.view()), mark, cursor, offset)) act(cursor, offset);
  }

  // The receivers' first matching labels become comments.  RESTART finds
  // offset 0, so #zap restart writes over the program's second byte.
  void zap() {
    eachLabel(oop::LabelMark, [&](int i, std::int16_t at) { writeProgramByte(g, i, at + 1, oop::ZappedMark); });
  }

  // The receivers' zapped labels become labels again: in each, the first,
  // then every further line that is the current word alone.
  void restore() {
    eachLabel(oop::ZappedMark, [&](int i, std::int16_t at) {
      do {
        writeProgramByte(g, i, at + 1, oop::LabelMark);
        char line[3 + oop::WordMax];
        line[0] = static_cast<char>(oop::Return);
        line[1] = oop::ZappedMark;
        std::copy(st.word.chars.begin(), st.word.chars.begin() + st.word.length, line + 2);
        line[2 + st.word.length] = static_cast<char>(oop::Return);
        at = oop::findText(st, programOf(statSlot(g, i)), std::string_view(line, 3u + st.word.length));
      } while (at > 0);
    });
  }

  std::string title() {
    const oop::Program p = program();
    if (p.length == 0 || p.text[0] != '@') return defaultTitle;
    std::string t;
    for (int i = 1; i < p.length && p.text[i] != oop::Return && p.text[i] != 0 && t.size() < TextWidth; ++i)
      t += static_cast<char>(p.text[i]);
    return t.empty() ? "Interaction" : t;
  }
};

}  // namespace

void runStatProgram(GameState &g, int statIndex, const char *defaultTitle) {
  Run r(g, statIndex, defaultTitle);
  for (;;) {
    r.begin();
    r.instructions();
    if (r.retry) r.position() = r.instructionStart;
    // Whatever stopped the run, a last read at the program's end ends it:
    // a send's search that ran off the end does too.
    if (r.st.lastChar == 0) r.position() = -1;
    if (r.text.size() >= 2) {
      const std::string link = runTextWindow(g, r.title(), r.text);
      // A link the stat itself answers starts a new run from its label, and
      // forgets a #die or #become of this one.
      if (!link.empty() && deliver(g, statIndex, link, false, false)) continue;
    } else if (r.text.size() == 1) {
      showMessage(g, MessageDuration, r.text.front());
    }
    if (r.replace) {
      // The loop's counter is not made up for this removal: the stat that
      // slides into the slot misses its turn this cycle, as in the game.
      const int x = r.self().x, y = r.self().y;
      damageStat(g, statIndex);
      placeTile(g, x, y, r.replacement.element, r.replacement.colour);
    }
    return;
  }
}

bool sendMessage(GameState &g, int sender, std::string_view message, bool ignoreLock) {
  // The game's own sends name the receiver as a negative sender.
  const bool fromGame = sender < 0;
  return deliver(g, fromGame ? -sender : sender, message, fromGame, ignoreLock);
}
