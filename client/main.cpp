#include <cstdio>

int main(int argc, char** argv) {
  std::printf("Cantelior: annotate sheet music in PDF files, alone or in shared rooms.\n");
  return 0;
}
