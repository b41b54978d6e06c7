// Reads a screenshot (PNG) with stb_image and prints what the board check needs:
//   probe SHOT.png page    -> "X Y" of the top-left black corner square (the page's top-left corner)
//   probe SHOT.png square  -> "X Y W": the same and the page's width in pixels, from the left square's
//                             left edge to the right square's right edge (612 pt at the zoom)
//   probe SHOT.png band    -> "Y" of the first row with a black run wider than 300 px
//   probe SHOT.png visible -> "H" the longest run of board-fill rows down the column x = 3
//   probe SHOT.png pixel X Y -> "R G B" at (X, Y)
//   probe SHOT.png count X0 Y0 X1 Y1 R G B TOL -> how many pixels of the box are within TOL of (R, G, B)
//   probe SHOT.png side    -> "X Y S": the top-left corner square and its side in pixels (40 pt at the zoom)
//   probe SHOT.png bits X Y Z -> the number in the ten 8-pt cells of a page whose top-left corner is at
//                             (X, Y), shown at Z pixels per point (bit 0 leftmost at x = 50 pt, 28 pt down)
//   probe SHOT.png corner N -> "X Y W": the top-left corner square of the page whose cells read N, and
//                             the page's width in pixels (as for square)
//   probe SHOT.png region X Y W H -> a hash of the box's pixels (equal boxes, equal hashes)
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int w = 0, h = 0;
unsigned char* px = nullptr;

const unsigned char* at(int x, int y) { return px + (size_t(y) * w + x) * 4; }
bool black(int x, int y) {
  const unsigned char* p = at(x, y);
  return p[0] <= 6 && p[1] <= 6 && p[2] <= 6;
}
bool black_block(int x, int y) {
  for (int dy = 0; dy < 10; ++dy)
    for (int dx = 0; dx < 10; ++dx)
      if (!black(x + dx, y + dy)) return false;
  return true;
}
// The cells of a page whose top-left corner is at (x0, y0) at z pixels per point; -1 off the shot.
int bits(int x0, int y0, double z) {
  int v = 0;
  for (int b = 0; b < 10; ++b) {
    const int x = x0 + int((50 + 8 * b + 4) * z + 0.5), y = y0 + int(28 * z + 0.5);
    if (x < 0 || y < 0 || x >= w || y >= h) return -1;
    if (black(x, y)) v |= 1 << b;
  }
  return v;
}
bool board_fill(int x, int y) {
  const unsigned char* p = at(x, y);
  return std::abs(p[0] - 20) <= 2 && std::abs(p[1] - 18) <= 2 && std::abs(p[2] - 16) <= 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  int n = 0;
  px = stbi_load(argv[1], &w, &h, &n, 4);
  if (!px) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  if (!std::strcmp(argv[2], "bits") && argc == 6) {
    const int v = bits(std::atoi(argv[3]), std::atoi(argv[4]), std::atof(argv[5]));
    if (v < 0) return 1;
    std::printf("%d\n", v);
    return 0;
  }
  if (!std::strcmp(argv[2], "corner") && argc == 4) {
    const int want = std::atoi(argv[3]);
    for (int y = 0; y + 10 < h; ++y)
      for (int x = 0; x + 10 < w; ++x) {
        if ((x > 0 && black(x - 1, y)) || (y > 0 && black(x, y - 1)) || !black_block(x, y)) continue;
        int end = x;
        while (end < w && black(end, y + 5)) ++end;
        if (bits(x, y, (end - x) / 40.0) != want) continue;
        // The page's width: on to the right corner square's right edge.
        while (end < w && !black(end, y + 5)) ++end;
        while (end < w && black(end, y + 5)) ++end;
        std::printf("%d %d %d\n", x, y, end - x);
        return 0;
      }
    return 1;
  }
  if (!std::strcmp(argv[2], "page") || !std::strcmp(argv[2], "square") || !std::strcmp(argv[2], "side")) {
    // The first black pixel in reading order whose 10 × 10 block is black: a corner square.
    for (int y = 0; y + 10 < h; ++y)
      for (int x = 0; x + 10 < w; ++x) {
        if (black(x, y) && black_block(x, y)) {
          if (!std::strcmp(argv[2], "page")) {
            std::printf("%d %d\n", x, y);
          } else if (!std::strcmp(argv[2], "side")) {
            int end = x;
            while (end < w && black(end, y + 5)) ++end;
            std::printf("%d %d %d\n", x, y, end - x);
          } else {
            int end = x;
            while (end < w && black(end, y + 5)) ++end;
            while (end < w && !black(end, y + 5)) ++end;
            while (end < w && black(end, y + 5)) ++end;
            std::printf("%d %d %d\n", x, y, end - x);
          }
          return 0;
        }
      }
    return 1;
  }
  if (!std::strcmp(argv[2], "band")) {
    for (int y = 0; y < h; ++y) {
      int run = 0, best = 0;
      for (int x = 0; x < w; ++x) {
        run = black(x, y) ? run + 1 : 0;
        if (run > best) best = run;
      }
      if (best > 300) {
        std::printf("%d\n", y);
        return 0;
      }
    }
    return 1;
  }
  if (!std::strcmp(argv[2], "pixel") && argc == 5) {
    const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
    if (x < 0 || y < 0 || x >= w || y >= h) return 1;
    const unsigned char* p = at(x, y);
    std::printf("%d %d %d\n", p[0], p[1], p[2]);
    return 0;
  }
  if (!std::strcmp(argv[2], "count") && argc == 11) {
    int v[8];
    for (int i = 0; i < 8; ++i) v[i] = std::atoi(argv[3 + i]);
    int n = 0;
    for (int y = std::max(v[1], 0); y <= std::min(v[3], h - 1); ++y)
      for (int x = std::max(v[0], 0); x <= std::min(v[2], w - 1); ++x) {
        const unsigned char* p = at(x, y);
        n += std::abs(p[0] - v[4]) <= v[7] && std::abs(p[1] - v[5]) <= v[7] && std::abs(p[2] - v[6]) <= v[7];
      }
    std::printf("%d\n", n);
    return 0;
  }
  if (!std::strcmp(argv[2], "region") && argc == 7) {
    const int x0 = std::atoi(argv[3]), y0 = std::atoi(argv[4]), bw = std::atoi(argv[5]), bh = std::atoi(argv[6]);
    if (x0 < 0 || y0 < 0 || bw <= 0 || bh <= 0 || x0 + bw > w || y0 + bh > h) return 1;
    unsigned long long hash = 14695981039346656037ull;  // FNV-1a
    for (int y = y0; y < y0 + bh; ++y)
      for (int x = x0; x < x0 + bw; ++x)
        for (int c = 0; c < 3; ++c) hash = (hash ^ at(x, y)[c]) * 1099511628211ull;
    std::printf("%016llx\n", hash);
    return 0;
  }
  if (!std::strcmp(argv[2], "visible")) {
    int run = 0, best = 0;
    for (int y = 0; y < h; ++y) {
      run = board_fill(3, y) ? run + 1 : 0;
      if (run > best) best = run;
    }
    std::printf("%d\n", best);
    return 0;
  }
  return 2;
}
