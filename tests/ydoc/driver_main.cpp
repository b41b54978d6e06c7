// Conformance driver: reads commands (docs/ydoc-driver.md) from stdin, answers each with one line.
#include <iostream>
#include <string>

#include "tests/ydoc/script.h"

int main() {
  ydoc_test::Script s;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::cout << s.run(line) << '\n' << std::flush;
  }
  return 0;
}
