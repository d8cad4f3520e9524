// The line reader: a line of a program read as the game runs it, every
// branch of it taken, into what the line is, which bytes are which part,
// what it sends to and what the game rejects on it.
#include <algorithm>
#include <cstring>

#include "oop/reading.h"

namespace oop {

namespace {

class LineReader {
 public:
  // The line at begin..end (its carriage return, or the program's end).
  LineReader(const Program &p, int begin, int end, Line &out, bool spans)
      : pos_(static_cast<std::int16_t>(begin)), r_(state_, p, pos_), out_(out), spans_(spans) {
    out.spans.clear();
    out.hasTarget = false;
    out.hasProblem = false;
    out.begin = begin;
    out.end = end;
    emitted_ = begin;
    // Every instruction takes a byte at least, every word of a command one
    // more: the rounds only guard against a reading that would not end.
    rounds_ = 2 * (out.end - begin) + 8;
  }

  void run() {
    const int begin = out_.begin, end = out_.end;
    if (begin >= end) {
      out_.kind = LineKind::Empty;
      return;
    }
    const std::uint8_t first = r_.text[begin];
    switch (first) {
      case ':': label(); break;
      case '\'': comment(); break;
      case '@':
        out_.kind = LineKind::Name;
        emit(begin, begin + 1, Part::Mark);
        finish(Part::Name);
        break;
      case '#':
        out_.kind = LineKind::Command;
        instructions();
        break;
      case '/':
      case '?':
        out_.kind = LineKind::Move;
        instructions();
        break;
      case '!': choice(); break;
      case '$':
        out_.kind = LineKind::CentredText;
        emit(begin, begin + 1, Part::Mark);
        finish(Part::Text);
        break;
      default:
        out_.kind = LineKind::Text;
        finish(Part::Text);
        break;
    }
    finish(Part::Ignored);
  }

 private:
  State state_;
  std::int16_t pos_;
  Reader r_;
  Line &out_;
  const bool spans_;
  int emitted_;  // spans cover the line up to here
  int rounds_;

  // ---- Spans ----

  void push(int begin, int end, Part part) {
    // What the game passes over is one stretch however it was come to.
    if (part == Part::Ignored && !out_.spans.empty() && out_.spans.back().part == part && out_.spans.back().end == begin)
      out_.spans.back().end = end;
    else
      out_.spans.push_back(Span{begin, end, part});
  }
  // Bytes between the parts: blanks, or what the game passes over.
  void fill(int to) {
    while (emitted_ < to) {
      const bool blank = r_.text[emitted_] == ' ';
      int end = emitted_;
      while (end < to && (r_.text[end] == ' ') == blank) ++end;
      push(emitted_, end, blank ? Part::Blank : Part::Ignored);
      emitted_ = end;
    }
  }
  // A part at begin..end.  A word read a second time (the last byte of a
  // program without a final carriage return is) is covered once.
  void emit(int begin, int end, Part part) {
    if (!spans_) return;
    end = std::min(end, out_.end);
    begin = std::max(begin, emitted_);
    if (end <= begin) return;
    fill(begin);
    push(begin, end, part);
    emitted_ = end;
  }
  // The rest of the line as one part (text, a comment), or as blanks and
  // what the game passes over.
  void finish(Part part) {
    if (!spans_ || emitted_ >= out_.end) return;
    if (part == Part::Ignored) {
      fill(out_.end);
    } else {
      push(emitted_, out_.end, part);
      emitted_ = out_.end;
    }
  }

  // ---- Words ----

  // A word (or number) read, and where it stands.
  struct Place {
    int begin, end;
  };
  Place readWord() {
    Place w;
    r_.readWord(&w.begin, &w.end);
    return w;
  }
  Place readNumber() {
    Place n;
    r_.readNumber(&n.begin, &n.end);
    return n;
  }

  void problem(Fault f, int from, Place at) {
    out_.hasProblem = true;
    out_.problem = Problem{f, from, at.begin, at.end};
    emit(at.begin, at.end, Part::Unknown);
  }

