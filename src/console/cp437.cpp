// Code page 437: the glyph of every byte as UTF-8, and back from Unicode.
#include <array>
#include <cstdint>

#include "console/glyphs.h"

namespace {

// The code point shown for each byte.  0 and 255 (a no-break space on the
// PC) are sent as plain blanks so that no terminal draws them oddly.
constexpr char32_t Cp437[256] = {
    // 0 to 31: the graphic symbols the PC shows for control codes.
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 32 to 127: ASCII, with the house at 127.
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 128 to 255: accented letters, box drawing, blocks, Greek and maths.
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U' ',
};

// Characters that keyboards produce for glyphs the chart draws with a
// look-alike: Greek beta and mu, the ohm sign, the no-break space.
struct Alias {
  char32_t codePoint;
  int byte;
};
constexpr Alias Aliases[] = {
    {U'β', 225}, {U'μ', 230}, {U'Ω', 234}, {U'ϕ', 237}, {U'\u00A0', 255},
};

struct GlyphTable {
  std::array<std::array<char, 5>, 256> utf8{};
  constexpr GlyphTable() {
    for (int b = 0; b < 256; ++b) {
      char32_t c = Cp437[b];
      auto &out = utf8[b];
      if (c < 0x80) {
        out[0] = static_cast<char>(c);
      } else if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
      }
    }
  }
};
constexpr GlyphTable Glyphs;

}  // namespace

char32_t cp437CodePoint(int byte) {
  if (byte < 0 || byte > 255) return U' ';
  return Cp437[byte];
}

const char *cp437Glyph(int byte) {
  if (byte < 0 || byte > 255) return " ";
  return Glyphs.utf8[byte].data();
}

int cp437FromUnicode(std::uint32_t codePoint) {
  // ASCII, control codes included, is the byte itself.
  if (codePoint < 0x7F) return static_cast<int>(codePoint);
  for (int b = 1; b < 255; ++b)
    if (Cp437[b] == codePoint) return b;
  for (const Alias &a : Aliases)
    if (a.codePoint == codePoint) return a.byte;
  return -1;
}
