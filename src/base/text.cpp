// Small text helpers.
#include "base/text.h"

// Keeps positive and negative numbers equally wide: 7 gives " 7 ", -7 gives "-7 "; zero takes the
// blank.
std::string numberText(long n) {
  if (n < 0) return "-" + std::to_string(-n) + " ";
  return " " + std::to_string(n) + " ";
}
