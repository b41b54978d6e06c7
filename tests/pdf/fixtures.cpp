/*
 * Builds PDF test documents in memory and runs outside commands on them. The page builders fill in
 * a list of page descriptions, and one function turns that list into content streams, page
 * dictionaries and an optional form, then serialises the lot. The qpdf helpers go through the
 * disk: they put the bytes in a fresh temporary directory, run the tool, collect its output and
 * delete what they made. Building a document, making a directory and encrypting report failure by
 * throwing, while running a command reports it as -1.
 */
#include "tests/pdf/fixtures.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "shared/pdf/pdf_writer.h"

namespace fixtures {
using namespace shared::pdf;

std::vector<uint8_t> make_pdf(const std::vector<FixturePage>& pages) {
  Document doc("1.7");
  // Each page names the tree as its Parent before the list of kids is known, so the number is
  // reserved here and the dictionary filled in after the loop.
  Ref tree = doc.reserve();
  Dict font;
  font.set("Type", name("Font")).set("Subtype", name("Type1")).set("BaseFont", name("Helvetica"))
      .set("Encoding", name("WinAnsiEncoding"));
  Ref font_ref = doc.add(std::move(font));
  Array kids, fields;
  for (const auto& p : pages) {
    std::string content;
    // The fill is written before the text because PDF paints in order: later, it would cover the
    // words.
    if (p.fill)
      content += float_text((*p.fill)[0]) + " " + float_text((*p.fill)[1]) + " " + float_text((*p.fill)[2]) +
                 " rg 0 0 " + float_text(p.width) + " " + float_text(p.height) + " re f\n";
    for (const auto& t : p.text) {
      // Td moves relative to the current line start, and BT resets that, so a text object per run
      // keeps each x and y absolute.
      content += "BT /F1 " + float_text(t.size) + " Tf " + float_text(t.x) + " " + float_text(t.y) + " Td (";
      for (char ch : t.text) {
        // Parentheses and backslashes delimit or escape a PDF literal string: "a(b" has to be
        // written as "a\(b".
        if (ch == '(' || ch == ')' || ch == '\\') content += '\\';
        content += ch;
      }
      content += ") Tj ET\n";
    }
    content += p.extra_content;
    Stream s;
    s.data.assign(content.begin(), content.end());
    Ref c = doc.add(std::move(s));
    // Reserved early because a text field's widget points back to its page through P.
    Ref page_ref = doc.reserve();
    Dict res;
    Dict fonts;
    fonts.set("F1", font_ref).set("Helv", font_ref);
    res.set("Font", std::move(fonts));
    Dict page;
    page.set("Type", name("Page")).set("Parent", tree)
        .set("MediaBox", Array{0, 0, Real{p.width}, Real{p.height}}).set("Resources", std::move(res))
        .set("Contents", c);
    // The box is two corners, not a corner and a size: origin (10, 20) with a 612 × 792 page gives
    // [10 20 622 812].
    if (p.media_origin[0] != 0 || p.media_origin[1] != 0)
      page.set("MediaBox", Array{Real{p.media_origin[0]}, Real{p.media_origin[1]}, Real{p.media_origin[0] + p.width},
                                 Real{p.media_origin[1] + p.height}});
    if (p.rotate) page.set("Rotate", p.rotate);
    if (p.crop_box)
      page.set("CropBox", Array{Real{(*p.crop_box)[0]}, Real{(*p.crop_box)[1]}, Real{(*p.crop_box)[2]},
                                Real{(*p.crop_box)[3]}});
    // Field and widget share one dictionary, so the same reference goes into the page's Annots and
    // the form's Fields. There is no AP entry: a renderer showing the value has to build its look
    // from V and DA.
    if (p.text_field) {
      Dict w;
      w.set("Type", name("Annot")).set("Subtype", name("Widget")).set("FT", name("Tx"))
          .set("T", LiteralString{"name"}).set("V", LiteralString{"WWWWWWWW"})
          .set("DA", LiteralString{"/Helv 40 Tf 0 g"}).set("Rect", Array{50, 500, 550, 600})
          .set("F", 4).set("P", page_ref);
      Ref wref = doc.add(std::move(w));
      page.set("Annots", Array{wref});
      fields.push_back(wref);
    }
    doc.set(page_ref, std::move(page));
    kids.push_back(page_ref);
  }
  Dict tree_dict;
  tree_dict.set("Type", name("Pages")).set("Kids", std::move(kids)).set("Count", static_cast<int64_t>(pages.size()));
  doc.set(tree, std::move(tree_dict));
  Dict catalog;
  catalog.set("Type", name("Catalog")).set("Pages", tree);
  if (!fields.empty()) {
    Dict dr, dr_fonts;
    // The DA strings select their font as Helv, a name looked up in these form resources.
    dr_fonts.set("Helv", font_ref);
    dr.set("Font", std::move(dr_fonts));
    Dict form;
    form.set("Fields", std::move(fields)).set("DR", std::move(dr)).set("DA", LiteralString{"/Helv 0 Tf 0 g"});
    catalog.set("AcroForm", std::move(form));
  }
  doc.set_root(doc.add(std::move(catalog)));
  auto bytes = doc.write();
  if (!bytes) throw std::runtime_error(bytes.error());
  return *bytes;
}

std::vector<uint8_t> pages_pdf(int count, float width, float height) {
  std::vector<FixturePage> pages(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    pages[static_cast<size_t>(i)].width = width;
    pages[static_cast<size_t>(i)].height = height;
    // The baseline starts 72 points from the left and top edges: y is 720 on a 792-point page.
    // Labels count from 1.
    pages[static_cast<size_t>(i)].text.push_back({72, height - 72, 24, "Page " + std::to_string(i + 1)});
  }
  return make_pdf(pages);
}

std::vector<uint8_t> score_pdf(int count) {
  std::vector<FixturePage> pages(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto& p = pages[static_cast<size_t>(i)];
    p.text.push_back({200, 750, 20, "Etude " + std::to_string(i + 1)});
    // Set once for the whole page: no later operator saves or restores the graphics state.
    std::string c = "0 g 0.6 w\n";
    for (int staff = 0; staff < 10; ++staff) {
      // Ten staves 66 points apart run from 700 down to 106, whose lowest line is at 82.
      const float top = 700.f - staff * 66.f;
      for (int line = 0; line < 5; ++line) {
        const float y = top - line * 6.f;
        c += "50 " + float_text(y) + " m 562 " + float_text(y) + " l S\n";
      }
      for (int note = 0; note < 24; ++note) {
        // The remainder, 0 to 8, times half a line gap keeps heads between the top and bottom
        // lines. On page 0, staff 0, note 1 gives 7, so 21 points below the top. Adding i makes
        // neighbouring pages differ.
        const float x = 70.f + note * 20.f, y = top - static_cast<float>((note * 7 + staff * 3 + i) % 9) * 3.f;
        // A note head (four Bézier quarters) and its stem.
        const std::string X = float_text(x), Y = float_text(y);
        c += float_text(x + 4) + " " + Y + " m " + float_text(x + 4) + " " + float_text(y + 2.2f) + " " +
             float_text(x + 2.2f) + " " + float_text(y + 3) + " " + X + " " + float_text(y + 3) + " c " +
             float_text(x - 2.2f) + " " + float_text(y + 3) + " " + float_text(x - 4) + " " + float_text(y + 2.2f) +
             " " + float_text(x - 4) + " " + Y + " c " + float_text(x - 4) + " " + float_text(y - 2.2f) + " " +
             float_text(x - 2.2f) + " " + float_text(y - 3) + " " + X + " " + float_text(y - 3) + " c " +
             float_text(x + 2.2f) + " " + float_text(y - 3) + " " + float_text(x + 4) + " " + float_text(y - 2.2f) +
             " " + float_text(x + 4) + " " + Y + " c f\n";
        // The stem stands 0.4 inside the head's right edge, so the two join.
        c += float_text(x + 3.6f) + " " + Y + " m " + float_text(x + 3.6f) + " " + float_text(y + 20) + " l S\n";
      }
    }
    p.extra_content = c;
  }
  return make_pdf(pages);
}

std::string temp_dir() {
  // mkdtemp overwrites the X's in place, so this must be a writable array. The caller removes the
  // directory.
  char tmpl[] = "/tmp/cantelior-pdf-XXXXXX";
  char* d = mkdtemp(tmpl);
  if (!d) throw std::runtime_error("mkdtemp failed");
  return d;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

int run_command(const std::vector<std::string>& args, std::string& output) {
  // Spawned, not forked: a forked child of this many-threaded process could block on a lock
  // (the allocator's) that another thread held at the fork.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipefd[2];
  // Close-on-exec keeps the original descriptors out of spawned programs; the copies made below as
  // 1 and 2 lack the flag and survive.
  if (pipe2(pipefd, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 2);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // Without this the parent would itself hold a write end, and read would never report the end of
  // the output.
  close(pipefd[1]);
  if (spawned != 0) {
    close(pipefd[0]);
    return -1;
  }
  // A command that does not end is killed at the deadline: a failure, not a hung test.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool timed_out = false;
  char buf[4096];
  for (;;) {
    // Recomputed each round, so a command that keeps printing cannot extend its time.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{pipefd[0], POLLIN, 0};
    const int r = poll(&p, 1, int(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      timed_out = r == 0;
      break;
    }
    const ssize_t n = read(pipefd[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buf, static_cast<size_t>(n));
  }
  close(pipefd[0]);
  if (timed_out) {
    kill(pid, SIGKILL);
    output += "\n(" + args[0] + " did not end within 120 s: killed)";
  }
  int status = 0;
  // The child is reaped after a kill too, or it would stay a zombie.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) return -1;
  // Death by a signal gives -1, which no real exit code (0 to 255) can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<std::string> qpdf_check_failure(const std::vector<uint8_t>& pdf) {
  std::string dir = temp_dir();
  std::string path = dir + "/check.pdf";
  write_file(path, pdf);
  std::string out;
  int rc = run_command({"qpdf", "--check", path}, out);
  // rmdir takes only an empty directory, so the file goes first.
  std::remove(path.c_str());
  rmdir(dir.c_str());
  // qpdf exits 0 when clean, 3 on warnings: both are failures for files we write, except 0.
  if (rc == 0) return std::nullopt;
  return "qpdf exit " + std::to_string(rc) + ": " + out;
}

std::vector<uint8_t> qpdf_encrypt(const std::vector<uint8_t>& pdf, const std::string& user_password) {
  std::string dir = temp_dir();
  std::string in = dir + "/in.pdf", out_path = dir + "/out.pdf";
  write_file(in, pdf);
  std::string out;
  // The arguments reach qpdf without a shell, so spaces or quotes in the password need no
  // escaping.
  int rc = run_command({"qpdf", "--encrypt", user_password, "owner-secret", "256", "--", in, out_path}, out);
  if (rc != 0) throw std::runtime_error("qpdf --encrypt failed: " + out);
  auto bytes = read_file(out_path);
  std::remove(in.c_str());
  std::remove(out_path.c_str());
  rmdir(dir.c_str());
  return bytes;
}

}  // namespace fixtures
