// Screenshots and pixel counts for the Xvfb scripts, in one quick process instead of ImageMagick's
// per-pixel interpreter:
//   screen_probe shot OUT.png                  the root window, as PNG
//   screen_probe count PNG X Y W H EXPR        pixels of the region (clipped to the image) where EXPR holds
//   screen_probe points PNG X Y W H EXPR       "X Y" of each such pixel, row by row
//   screen_probe pixel PNG X Y                 "R G B", 0..255
//   screen_probe watch MS MAX_MS X Y W H COLS ROWS EXPR...
//                                              a screenshot every MS milliseconds for MAX_MS, the
//                                              region cut into COLS × ROWS cells: per shot a line
//                                              "T N..." (milliseconds since the first, then each
//                                              cell's count of each EXPR, cell by cell, row by row),
//                                              flushed at once; with SHOTS_DIR set, each shot also
//                                              as SHOTS_DIR/T.png
// EXPR is a formula over r, g, b in 0..1 (numbers, + - * /, abs(), comparisons, && || !, ?:), as
// the scripts wrote them for ImageMagick's -fx.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <memory>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

struct Node {
  enum Kind { Num, R, G, B, Neg, Not, Abs, Bin, Cond } kind = Num;
  double v = 0;
  int op = 0;  // Bin: one of the codes below
  std::unique_ptr<Node> a, b, c;
};
using P = std::unique_ptr<Node>;
enum Op { And, Or, Add, Sub, Mul, Div, Lt, Gt, Le, Ge, Eq, Ne };
int op_code(const std::string& o) {
  const char* names[] = {"&&", "||", "+", "-", "*", "/", "<", ">", "<=", ">=", "==", "!="};
  for (int i = 0; i < 12; ++i) if (o == names[i]) return i;
  throw std::runtime_error("unknown operator " + o);
}

class Parser {
 public:
  explicit Parser(const std::string& s) : s_(s) {}
  P parse() {
    P n = cond();
    skip();
    if (i_ != s_.size()) throw std::runtime_error("unexpected '" + s_.substr(i_) + "'");
    return n;
  }

 private:
  void skip() { while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_; }
  bool eat(const char* t) {
    skip();
    const size_t n = std::strlen(t);
    if (s_.compare(i_, n, t) != 0) return false;
    // "<" is not the start of "<=", "!" not of "!=".
    if (n == 1 && (t[0] == '<' || t[0] == '>' || t[0] == '!' || t[0] == '=') && i_ + 1 < s_.size() && s_[i_ + 1] == '=') return false;
    i_ += n;
    return true;
  }
  static P bin(std::string op, P a, P b) {
    auto n = std::make_unique<Node>();
    n->kind = Node::Bin; n->op = op_code(op); n->a = std::move(a); n->b = std::move(b);
    return n;
  }
  P cond() {
    P c = orx();
    if (!eat("?")) return c;
    P a = cond();
    if (!eat(":")) throw std::runtime_error("':' expected");
    P b = cond();
    auto n = std::make_unique<Node>();
    n->kind = Node::Cond; n->a = std::move(c); n->b = std::move(a); n->c = std::move(b);
    return n;
  }
  P orx() { P a = andx(); while (eat("||")) a = bin("||", std::move(a), andx()); return a; }
  P andx() { P a = cmp(); while (eat("&&")) a = bin("&&", std::move(a), cmp()); return a; }
  P cmp() {
    P a = sum();
    for (;;) {
      const char* ops[] = {"<=", ">=", "==", "!=", "<", ">"};
      bool hit = false;
      for (const char* o : ops) if (eat(o)) { a = bin(o, std::move(a), sum()); hit = true; break; }
      if (!hit) return a;
    }
  }
  P sum() {
    P a = prod();
    for (;;) {
      if (eat("+")) a = bin("+", std::move(a), prod());
      else if (eat("-")) a = bin("-", std::move(a), prod());
      else return a;
    }
  }
  P prod() {
    P a = unary();
    for (;;) {
      if (eat("*")) a = bin("*", std::move(a), unary());
      else if (eat("/")) a = bin("/", std::move(a), unary());
      else return a;
    }
  }
  P unary() {
    auto n = std::make_unique<Node>();
    if (eat("-")) { n->kind = Node::Neg; n->a = unary(); return n; }
    if (eat("!")) { n->kind = Node::Not; n->a = unary(); return n; }
    if (eat("+")) return unary();
    return atom();
  }
  P atom() {
    skip();
    auto n = std::make_unique<Node>();
    if (eat("(")) {
      P e = cond();
      if (!eat(")")) throw std::runtime_error("')' expected");
      return e;
    }
    if (eat("abs")) {
      if (!eat("(")) throw std::runtime_error("'(' expected after abs");
      n->kind = Node::Abs; n->a = cond();
      if (!eat(")")) throw std::runtime_error("')' expected");
      return n;
    }
    if (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.')) {
      char* end = nullptr;
      n->v = std::strtod(s_.c_str() + i_, &end);
      i_ = static_cast<size_t>(end - s_.c_str());
      return n;
    }
    if (i_ < s_.size()) {
      const char c = s_[i_];
      const bool alone = i_ + 1 >= s_.size() || !std::isalnum(static_cast<unsigned char>(s_[i_ + 1]));
      if (alone && (c == 'r' || c == 'g' || c == 'b')) {
        ++i_;
        n->kind = c == 'r' ? Node::R : c == 'g' ? Node::G : Node::B;
        return n;
      }
    }
    throw std::runtime_error("unexpected '" + s_.substr(i_) + "'");
  }
  const std::string& s_;
  size_t i_ = 0;
};

