// Inside the interpreter: the search for a label line, which every send,
// #zap and #restore makes in the programs it reaches.
#pragma once

#include <cstdint>
#include <string_view>

#include "oop/oop.h"

// The game's search of a program for a text, with the result and the last
// character the object-language reader's findText gives, made fast for a
// text that starts a line: a carriage return, then a mark that is no
// letter (":label", "'label").  Any other text is searched byte by byte.
std::int16_t findLine(oop::State &s, const oop::Program &p, std::string_view text);
// The label a send of `message` reaches in a program, as oop::findLabel
// finds it.
std::int16_t findLabelLine(oop::State &s, const oop::Program &p, char mark, std::string_view message);
