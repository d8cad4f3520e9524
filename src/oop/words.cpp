// The reading routines and the words of the language: commands, directions,
// elements, colours, counters, conditions, and how sends are addressed.
#include <algorithm>

#include "oop/reading.h"

namespace oop {

void Word::assign(std::string_view text) {
  length = static_cast<std::uint8_t>(std::min<std::size_t>(text.size(), WordMax));
  std::copy(text.begin(), text.begin() + length, chars.begin());
}

// ---- Reading ----------------------------------------------------------------------

void readChar(State &s, const Program &p, std::int16_t &position) { Reader(s, p, position).readChar(); }
void readWord(State &s, const Program &p, std::int16_t &position) { Reader(s, p, position).readWord(); }
void readNumber(State &s, const Program &p, std::int16_t &position) { Reader(s, p, position).readNumber(); }
void skipLine(State &s, const Program &p, std::int16_t &position) { Reader(s, p, position).skipLine(); }

std::string readRestOfLine(State &s, const Program &p, std::int16_t &position) {
  Reader r(s, p, position);
  std::string out;
  r.readChar();
  while (s.lastChar != 0 && s.lastChar != Return) {
    if (out.size() < RestOfLineMax) out += static_cast<char>(s.lastChar);
    r.readChar();
  }
  return out;
}

std::int16_t findText(State &s, const Program &p, std::string_view text) {
  std::int16_t unused = 0;
  return Reader(s, p, unused).findText(text);
}

// ---- Word tables --------------------------------------------------------------------

namespace {
template <typename Value>
struct Named {
  std::string_view word;
  Value value;
};

template <typename Value, std::size_t N>
const Named<Value> *lookUp(const Named<Value> (&table)[N], std::string_view word) {
  for (const auto &e : table)
    if (e.word == word) return &e;
  return nullptr;
}

// Lower case, as a user writes them and messages name them.
constexpr Named<Command> Commands[] = {
    {"become", Command::Become}, {"bind", Command::Bind},       {"change", Command::Change},
    {"char", Command::Char},     {"clear", Command::Clear},     {"cycle", Command::Cycle},
    {"die", Command::Die},       {"end", Command::End},         {"endgame", Command::Endgame},
    {"give", Command::Give},     {"go", Command::Go},           {"idle", Command::Idle},
    {"if", Command::If},         {"lock", Command::Lock},       {"play", Command::Play},
    {"put", Command::Put},       {"restart", Command::Restart}, {"restore", Command::Restore},
    {"send", Command::Send},     {"set", Command::Set},         {"shoot", Command::Shoot},
    {"take", Command::Take},     {"throwstar", Command::Throwstar}, {"try", Command::Try},
    {"unlock", Command::Unlock}, {"walk", Command::Walk},       {"zap", Command::Zap},
};

constexpr Named<DirectionWord> Directions[] = {
    {"n", DirectionWord::North},   {"north", DirectionWord::North}, {"s", DirectionWord::South},
    {"south", DirectionWord::South}, {"e", DirectionWord::East},    {"east", DirectionWord::East},
    {"w", DirectionWord::West},    {"west", DirectionWord::West},   {"i", DirectionWord::Idle},
    {"idle", DirectionWord::Idle}, {"seek", DirectionWord::Seek},   {"flow", DirectionWord::Flow},
    {"rnd", DirectionWord::Rnd},   {"rndns", DirectionWord::RndNS}, {"rndne", DirectionWord::RndNE},
    {"cw", DirectionWord::Cw},     {"ccw", DirectionWord::Ccw},     {"rndp", DirectionWord::RndP},
    {"opp", DirectionWord::Opp},
};

constexpr Named<Counter> Counters[] = {
    {"health", Counter::Health}, {"ammo", Counter::Ammo},   {"gems", Counter::Gems},
    {"torches", Counter::Torches}, {"score", Counter::Score}, {"time", Counter::Time},
};

constexpr Named<ConditionWord> Conditions[] = {
    {"not", ConditionWord::Not},         {"alligned", ConditionWord::Alligned},
    {"contact", ConditionWord::Contact}, {"blocked", ConditionWord::Blocked},
    {"energized", ConditionWord::Energized}, {"any", ConditionWord::Any},
};

constexpr Named<int> Colours[] = {
    {"BLUE", 9}, {"GREEN", 10}, {"CYAN", 11}, {"RED", 12}, {"PURPLE", 13}, {"YELLOW", 14}, {"WHITE", 15},
};

// The game's element names with everything but letters and digits left
// out; the kinds without a name have none.
constexpr std::string_view ElementWords[GameElements] = {
    "EMPTY", "", "", "MONITOR", "PLAYER", "AMMO", "TORCH", "GEM", "KEY", "DOOR",
    "SCROLL", "PASSAGE", "DUPLICATOR", "BOMB", "ENERGIZER", "STAR", "CLOCKWISE", "COUNTER", "BULLET", "WATER",
    "FOREST", "SOLID", "NORMAL", "BREAKABLE", "BOULDER", "SLIDERNS", "SLIDEREW", "FAKE", "INVISIBLE", "BLINKWALL",
    "TRANSPORTER", "LINE", "RICOCHET", "", "BEAR", "RUFFIAN", "OBJECT", "SLIME", "SHARK", "SPINNINGGUN",
    "PUSHER", "LION", "TIGER", "", "HEAD", "SEGMENT", "", "", "", "",
    "", "", "", "",
};

// The tables hold lower case; the words read are upper case.
template <typename Value, std::size_t N>
const Named<Value> *lookUpUpper(const Named<Value> (&table)[N], std::string_view upperWord) {
  if (upperWord.size() > WordMax) return nullptr;
  char lower[WordMax];
  for (std::size_t i = 0; i < upperWord.size(); ++i) {
    const char c = upperWord[i];
    lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return lookUp(table, std::string_view(lower, upperWord.size()));
}

template <typename Value, std::size_t N>
std::string_view nameIn(const Named<Value> (&table)[N], Value v) {
  for (const auto &e : table)
    if (e.value == v) return e.word;
  return {};
}
}  // namespace

Command commandOf(std::string_view upperWord) {
  const auto *e = lookUpUpper(Commands, upperWord);
  return e ? e->value : Command::None;
}
std::string_view commandName(Command c) { return nameIn(Commands, c); }

DirectionWord directionWordOf(std::string_view upperWord) {
  const auto *e = lookUpUpper(Directions, upperWord);
  return e ? e->value : DirectionWord::None;
}
bool isModifier(DirectionWord w) {
  return w == DirectionWord::Cw || w == DirectionWord::Ccw || w == DirectionWord::RndP || w == DirectionWord::Opp;
}
std::string_view directionName(DirectionWord w) { return nameIn(Directions, w); }

Counter counterOf(std::string_view upperWord) {
  const auto *e = lookUpUpper(Counters, upperWord);
  return e ? e->value : Counter::None;
}
std::string_view counterName(Counter c) { return nameIn(Counters, c); }

ConditionWord conditionWordOf(std::string_view upperWord) {
  const auto *e = lookUpUpper(Conditions, upperWord);
  return e ? e->value : ConditionWord::Flag;
}

int colourOf(std::string_view upperWord) {
  const auto *e = lookUp(Colours, upperWord);
  return e ? e->value : 0;
}

std::string_view elementWord(int element) {
  return element >= 0 && element < GameElements ? ElementWords[element] : std::string_view();
}

int elementOf(std::string_view upperWord) {
  for (int k = 0; k < GameElements; ++k)
    if (ElementWords[k] == upperWord) return k;
  return -1;
}

bool isBuiltInLabel(std::string_view upperWord) {
  return std::find(std::begin(BuiltInLabels), std::end(BuiltInLabels), upperWord) != std::end(BuiltInLabels);
}

// ---- Parsing ------------------------------------------------------------------------

namespace {
// The words of a direction from the current word on.  A modifier needs a
// word after it, and each takes at least three bytes of the line, so the
// turns end; the count only guards against a program that is not one.
Direction parseFrom(Reader &r) {
  Direction d;
  for (int rounds = 0; rounds <= r.length + 1; ++rounds) {
    const DirectionWord w = directionWordOf(r.s.word.view());
    switch (w) {
      case DirectionWord::Cw: d.turns = static_cast<std::uint8_t>((d.turns + 1) % 4); break;
      case DirectionWord::Ccw: d.turns = static_cast<std::uint8_t>((d.turns + 3) % 4); break;
      case DirectionWord::Opp: d.turns = static_cast<std::uint8_t>((d.turns + 2) % 4); break;
      case DirectionWord::RndP: ++d.randomTurns; break;
      default:
        d.base = w;
        return d;
    }
    r.readWord();
  }
  d.base = DirectionWord::None;
  return d;
}

Tile tileFrom(Reader &r) {
  Tile t;
  r.readWord();
  if (int c = colourOf(r.s.word.view()); c != 0) {
    t.colour = static_cast<std::uint8_t>(c);
    r.readWord();
  }
  if (int e = elementOf(r.s.word.view()); e >= 0) {
    t.known = true;
    t.element = static_cast<std::uint8_t>(e);
  }
  return t;
}
}  // namespace

Direction parseDirection(State &s, const Program &p, std::int16_t &position) {
  Reader r(s, p, position);
  return parseFrom(r);
}

Direction readDirection(State &s, const Program &p, std::int16_t &position) {
  Reader r(s, p, position);
  r.readWord();
  return parseFrom(r);
}

Tile readTile(State &s, const Program &p, std::int16_t &position) {
  Reader r(s, p, position);
  return tileFrom(r);
}

Condition readCondition(State &s, const Program &p, std::int16_t &position) {
  Reader r(s, p, position);
  Condition c;
  r.readWord();
  // Each NOT takes three bytes; the count only guards as above.
  for (int rounds = 0; rounds <= r.length + 1; ++rounds) {
    const ConditionWord w = conditionWordOf(s.word.view());
    if (w == ConditionWord::Not) {
      ++c.negations;
      r.readWord();
      continue;
    }
    c.kind = w;
    if (w == ConditionWord::Blocked) {
      r.readWord();
      c.direction = parseFrom(r);
    } else if (w == ConditionWord::Any) {
      c.tile = tileFrom(r);
    } else if (w == ConditionWord::Flag) {
      c.flag = s.word;
    }
    return c;
  }
  return c;
}

// ---- Sends --------------------------------------------------------------------------

SendText splitSend(std::string_view text) {
  SendText t;
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    t.message.assign(text);
  } else {
    t.hasTarget = true;
    t.target.assign(text.substr(0, colon));
    t.message.assign(text.substr(colon + 1));
  }
  return t;
}

Receivers receiversOf(const SendText &t) {
  if (!t.hasTarget) return Receivers::Own;
  if (t.target == "ALL") return Receivers::All;
  if (t.target == "OTHERS") return Receivers::Others;
  if (t.target == "SELF") return Receivers::Self;
  return Receivers::Named;
}

std::int16_t findLabel(State &s, const Program &p, char mark, std::string_view message) {
  if (message == RestartMessage) return 0;
  char text[2 + WordMax];
  const std::size_t n = std::min<std::size_t>(message.size(), WordMax);
  text[0] = static_cast<char>(Return);
  text[1] = mark;
  std::copy(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(n), text + 2);
  return findText(s, p, std::string_view(text, n + 2));
}

bool readName(State &s, const Program &p) {
  if (lengthOf(p) == 0 || p.text[0] != '@') return false;
  std::int16_t at = 1;
  readWord(s, p, at);
  return true;
}

std::string_view linkOf(std::string_view afterMark) {
  std::string_view link = afterMark.substr(0, WordMax);
  return link.substr(0, link.find(';'));
}

bool isHelpLink(std::string_view link) { return !link.empty() && link[0] == '-'; }

}  // namespace oop