  // A word that names a label, "target:label" split into its parts.
  void labelWord(Place w, Part part = Part::Label) {
    int colon = w.begin;
    while (colon < w.end && r_.text[colon] != ':') ++colon;
    if (colon < w.end) {
      emit(w.begin, colon + 1, Part::Target);
      emit(colon + 1, w.end, part);
    } else {
      emit(w.begin, w.end, part);
    }
  }
  // A word's text is cut when more of it is written than the game keeps;
  // a choice says whether its link was.
  void target(Via via, Command after, Place w, std::string_view text) { target(via, after, w, text, w.end - w.begin > WordMax); }
  void target(Via via, Command after, Place w, std::string_view text, bool cut) {
    labelWord(w);
    if (text.empty()) return;
    out_.hasTarget = true;
    out_.target.via = via;
    out_.target.after = after;
    out_.target.begin = w.begin;
    out_.target.end = w.end;
    out_.target.text.assign(text);
    out_.target.cut = cut;
  }

  // ---- What the arguments read ----

  // A direction, each of its words a part; false (and the problem noted)
  // when the game does not know it.
  bool direction(int from, Direction *result = nullptr) {
    Place w = readWord();
    Direction d;
    for (;;) {
      const DirectionWord dw = directionWordOf(state_.word);
      if (dw == DirectionWord::None) {
        problem(Fault::BadDirection, from, w);
        return false;
      }
      emit(w.begin, w.end, Part::Direction);
      if (!isModifier(dw)) {
        d.base = dw;
        break;
      }
      if (dw == DirectionWord::Cw) d.turns = static_cast<std::uint8_t>((d.turns + 1) % 4);
      if (dw == DirectionWord::Ccw) d.turns = static_cast<std::uint8_t>((d.turns + 3) % 4);
      if (dw == DirectionWord::Opp) d.turns = static_cast<std::uint8_t>((d.turns + 2) % 4);
      if (dw == DirectionWord::RndP) ++d.randomTurns;
      if (--rounds_ < 0) return false;
      w = readWord();
    }
    if (result) *result = d;
    return true;
  }

  // A tile description; false (and the fault noted) when the game does not
  // know its element.
  bool tile(int from, Fault fault) {
    Place w = readWord();
    if (colourOf(state_.word) != 0) {
      emit(w.begin, w.end, Part::Colour);
      w = readWord();
    }
    if (elementOf(state_.word) < 0) {
      problem(fault, from, w);
      return false;
    }
    emit(w.begin, w.end, Part::Element);
    return true;
  }

  bool condition(int from) {
    Place w = readWord();
    for (;;) {
      const ConditionWord c = conditionWordOf(state_.word);
      emit(w.begin, w.end, c == ConditionWord::Flag ? Part::Flag : Part::Condition);
      switch (c) {
        case ConditionWord::Not:
          if (--rounds_ < 0) return false;
          w = readWord();
          continue;
        case ConditionWord::Blocked: return direction(from);
        case ConditionWord::Any: return tile(from, Fault::BadKind);
        default: return true;
      }
    }
  }

  // ---- Instructions ----

  // The instructions from the position on, to the line's end, as the game
  // takes them one after the other (a move ends a cycle; the next one
  // goes on where it stopped).
  void instructions() {
    while (pos_ < out_.end && --rounds_ >= 0) {
      const int from = pos_;
      r_.readChar();
      const std::uint8_t c = state_.lastChar;
      if (c == '/' || c == '?') {
        emit(from, from + 1, Part::Mark);
        if (!direction(from)) return;
        // The character after a move is read again unless it ends the line.
        r_.readChar();
        if (state_.lastChar != Return) r_.stepBack();
      } else if (c == '#') {
        emit(from, from + 1, Part::Mark);
        if (!command(from)) return;
      } else if (c == ':') {
        return;  // a label line as far as the game can tell: it passes over the rest
      } else if (c == '\'' || c == '@') {
        emit(from, from + 1, Part::Mark);
        finish(Part::Comment);
        return;
      } else {
        emit(from, out_.end, Part::Text);
        return;
      }
    }
  }

