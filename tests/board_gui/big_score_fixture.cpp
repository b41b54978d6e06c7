// Writes the long engraved score (tests/pdf/big_score.h) of N pages to PATH, Letter or W × H pt.
//   board_gui_big_score PATH N [W H]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/pdf/big_score.h"
#include "tests/pdf/fixtures.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) return 2;
  const int n = std::atoi(argv[2]);
  const int w = argc == 5 ? std::atoi(argv[3]) : 612, h = argc == 5 ? std::atoi(argv[4]) : 792;
  if (n <= 0 || w <= 80 || h <= 80) return 2;
  fixtures::write_file(argv[1], fixtures::big_score_pdf(n, w, h));
  return 0;
}
