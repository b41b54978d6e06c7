// Writes the cross-device test's default score: two white letter-size pages.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "shared/pdf/blank_pdf.h"

// Generates the PDF in memory and writes it over the one path given; exit code 2 means wrong
// arguments, 1 a failed generation or a stream in error after the write.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_score OUT.pdf\n";
    return 2;
  }
  auto pdf = shared::pdf::generate_blank_pdf({.page_count = 2, .color = {255, 255, 255}});
  if (!pdf) {
    std::cerr << pdf.error().message() << '\n';
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(pdf->data()), std::streamsize(pdf->size()));
  return out.good() ? 0 : 1;
}