  // A command after its '#', and those it runs after it on the line.
  // True when the next instruction starts where it left off.
  bool command(int from) {
    Command after = Command::None;
    while (--rounds_ >= 0) {
      Place w = readWord();
      if (state_.word == "THEN") {
        emit(w.begin, w.end, Part::Command);
        w = readWord();
      }
      if (state_.word.empty()) return true;  // "#if x #go n": the '#' starts the next instruction
      const Command cmd = commandOf(state_.word);
      if (cmd == Command::None) {
        const Word sent = state_.word;
        target(Via::Jump, after, w, sent.view());
        return false;
      }
      emit(w.begin, w.end, Part::Command);
      after = cmd;
      switch (cmd) {
        case Command::If:
          if (!condition(from)) return false;
          continue;  // taken: the command after it runs
        case Command::Try:
          if (!direction(from)) return false;
          continue;  // blocked: the command after it runs
        case Command::Give:
        case Command::Take: {
          const Place c = readWord();
          if (counterOf(state_.word) == Counter::None) {
            // The game skips the rest of the line in silence.
            problem(Fault::BadCounter, from, c);
            return false;
          }
          emit(c.begin, c.end, Part::Counter);
          const Place n = readNumber();
          emit(n.begin, n.end, Part::Number);
          if (state_.number <= 0) return false;  // nothing to give: the line ends
          continue;  // a failed one runs the command after it
        }
        case Command::Send:
        case Command::Zap:
        case Command::Restore: {
          const Place l = readWord();
          const Word sent = state_.word;
          target(cmd == Command::Send ? Via::Send : cmd == Command::Zap ? Via::Zap : Via::Restore, Command::None, l,
                 sent.view());
          return false;
        }
        case Command::Go:
        case Command::Walk:
        case Command::Shoot:
        case Command::Throwstar: direction(from); return false;
        case Command::Put: {
          Direction d;
          if (!direction(from, &d)) return false;
          if (d.base == DirectionWord::Idle) {
            // Any turn of no step is no step: the game puts nothing there.
            out_.hasProblem = true;
            out_.problem = Problem{Fault::PutNowhere, from, pos_, pos_};
            return false;
          }
          tile(from, Fault::BadPut);
          return false;
        }
        case Command::Become: tile(from, Fault::BadBecome); return false;
        case Command::Change:
          if (tile(from, Fault::BadChange)) tile(from, Fault::BadChange);
          return false;
        case Command::Char:
        case Command::Cycle: {
          const Place n = readNumber();
          emit(n.begin, n.end, Part::Number);
          return false;
        }
        case Command::Set:
        case Command::Clear: {
          const Place f = readWord();
          emit(f.begin, f.end, Part::Flag);
          return false;
        }
        case Command::Bind: {
          const Place n = readWord();
          emit(n.begin, n.end, Part::Word);
          return false;
        }
        case Command::Play: {
          // The notes are the rest of the line; blanks in them are no notes.
          int notes = pos_;
          while (notes < out_.end && r_.text[notes] == ' ') ++notes;
          emit(notes, out_.end, Part::Music);
          return false;
        }
        default: return false;  // the rest of the line is not read
      }
    }
    return false;
  }

  // ---- Lines that are not run ----

  void label() {
    const int begin = out_.begin;
    out_.kind = LineKind::Label;
    emit(begin, begin + 1, Part::Mark);
    int end = begin + 1;
    while (end < out_.end && isWordChar(r_.text[end]) && r_.text[end] != ':') ++end;
    emit(begin + 1, end, Part::Label);
    if (begin == 0 && end > begin + 1) {
      out_.hasProblem = true;
      out_.problem = Problem{Fault::FirstLineLabel, begin, begin + 1, end};
    }
    finish(Part::Comment);
  }