double eval(const Node& n, double r, double g, double b) {
  switch (n.kind) {
    case Node::Num: return n.v;
    case Node::R: return r;
    case Node::G: return g;
    case Node::B: return b;
    case Node::Neg: return -eval(*n.a, r, g, b);
    case Node::Not: return eval(*n.a, r, g, b) == 0 ? 1 : 0;
    case Node::Abs: return std::fabs(eval(*n.a, r, g, b));
    case Node::Cond: return eval(*n.a, r, g, b) != 0 ? eval(*n.b, r, g, b) : eval(*n.c, r, g, b);
    case Node::Bin: break;
  }
  switch (n.op) {
    case And: return eval(*n.a, r, g, b) != 0 && eval(*n.b, r, g, b) != 0;
    case Or: return eval(*n.a, r, g, b) != 0 || eval(*n.b, r, g, b) != 0;
    default: break;
  }
  const double x = eval(*n.a, r, g, b), y = eval(*n.b, r, g, b);
  switch (n.op) {
    case Add: return x + y;
    case Sub: return x - y;
    case Mul: return x * y;
    case Div: return y == 0 ? 0 : x / y;
    case Lt: return x < y;
    case Gt: return x > y;
    case Le: return x <= y;
    case Ge: return x >= y;
    case Eq: return x == y;
    default: return x != y;
  }
}

struct Image {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
};

Image load(const char* path) {
  Image im;
  int n = 0;
  unsigned char* d = stbi_load(path, &im.w, &im.h, &n, 3);
  if (!d) throw std::runtime_error(std::string("cannot read ") + path);
  im.rgb.assign(d, d + size_t(im.w) * im.h * 3);
  stbi_image_free(d);
  return im;
}

int shift_of(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) { mask >>= 1; ++s; }
  return s;
}

// The root window of DPY, as RGB.
bool grab(Display* dpy, Image& im) {
  const Window root = DefaultRootWindow(dpy);
  XWindowAttributes a{};
  XGetWindowAttributes(dpy, root, &a);
  XImage* xi = XGetImage(dpy, root, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if (!xi) return false;
  im.w = a.width;
  im.h = a.height;
  im.rgb.resize(size_t(a.width) * a.height * 3);
  const int rs = shift_of(xi->red_mask), gs = shift_of(xi->green_mask), bs = shift_of(xi->blue_mask);
  const bool direct = xi->bits_per_pixel == 32 && xi->byte_order == LSBFirst;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      unsigned long p;
      if (direct) {
        const auto* q = reinterpret_cast<const unsigned char*>(xi->data) + size_t(y) * xi->bytes_per_line + size_t(x) * 4;
        p = q[0] | (unsigned long)q[1] << 8 | (unsigned long)q[2] << 16 | (unsigned long)q[3] << 24;
      } else {
        p = XGetPixel(xi, x, y);
      }
      unsigned char* o = &im.rgb[(size_t(y) * a.width + x) * 3];
      o[0] = static_cast<unsigned char>((p & xi->red_mask) >> rs);
      o[1] = static_cast<unsigned char>((p & xi->green_mask) >> gs);
      o[2] = static_cast<unsigned char>((p & xi->blue_mask) >> bs);
    }
  XDestroyImage(xi);
  return true;
}

bool write_png(const Image& im, const std::string& out) {
  // Quick rather than small: the file lives for a few reads.
  stbi_write_png_compression_level = 1;
  stbi_write_force_png_filter = 0;
  // Written beside and renamed, so a reader never sees half a file.
  const std::string tmp = out + ".part";
  if (!stbi_write_png(tmp.c_str(), im.w, im.h, 3, im.rgb.data(), im.w * 3)) return false;
  return std::rename(tmp.c_str(), out.c_str()) == 0;
}

