// Program entry: joins the command line into the one argument and runs.
#include <string>

#include "app/app.h"

int main(int argc, char **argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return runProgram(text);
}