  // "'label" alone is a label #zap turned off; anything else a comment.
  void comment() {
    const int begin = out_.begin;
    int end = begin + 1;
    while (end < out_.end && isWordChar(r_.text[end]) && r_.text[end] != ':') ++end;
    int rest = end;
    while (rest < out_.end && r_.text[rest] == ' ') ++rest;
    emit(begin, begin + 1, Part::Mark);
    if (end > begin + 1 && rest == out_.end) {
      out_.kind = LineKind::ZappedLabel;
      emit(begin + 1, end, Part::Label);
    } else {
      out_.kind = LineKind::Comment;
    }
    finish(Part::Comment);
  }

  void choice() {
    const int begin = out_.begin, end = out_.end;
    out_.kind = LineKind::Choice;
    emit(begin, begin + 1, Part::Mark);
    const std::string_view after(reinterpret_cast<const char *>(r_.text) + begin + 1, static_cast<std::size_t>(end - begin - 1));
    const std::string_view link = linkOf(after);
    const Place l{begin + 1, begin + 1 + static_cast<int>(link.size())};
    if (isHelpLink(link)) {
      emit(l.begin, l.end, Part::File);
    } else {
      // Cut unless a ';' or the line's end came within the link's length.
      const bool cut = link.size() == static_cast<std::size_t>(WordMax) && after.size() > link.size() && after[link.size()] != ';';
      target(Via::Choice, Command::None, l, link, cut);
    }
    // The text shown is what follows the ';', or the whole line without one.
    const std::size_t semicolon = after.find(';');
    if (semicolon == std::string_view::npos) {
      finish(Part::Text);
    } else {
      const int at = begin + 1 + static_cast<int>(semicolon);
      emit(at, at + 1, Part::Mark);
      finish(Part::Text);
    }
  }
};

}  // namespace

void readLine(const Program &p, int begin, Line &out, bool spans) {
  const int length = lengthOf(p);
  begin = std::clamp(begin, 0, length);
  const void *cr = begin < length ? std::memchr(p.text + begin, Return, static_cast<std::size_t>(length - begin)) : nullptr;
  const int end = cr ? static_cast<int>(static_cast<const std::uint8_t *>(cr) - p.text) : length;
  LineReader(p, begin, end, out, spans).run();
}

void readLine(const Program &p, int begin, int end, Line &out, bool spans) {
  const int length = lengthOf(p);
  begin = std::clamp(begin, 0, length);
  LineReader(p, begin, std::clamp(end, begin, length), out, spans).run();
}

int nextLine(const Program &p, int begin) {
  const int length = lengthOf(p);
  int at = std::clamp(begin, 0, length);
  while (at < length && p.text[at] != Return) ++at;
  return std::min(at + 1, length);
}

std::string_view lineKindName(LineKind k) {
  switch (k) {
    case LineKind::Empty: return "empty";
    case LineKind::Name: return "name";
    case LineKind::Label: return "label";
    case LineKind::ZappedLabel: return "zapped label";
    case LineKind::Comment: return "comment";
    case LineKind::Command: return "command";
    case LineKind::Move: return "move";
    case LineKind::Text: return "text";
    case LineKind::CentredText: return "centred text";
    case LineKind::Choice: return "choice";
  }
  return "";
}

std::string_view partName(Part p) {
  switch (p) {
    case Part::Mark: return "mark";
    case Part::Command: return "command";
    case Part::Label: return "label";
    case Part::Target: return "target";
    case Part::File: return "file";
    case Part::Direction: return "direction";
    case Part::Condition: return "condition";
    case Part::Flag: return "flag";
    case Part::Counter: return "counter";
    case Part::Number: return "number";
    case Part::Colour: return "colour";
    case Part::Element: return "element";
    case Part::Word: return "word";
    case Part::Music: return "music";
    case Part::Text: return "text";
    case Part::Name: return "name";
    case Part::Comment: return "comment";
    case Part::Blank: return "blank";
    case Part::Ignored: return "ignored";
    case Part::Unknown: return "unknown";
  }
  return "";
}

}  // namespace oop
