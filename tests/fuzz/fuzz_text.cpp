// Comment markdown and right-to-left shaping on any bytes: no crash, valid UTF-8 out, output no
// more than a fixed multiple of the input, selections inside the new body, and the link scanner
// equal to the link expression on short lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>

#include "client/bidi/shaping.h"
#include "client/bidi/utf8.h"
#include "client/markdown/markdown.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Steps through the expression's matches and find_link together, each search resuming at the
// previous link's end. For "[a](b)" both must give begin 0, end 6, label "a" and url "b". The last
// call must find nothing, so a link only the scanner sees fails too.
void check_links(std::string_view line) {
  static const std::regex expr(R"(\[([^\[\]]+)\]\(([^()]+)\))");
  const std::string s(line);
  auto it = std::sregex_iterator(s.begin(), s.end(), expr);
  size_t from = 0;
  for (; it != std::sregex_iterator(); ++it) {
    auto m = client::markdown::find_link(line, from);
    check(m.has_value());
    check(m->begin == static_cast<size_t>(it->position(0)));
    check(m->end == m->begin + static_cast<size_t>(it->length(0)));
    check(m->label == (*it)[1].str() && m->url == (*it)[2].str());
    from = m->end;
  }
  check(!client::markdown::find_link(line, from));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace md = client::markdown;
  // The first two bytes become the selection's ends, each 0..255, so they can be reversed or lie
  // past the text. Input under two bytes keeps 0, 0 and is all text.
  size_t a = 0, b = 0;
  if (size >= 2) {
    a = data[0];
    b = data[1];
    data += 2;
    size -= 2;
  }
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  // Uses the size left after the selection bytes: 10 bytes of text allow 94.
  const size_t bound = 3 * size + 64;

  size_t total = 0;
  for (const md::Block& block : md::parse(in)) {
    for (const md::Span& s : block.spans) {
      check(client::bidi::is_valid_utf8(s.text) && client::bidi::is_valid_utf8(s.url));
      total += s.text.size() + s.url.size();
    }
    if (auto marker = md::marker_text(block, md::block_direction(block) == client::bidi::Dir::Rtl))
      check(client::bidi::is_valid_utf8(*marker));
  }
  check(total <= bound);

  for (auto action : {md::MarkupAction::Bold, md::MarkupAction::Link, md::MarkupAction::BulletList,
                      md::MarkupAction::NumberedList}) {
    const md::MarkupResult r = md::apply_markup(in, a, b, action);
    check(client::bidi::is_valid_utf8(r.body));
    check(r.start <= r.end && r.end <= client::bidi::code_point_count(r.body));
    check(r.body.size() <= 2 * bound);
  }

  if (auto shaped = client::bidi::bidi_reshape(in)) {
    check(client::bidi::is_valid_utf8(*shaped));
    check(shaped->size() <= bound);
  } else {
    // An empty result is accepted only for text without right-to-left characters.
    check(!client::bidi::contains_rtl(in));
  }

  // The length cap matters because std::regex can backtrack and recurse deeply on long input.
  if (size <= 256 && client::bidi::is_valid_utf8(in) && in.find('\n') == std::string_view::npos) check_links(in);
  return 0;
}