// EXPR's value a colour, worked out once per colour met (2 unknown, else 0 or 1): a screen holds
// few colours, so a shot is counted at the speed of a table look-up.
struct Verdicts {
  const Node& e;
  std::vector<unsigned char> seen = std::vector<unsigned char>(size_t(1) << 24, 2);
  bool operator()(const unsigned char* p) {
    unsigned char& v = seen[size_t(p[0]) << 16 | size_t(p[1]) << 8 | p[2]];
    if (v == 2) v = eval(e, p[0] / 255.0, p[1] / 255.0, p[2] / 255.0) != 0;
    return v;
  }
};

long count_in(const Image& im, int x, int y, int w, int h, Verdicts& holds) {
  const int x0 = std::max(0, x), y0 = std::max(0, y), x1 = std::min(im.w, x + w), y1 = std::min(im.h, y + h);
  long n = 0;
  for (int yy = y0; yy < y1; ++yy)
    for (int xx = x0; xx < x1; ++xx) n += holds(&im.rgb[(size_t(yy) * im.w + xx) * 3]);
  return n;
}

int shot(const char* out) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) { std::fprintf(stderr, "no display\n"); return 1; }
  Image im;
  const bool ok = grab(dpy, im);
  XCloseDisplay(dpy);
  if (!ok) { std::fprintf(stderr, "no image\n"); return 1; }
  return write_png(im, out) ? 0 : 1;
}

// Shots on a steady beat (one late shot does not shift the next), counted as they are taken.
int watch(int period_ms, int max_ms, int x, int y, int w, int h, int cols, int rows, const std::vector<P>& exprs) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) { std::fprintf(stderr, "no display\n"); return 1; }
  const char* dir = std::getenv("SHOTS_DIR");
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  Image im;
  std::vector<Verdicts> holds;
  holds.reserve(exprs.size());
  for (const P& e : exprs) holds.push_back(Verdicts{*e});
  for (long k = 0;; ++k) {
    const auto due = start + std::chrono::milliseconds(k * period_ms);
    if (due > start + std::chrono::milliseconds(max_ms)) break;
    if (due > clock::now()) std::this_thread::sleep_until(due);
    if (!grab(dpy, im)) { std::fprintf(stderr, "no image\n"); XCloseDisplay(dpy); return 1; }
    const long t = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
    std::printf("%ld", t);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const int cx = x + w * c / cols, cy = y + h * r / rows;
        const int cw = x + w * (c + 1) / cols - cx, ch = y + h * (r + 1) / rows - cy;
        for (Verdicts& v : holds) std::printf(" %ld", count_in(im, cx, cy, cw, ch, v));
      }
    std::printf("\n");
    std::fflush(stdout);
    if (dir && *dir) write_png(im, std::string(dir) + "/" + std::to_string(t) + ".png");
  }
  XCloseDisplay(dpy);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "shot" && argc == 3) return shot(argv[2]);
    if (cmd == "pixel" && argc == 5) {
      const Image im = load(argv[2]);
      // Outside the image, the nearest edge pixel (as ImageMagick reads it).
      const int x = std::clamp(std::atoi(argv[3]), 0, im.w - 1), y = std::clamp(std::atoi(argv[4]), 0, im.h - 1);
      const unsigned char* p = &im.rgb[(size_t(y) * im.w + x) * 3];
      std::printf("%d %d %d\n", p[0], p[1], p[2]);
      return 0;
    }
    if ((cmd == "count" || cmd == "points") && argc == 8) {
      const Image im = load(argv[2]);
      const int x0 = std::max(0, std::atoi(argv[3])), y0 = std::max(0, std::atoi(argv[4]));
      const int x1 = std::min(im.w, std::atoi(argv[3]) + std::atoi(argv[5]));
      const int y1 = std::min(im.h, std::atoi(argv[4]) + std::atoi(argv[6]));
      const std::string expr = argv[7];
      const P e = Parser(expr).parse();
      if (cmd == "count") {
        Verdicts holds{*e};
        std::printf("%ld\n", count_in(im, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), holds));
        return 0;
      }
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          const unsigned char* p = &im.rgb[(size_t(y) * im.w + x) * 3];
          if (eval(*e, p[0] / 255.0, p[1] / 255.0, p[2] / 255.0) != 0) std::printf("%d %d\n", x, y);
        }
      return 0;
    }
    if (cmd == "watch" && argc >= 11) {
      std::vector<std::string> texts(argv + 10, argv + argc);
      std::vector<P> exprs;
      for (const std::string& t : texts) exprs.push_back(Parser(t).parse());
      return watch(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                   std::atoi(argv[7]), std::max(1, std::atoi(argv[8])), std::max(1, std::atoi(argv[9])), exprs);
    }
    std::fprintf(stderr, "usage: screen_probe shot OUT | count|points PNG X Y W H EXPR | pixel PNG X Y | watch MS MAX_MS X Y W H COLS ROWS EXPR...\n");
    return 2;
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "screen_probe: %s\n", ex.what());
    return 2;
  }
}
