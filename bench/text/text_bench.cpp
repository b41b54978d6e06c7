// Right-to-left shaping and link scanning: the Latin pass against a bare byte scan (with heap
// allocations counted), one Arabic line, and 100 kB lines of brackets.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/common/alloc_counter.h"
#include "client/bidi/shaping.h"
#include "client/bidi/utf8.h"
#include "client/markdown/markdown.h"

namespace {

// 1,000 texts of 200 characters: words, spaces, digits and punctuation; with `accents`, some
// words carry Latin-1 letters (two bytes each).
std::vector<std::string> latin_texts(bool accents) {
  std::mt19937 rng(7);
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const char32_t accented[] = {0xE9, 0xE8, 0xFC, 0xF1, 0xE7, 0xC5};
  std::vector<std::string> out;
  for (int t = 0; t < 1000; ++t) {
    std::string s;
    size_t chars = 0;
    while (chars < 200) {
      const int r = static_cast<int>(rng() % 20);
      if (r == 0) {
        s += ", ";
        chars += 2;
      } else if (r == 1) {
        s += std::to_string(rng() % 100) + " ";
        chars = client::bidi::code_point_count(s);
      } else if (accents && r == 2) {
        client::bidi::append_utf8(s, accented[rng() % 6]);
        ++chars;
      } else {
        s.push_back(letters[rng() % letters.size()]);
        ++chars;
        if (rng() % 6 == 0) {
          s.push_back(' ');
          ++chars;
        }
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

// The least any right-to-left test must do: look at every byte for one that may start an
// Arabic-script character.
__attribute__((noinline)) bool bare_byte_scan(const std::string& s) {
  for (unsigned char b : s)
    if (b - 0xD8u < 8u || b == 0xE0 || b == 0xEF || b == 0xF0) return true;
  return false;
}

void latin(benchmark::State& state, bool accents, bool baseline) {
  const auto texts = latin_texts(accents);
  size_t allocs = 0;
  for (auto _ : state) {
    const size_t before = bench::allocations();
    for (const std::string& t : texts) {
      if (baseline) {
        benchmark::DoNotOptimize(bare_byte_scan(t));
      } else {
        auto r = client::bidi::bidi_reshape(t);
        benchmark::DoNotOptimize(r);
      }
    }
    allocs += bench::allocations() - before;
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocs));
  state.counters["texts"] = 1000;
}
void BM_ReshapeLatin1000(benchmark::State& s) { latin(s, false, false); }
void BM_ByteScanLatin1000(benchmark::State& s) { latin(s, false, true); }
void BM_ReshapeAccentedLatin1000(benchmark::State& s) { latin(s, true, false); }
void BM_ByteScanAccentedLatin1000(benchmark::State& s) { latin(s, true, true); }
BENCHMARK(BM_ReshapeLatin1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ByteScanLatin1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReshapeAccentedLatin1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ByteScanAccentedLatin1000)->Unit(benchmark::kMicrosecond);

// 200 characters of Arabic words with lam-alef, harakat, digits and one Latin word.
std::string arabic_line() {
  const std::u32string words[] = {U"\u0633\u0644\u0627\u0645", U"\u0628\u064E\u0627\u0628", U"\u0645\u0648\u0633\u064A\u0642\u0649",
                                  U"\u0646\u0648\u062A\u0629", U"\u06A9\u0644\u0627\u0633", U"\u0661\u0662", U"Bach",
                                  U"\u0627\u0644\u0644\u062D\u0646"};
  std::u32string line;
  for (size_t i = 0; line.size() < 200; ++i) {
    line += words[i % 8];
    line += U' ';
  }
  line.resize(200);
  std::string out;
  for (char32_t c : line) client::bidi::append_utf8(out, c);
  return out;
}

void BM_ReshapeArabicLine200(benchmark::State& state) {
  const std::string line = arabic_line();
  for (auto _ : state) {
    auto r = client::bidi::bidi_reshape(line);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ReshapeArabicLine200)->Unit(benchmark::kMicrosecond);

// 100 kB lines made of brackets, in the shapes that make a backtracking matcher slow.
std::string brackets(int shape) {
  const char* unit[] = {"[", "[a](", "[a](b", "]([", "[]()", "[[a]](x(", "[a](http://x)"};
  std::string s;
  while (s.size() < 100'000) s += unit[shape];
  return s;
}

void BM_LinkScan100kB(benchmark::State& state) {
  const std::string line = brackets(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto spans = client::markdown::parse_spans(line);
    benchmark::DoNotOptimize(spans);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_LinkScan100kB)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

}  // namespace
