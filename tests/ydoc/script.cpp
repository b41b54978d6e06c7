/*
 * Carries out a small text language over named documents: one command line in, one answer line
 * out. The documents with their undo managers and open transactions, the snapshots and a
 * hand-driven clock stay in the Script between calls. A command acts on the current document,
 * which must first be created with doc or chosen with use. Byte values travel as hex and text
 * values as JSON string literals, both decoded by helpers that throw on malformed input, which run
 * turns into an error answer.
 */
#include "tests/ydoc/script.h"

#include <sstream>
#include <stdexcept>

namespace ydoc_test {

std::string to_hex(const std::vector<std::uint8_t>& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (auto c : b) {
    s.push_back(d[c >> 4]);
    s.push_back(d[c & 15]);
  }
  return s;
}

// A lone "-" stands for no bytes, and so does an empty string. Digits may be in either case, and
// an odd length is refused before any is read. For example "2f" gives 2 * 16 + 15 = 47.
std::vector<std::uint8_t> from_hex(const std::string& s) {
  auto nib = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("bad hex");
  };
  if (s == "-") return {};
  if (s.size() % 2) throw std::invalid_argument("odd hex");
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < s.size(); i += 2) out.push_back(static_cast<std::uint8_t>(nib(s[i]) * 16 + nib(s[i + 1])));
  return out;
}

namespace {

// Parses a JSON string literal starting at s[i]; returns UTF-8.
std::string json_string(const std::string& s, std::size_t& i) {
  if (i >= s.size() || s[i] != '"') throw std::invalid_argument("expected a JSON string");
  ++i;
  std::string out;
  // Appends one code point as UTF-8. For U+00E9 the two-byte branch gives c0 | 3 = c3 and 80 | 29
  // = a9.
  auto put = [&](char32_t cp) {
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xc0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
      out.push_back(char(0xe0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3f)));
      out.push_back(char(0x80 | (cp & 0x3f)));
    } else {
      out.push_back(char(0xf0 | (cp >> 18)));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3f)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3f)));
      out.push_back(char(0x80 | (cp & 0x3f)));
    }
  };
  while (i < s.size() && s[i] != '"') {
    char c = s[i++];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    // at throws if the text ends right after a backslash, so this becomes an error answer.
    char e = s.at(i++);
    switch (e) {
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'u': {
        char32_t cp = std::stoul(s.substr(i, 4), nullptr, 16);
        i += 4;
        if (cp >= 0xd800 && cp <= 0xdbff && s.compare(i, 2, "\\u") == 0) {
          char32_t lo = std::stoul(s.substr(i + 2, 4), nullptr, 16);
          if (lo >= 0xdc00 && lo <= 0xdfff) {
            cp = 0x10000 + ((cp - 0xd800) << 10) + (lo - 0xdc00);
            i += 6;
          }
        }
        put(cp);
        break;
      }
      // Covers the quote, the backslash and the slash, which stand for themselves.
      default: out.push_back(e); break;
    }
  }
  ++i;
  return out;
}

}  // namespace

Script::Script() = default;

// Returns null for an unknown name. The document stays owned by the Script, and a later doc
// command with the same name destroys it.
ydoc::Doc* Script::doc(const std::string& name) {
  auto it = peers_.find(name);
  return it == peers_.end() ? nullptr : it->second.doc.get();
}

Script::Peer& Script::cur() {
  auto it = peers_.find(current_);
  if (it == peers_.end()) throw std::invalid_argument("no current doc");
  return it->second;
}

