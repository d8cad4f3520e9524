// Console: picture formatting, printing and the in-memory backend.
#include <gtest/gtest.h>

#include "screen/console.h"

TEST(PrintUsing, Pictures) {
  struct Case { const char *picture; std::initializer_list<long> values; const char *out; };
  const Case cases[] = {
      {"(##_,##)", {5, 3}, "( 5, 3)"},
      {"_#### ", {7}, "#  7 "},
      {"###/### ", {3, 12}, "  3/ 12 "},
      {"+#####", {1}, "    +1"},
      {"+#####", {-1}, "    -1"},
      {"ST###", {255}, "ST255"},
      {"####", {9999}, "9999"},
      {" ###", {-5}, "  -5"},
      {"#######  [######]", {1234, -1}, "   1234  [    -1]"},
  };
  for (const auto &c : cases) EXPECT_EQ(formatUsing(c.picture, c.values), c.out) << c.picture;
}
