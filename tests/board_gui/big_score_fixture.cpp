// Writes the long engraved score (tests/pdf/big_score.h) of N pages to PATH.
//   board_gui_big_score PATH N
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/pdf/big_score.h"
#include "tests/pdf/fixtures.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int n = std::atoi(argv[2]);
  if (n <= 0) return 2;
  fixtures::write_file(argv[1], fixtures::big_score_pdf(n));
  return 0;
}
