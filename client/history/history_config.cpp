#include "client/history/history_config.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace client::history {

namespace codec = shared::codec;

shared::Result<HistoryConfig> read_history_config(std::string_view text) {
  if (!codec::valid_utf8(text)) return shared::fail("the text is not UTF-8");
  auto tape = codec::parse_json(text);
  if (!tape) return shared::fail(tape.error());
  return codec::from_json_value<HistoryConfig>(*tape, 0);
}

namespace {

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Field-by-field equality in which floats compare by their bits, so that a cached text is
// reused only when it would be written identically.
bool same_comments(const std::vector<CommentData>& a, const std::vector<CommentData>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const CommentData& x = a[i];
    const CommentData& y = b[i];
    if (x.id != y.id || x.author != y.author || x.page_index != y.page_index || !same_bits(x.pos.x, y.pos.x) ||
        !same_bits(x.pos.y, y.pos.y) || x.text != y.text || x.color != y.color || x.timestamp != y.timestamp)
      return false;
  }
  return true;
}

// Replaces every byte that does not start a well-formed UTF-8 sequence with U+FFFD. The JSON
// structure is ASCII, so only string contents change.
std::string to_valid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 16);
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (n && i + n <= s.size() && codec::valid_utf8(s.substr(i, n))) {
      out.append(s, i, n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

// A room's list sits two levels inside the file object: four more spaces on every inner line.
constexpr std::string_view kRoomListIndent = "\n    ";

}  // namespace

const HistoryWriter::CachedRoom& HistoryWriter::room(const std::string& code, const std::vector<CommentData>& comments) {
  CachedRoom& room = rooms_[code];
  room.used = true;
  if (!room.text.empty() && same_comments(room.comments, comments)) return room;

  scratch_.clear();
  codec::JsonWriter w(scratch_, /*pretty=*/true);
  w.begin_array();
  for (const CommentData& c : comments) {
    if (std::isfinite(c.pos.x) && std::isfinite(c.pos.y)) {
      codec::to_json(w, c);
    } else {
      // JSON has no NaN or infinity: such a coordinate is written as the record's default.
      CommentData fixed = c;
      if (!std::isfinite(fixed.pos.x)) fixed.pos.x = CommentData{}.pos.x;
      if (!std::isfinite(fixed.pos.y)) fixed.pos.y = CommentData{}.pos.y;
      codec::to_json(w, fixed);
    }
  }
  w.end_array();

  room.text.clear();
  room.text.reserve(scratch_.size() + scratch_.size() / 8);
  size_t from = 0;
  for (size_t nl; (nl = scratch_.find('\n', from)) != std::string::npos; from = nl + 1) {
    room.text.append(scratch_, from, nl - from);
    room.text += kRoomListIndent;
  }
  room.text.append(scratch_, from, std::string::npos);
  room.comments = comments;
  room.valid_utf8 = codec::valid_utf8(room.text);
  return room;
}

const std::string& HistoryWriter::write(const HistoryConfig& config) {
  static const HistoryConfig fresh{};
  for (auto& [code, room] : rooms_) room.used = false;

  out_.clear();
  size_t cache_begin = 0;
  size_t cache_end = 0;
  bool rooms_valid = true;
  codec::JsonWriter w(out_, /*pretty=*/true);
  w.begin_object();
  codec::for_each_field(HistoryConfig::fields, [&](const auto& f, auto) {
    using M = typename std::decay_t<decltype(f)>::Member;
    const M& v = config.*(f.ptr);
    w.key(f.name);
    if constexpr (std::is_same_v<M, float>) {
      // JSON has no NaN or infinity: such a value is written as the key's default.
      w.float32(std::isfinite(v) ? v : fresh.*(f.ptr));
    } else if constexpr (std::is_same_v<M, decltype(HistoryConfig::room_comments_cache)>) {
      cache_begin = out_.size();
      w.begin_object();
      for (const auto& [code, comments] : v) {
        w.key(code);
        const CachedRoom& cached = room(code, comments);
        w.raw(cached.text);
        rooms_valid = rooms_valid && cached.valid_utf8 && codec::valid_utf8(code);
      }
      w.end_object();
      cache_end = out_.size();
    } else {
      codec::to_json(w, v);
    }
  });
  w.end_object();

  std::erase_if(rooms_, [](const auto& entry) { return !entry.second.used; });

  // A text that is not UTF-8 would make the whole file unreadable at the next load; such bytes
  // are written as U+FFFD instead. The cached rooms were checked when their text was made.
  std::string_view all(out_);
  if (!rooms_valid || !codec::valid_utf8(all.substr(0, cache_begin)) || !codec::valid_utf8(all.substr(cache_end)))
    out_ = to_valid_utf8(out_);
  return out_;
}

std::string write_history_config(const HistoryConfig& config) {
  HistoryWriter writer;
  return writer.write(config);
}

}  // namespace client::history