std::string Script::run(const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  try {
    if (cmd.empty() || cmd[0] == '#') return "";
    if (cmd == "doc") {
      std::string name, flag;
      std::uint64_t id;
      in >> name >> id >> flag;
      Peer p;
      p.doc = std::make_unique<ydoc::Doc>(ydoc::DocOptions{id, flag != "nogc"});
      // emplace would keep an existing entry, so the old one is removed first. Its document, undo
      // manager and open transaction go with it, which lets scripts reuse names.
      peers_.erase(name);
      peers_.emplace(name, std::move(p));
      current_ = name;
      return "ok";
    }
    if (cmd == "use") {
      in >> current_;
      // Called only for its check, so that an unknown name gives an error answer.
      cur();
      return "ok";
    }
    Peer& p = cur();
    ydoc::Doc& d = *p.doc;
    if (cmd == "begin") {
      std::string origin;
      in >> origin;
      // The transaction is kept in the Peer, so it stays open over the following lines until
      // commit resets it.
      p.txn.emplace(d.transact_mut(origin.empty() ? ydoc::Origin{} : ydoc::Origin{origin}));
      return "ok";
    }
    if (cmd == "commit") {
      p.txn.reset();
      return "ok";
    }
    if (cmd == "set" || cmd == "del") {
      std::string map, key, kind;
      in >> map >> key;
      auto m = d.get_or_insert_map(map);
      std::optional<ydoc::TransactionMut> own;
      // Outside begin/commit each write gets a transaction of its own, which ends when this call
      // returns. The undo manager can therefore see two set lines as separate changes.
      if (!p.txn) own.emplace(d.transact_mut());
      ydoc::TransactionMut& t = p.txn ? *p.txn : *own;
      if (cmd == "del") {
        t.remove(m, key);
        return "ok";
      }
      in >> kind;
      std::string rest;
      // The rest of the line is taken whole because a text value may contain spaces, at which the
      // stream operator would stop.
      std::getline(in, rest);
      std::size_t i = rest.find_first_not_of(' ');
      if (i == std::string::npos) throw std::invalid_argument("missing value");
      if (kind == "bytes") {
        t.insert(m, key, from_hex(rest.substr(i)));
      } else if (kind == "text") {
        t.insert_text(m, key, json_string(rest, i));
      } else {
        throw std::invalid_argument("unknown value kind");
      }
      return "ok";
    }
    // Everything below needs a document without an open writer. The commands that may run inside a
    // transaction are handled above, so a new one of that kind must go before this check.
    if (p.txn) throw std::invalid_argument("command not allowed inside begin/commit");
    if (cmd == "sv") return to_hex(d.encode_state_vector());
    if (cmd == "update") {
      std::string sv;
      in >> sv;
      ydoc::StateVector v;
      // With no argument or "-" the state vector stays empty, and the whole document is encoded.
      if (!sv.empty() && sv != "-") {
        auto st = ydoc::StateVector::decode(from_hex(sv), v);
        if (!st) return "error " + st.message();
      }
      return to_hex(d.encode_state_as_update(v));
    }
    if (cmd == "apply") {
      std::string hex;
      in >> hex;
      auto st = d.apply_update(from_hex(hex));
      return st ? "ok" : "error";
    }
    if (cmd == "snap") {
      std::string label;
      in >> label;
      // Snapshots belong to the Script and not to one document, so a label can be used while any
      // document is current.
      snaps_[label] = d.state_vector();
      return "ok";
    }
    if (cmd == "send") {
      std::string to, label;
      in >> to >> label;
      auto it = peers_.find(to);
      if (it == peers_.end()) throw std::invalid_argument("no such doc");
      // Without a label the receiver's own state decides what it lacks. A label can claim more
      // than the receiver has, and the update then waits there as pending. at throws for an
      // unknown label.
      ydoc::StateVector since = label.empty() ? it->second.doc->state_vector() : snaps_.at(label);
      auto st = it->second.doc->apply_update(d.encode_state_as_update(since));
      return st ? "ok" : "error";
    }
    if (cmd == "um") {
      std::string first;
      in >> first;
      ydoc::UndoManager::Options o;
      // The manager reads the script's clock, which moves only on tick, so grouping by time is
      // repeatable. The lambda holds this, so the Script must stay in place as long as the manager
      // lives.
      o.clock = [this] { return now_; };
      p.um = std::make_unique<ydoc::UndoManager>(d, d.get_or_insert_map(first), std::move(o));
      std::string more;
      while (in >> more) p.um->add_to_scope(d.get_or_insert_map(more));
      return "ok";
    }
    if (cmd == "undo") return p.um->undo() ? "true" : "false";
    if (cmd == "redo") return p.um->redo() ? "true" : "false";
    if (cmd == "stop") {
      p.um->stop_capturing();
      return "ok";
    }
    if (cmd == "clear") {
      p.um->clear();
      return "ok";
    }
    if (cmd == "tick") {
      std::uint64_t ms;
      in >> ms;
      // One clock serves all documents of the script.
      now_ += ms;
      return "ok";
    }
    if (cmd == "dump") {
      std::string map;
      in >> map;
      auto m = d.get_map(map);
      // An unknown root gives the same answer as an empty map and is not created by asking.
      if (!m) return "{}";
      return d.transact().to_json(*m);
    }
    if (cmd == "roots") {
      std::string out;
      for (auto& n : d.root_names()) out += (out.empty() ? "" : " ") + n;
      return out;
    }
    return "error unknown command";
  } catch (const std::exception& e) {
    return std::string("error ") + e.what();
  }
}

}  // namespace ydoc_test
