// The labels the help pages give keys.
#include "console/keys.h"

std::string helpLabel(const Key &k) {
  struct Named {
    Key key;
    const char *label;
  };
  // The help file's own spellings: four characters at most.
  static const Named named[] = {
      {Esc, "Esc"},     {Enter, "Ent"},   {Tab, "Tab"},   {Backspace, "BS"}, {key(' '), "Spc"},
      {Up, "Up"},       {Down, "Down"},   {Left, "Left"}, {Right, "Rght"},   {Home, "Home"},
      {End, "End"},     {PgUp, "PgUp"},   {PgDn, "PgDn"}, {Insert, "Ins"},   {Delete, "Del"},
  };
  for (const Named &n : named)
    if (k.is(n.key)) return n.label;
  if (k.length == 1 && k.code >= 1 && k.code <= 26) return std::string{'^', static_cast<char>('A' + k.code - 1)};
  if (k.length == 1 && k.code > ' ' && k.code < 127) return std::string(1, static_cast<char>(k.code));
  if (k.length != 2) return "";
  for (int n = 1; n <= 12; ++n)
    if (k.is(F(n))) return "F" + std::to_string(n);
  for (const keycodes::AltRow &row : keycodes::AltRows)
    for (int i = 0; row.plain[i] != '\0'; ++i)
      if (k.code == row.firstScan + i) {
        char c = row.plain[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return std::string("A-") + c;
      }
  return "";
}
