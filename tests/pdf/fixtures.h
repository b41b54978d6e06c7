#pragma once
// Test fixtures made by code: small PDFs, qpdf checks, temporary folders.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fixtures {

struct TextRun {
  float x = 72, y = 700, size = 12;
  std::string text;
};

struct FixturePage {
  float width = 612, height = 792;
  int rotate = 0;
  // /CropBox left, bottom, right, top; the MediaBox is width by height from media_origin.
  std::optional<std::array<float, 4>> crop_box;
  std::array<float, 2> media_origin{0, 0};
  std::vector<TextRun> text;
  // A rectangle of this colour over the whole page, so renders are not blank.
  std::optional<std::array<float, 3>> fill;
  // Raw content-stream operators appended to the page.
  std::string extra_content;
  // A text field without an appearance stream: only the form layer draws it.
  bool text_field = false;
};

std::vector<uint8_t> make_pdf(const std::vector<FixturePage>& pages);
std::vector<uint8_t> pages_pdf(int count, float width = 612, float height = 792);
// A score-like document: staves, note heads and text on every page.
std::vector<uint8_t> score_pdf(int count);

std::string temp_dir();
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::string& path);

// Runs the argument vector (no shell); the exit code (-1 when it could not run) and its
// standard output and error together.
int run_command(const std::vector<std::string>& args, std::string& output);

// Runs qpdf --check on the bytes; empty when the file passes, else qpdf's output.
std::optional<std::string> qpdf_check_failure(const std::vector<uint8_t>& pdf);
// Encrypts with qpdf (AES-256) under the given user password.
std::vector<uint8_t> qpdf_encrypt(const std::vector<uint8_t>& pdf, const std::string& user_password);

}  // namespace fixtures
