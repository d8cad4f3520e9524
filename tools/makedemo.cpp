// Writes the demo world that the editor starts on when no world is named.
#include <cstdio>

int main(int argc, char **argv) {
  (void)argc;
  (void)argv;
  std::fprintf(stderr, "makedemo: not yet written\n");
  return 1;
}
