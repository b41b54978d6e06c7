/*
 * Splices pages of one PDF before or after another and handles what follows: marks in the shared
 * document move down, a page-shift record is written, the old file is backed up once, and the new
 * PDF is queued for the room. The caller orders these steps; they meet only in the document and on
 * disk. Shifting and recording must be committed before queue_replace_document, because its delta
 * covers just what the document holds by then. The functions that touch the document open their
 * own transaction, so none may be called while a write transaction is open.
 */
#include "client/pdf_merge/merge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "client/model/map_value.h"
#include "client/model/root_maps.h"
#include "client/sidecar/kinds.h"
#include "platform/pdfium/pdfium.h"
#include "shared/panic.h"
#include "shared/pdf/image_to_pdf.h"
#include "shared/safety.h"
#include "shared/sys/unheld_files.h"

namespace client::pdf_merge {

namespace pf = platform::pdfium;

std::string MergeError::message() const {
  return kind == Kind::NoPagesSelected ? "No pages selected" : "PDF error: " + detail;
}

// PDFium's range string counts from 1, so each index goes up by one. Order and repeats survive:
// {4, 0, 0} gives "5,1,1".
std::string to_pdfium_range(const std::vector<size_t>& pages) {
  std::string out;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(pages[i] + 1);
  }
  return out;
}

shared::Result<std::vector<uint8_t>, MergeError> merge_pdf(std::span<const uint8_t> target,
                                                           std::span<const uint8_t> source,
                                                           const std::vector<size_t>& pages, bool append,
                                                           const MergeFault& fault) {
  auto pdfium = [](std::string d) { return shared::unexpected(MergeError{MergeError::Kind::Pdfium, std::move(d)}); };
  auto failed = [&](MergeStep s) { return fault && fault(s); };
  // A default MergeError already has the kind NoPagesSelected. An empty list is answered here,
  // before PDFium is bound.
  if (pages.empty()) return shared::unexpected(MergeError{});
  if (failed(MergeStep::Bind)) return pdfium("Bind: the PDFium library could not be loaded");
  auto lib = pf::bind_pdfium();
  if (!lib) return pdfium("Bind: " + lib.error().description);
  auto dest = (*lib)->open(target);
  // The real open runs before the fault is asked, so a real failure keeps its own description and
  // the fixed text appears only when the fault made the step fail.
  if (!dest || failed(MergeStep::OpenTarget))
    return pdfium("Open: " + (dest ? std::string("the score could not be opened") : dest.error().description()));
  auto src = (*lib)->open(source);
  if (!src || failed(MergeStep::OpenSource))
    return pdfium("Open: " + (src ? std::string("the pages could not be opened") : src.error().description()));
  // The position in the target where the first imported page lands. With a three-page target,
  // appending gives 3 and prepending gives 0.
  const int index = append ? dest->page_count() : 0;
  const std::string range = to_pdfium_range(pages);
  if (failed(MergeStep::Import) ||
      !(*lib)->api().FPDF_ImportPages(dest->handle(), src->handle(), range.c_str(), index))
    return pdfium("Import: PDFium could not import pages " + range);
  if (failed(MergeStep::Save)) return pdfium("Save: PDFium could not save the document");
  auto saved = (*lib)->save_copy(*dest);
  if (!saved) return pdfium("Save: " + saved.error());
  return std::move(*saved);
}

shared::Result<std::vector<uint8_t>> source_pdf_bytes(const std::string& file_name, std::vector<uint8_t> bytes) {
  // The name alone decides here; the bytes are not looked at before the choice.
  if (!shared::pdf::is_image_file(file_name)) return bytes;
  auto pdf = shared::pdf::image_to_pdf(bytes);
  if (!pdf) return shared::fail(pdf.error().message());
  return std::move(*pdf);
}

void shift_page_indices(ydoc::Doc& doc, uint16_t count) {
  if (count == 0) return;
  std::vector<ydoc::MapRef> maps;
  // One ref for each kind, in kRecordRootMaps order, so that the index from for_each_kind picks
  // the matching map below.
  for (std::string_view name : model::kRecordRootMaps) maps.push_back(doc.get_or_insert_map(name));
  auto txn = doc.try_transact_mut();
  if (!txn) shared::panic("shift_page_indices: the document is held by another transaction");
  // Each record is decoded into and encoded from one reused value; the keys and the new bytes go
  // into two buffers, so the pass allocates little beyond the document's own items.
  struct Moved {
    // Offsets rather than views, because both buffers may reallocate while the pass still appends
    // to them.
    size_t key, key_len, at, len;
  };
  std::string keys;
  std::vector<uint8_t> bytes;
  std::vector<Moved> moved;
  // Two passes for each kind: the first reads the map and collects the moved records, the second
  // inserts them. The map is thus never changed while it is being walked.
  sidecar::for_each_kind([&](auto index, std::string_view, auto) {
    using T = sidecar::RecordOf<decltype(index)::value>;
    const ydoc::MapRef map = maps[decltype(index)::value];
    T rec{};
    keys.clear();
    bytes.clear();
    moved.clear();
    txn->for_each(map, [&](std::string_view key, const ydoc::ValueView& v) {
      if (!v.is_bytes()) return;
      shared::codec::Reader r{v.bytes.data(), v.bytes.data() + v.bytes.size()};
      if (!shared::codec::read_binary(r, rec)) return;
      // The sum is made in 32 bits so that it cannot wrap before the clamp: 65530 + 10 is 65540
      // and becomes 65535, where 16 bits would give 4.
      rec.page_index = static_cast<uint16_t>(std::min<uint32_t>(uint32_t{rec.page_index} + count, 65535));
      const size_t at = bytes.size(), n = shared::codec::encoded_size(rec);
      bytes.resize(at + n);
      shared::codec::Writer w{bytes.data() + at};
      shared::codec::Codec<T>::write(w, rec);
      // encoded_size and the writer must agree to the byte, since the next record starts right
      // where this one ends.
      if (w.p != bytes.data() + at + n) shared::codec::encode_length_mismatch();
      moved.push_back({keys.size(), key.size(), at, n});
      keys.append(key);
    });
    const std::string_view all_keys(keys);
    const std::span<const uint8_t> all_bytes(bytes);
    for (const auto& m : moved) txn->insert(map, all_keys.substr(m.key, m.key_len), all_bytes.subspan(m.at, m.len));
  });
  txn->commit();
}

namespace {
std::optional<uint64_t> parse_u64(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests v * 10 + d against the maximum without computing it. At v = 1844674407370955161 a
    // digit 5 still fits, being exactly the largest value; a 6 is refused.
    if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}
}  // namespace

// "7:3" gives {7, 3}. "7:3:1" gives none, since the second part "3:1" holds a character that is
// not a digit, and ":3" gives none for its empty first part.
std::optional<std::pair<uint64_t, uint64_t>> parse_page_shift(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto seq = parse_u64(text.substr(0, colon));
  auto count = parse_u64(text.substr(colon + 1));
  if (!seq || !count) return std::nullopt;
  return std::pair{*seq, *count};
}

std::optional<std::pair<uint64_t, uint64_t>> read_page_shift(const ydoc::Doc& doc) {
  // A document that cannot be read right now gives none, just as a missing map, a missing entry or
  // a malformed one does.
  auto txn = doc.try_transact();
  if (!txn) return std::nullopt;
  auto map = doc.get_map(model::kRoomMetadata);
  if (!map) return std::nullopt;
  auto v = txn->get(*map, "last_page_shift");
  if (!v || !v->is_text()) return std::nullopt;
  return parse_page_shift(v->text);
}

uint64_t write_page_shift(ydoc::Doc& doc, uint64_t count) {
  if (count == 0) return 0;
  // read_page_shift ends its own transaction on return, so the write transaction below can open.
  // After a record "7:3", a count of 2 writes "8:2" and returns 8; without a readable record the
  // sequence starts at 1.
  const auto last = read_page_shift(doc);
  // The sequence saturates: a peer's record at the largest number cannot wrap to 0.
  const uint64_t seq = last ? (last->first == std::numeric_limits<uint64_t>::max() ? last->first : last->first + 1) : 1;
  auto map = doc.get_or_insert_map(model::kRoomMetadata);
  auto txn = doc.try_transact_mut();
  if (!txn) shared::panic("record_page_shift: the document is held by another transaction");
  txn->insert_text(map, "last_page_shift", fmt::format("{}:{}", seq, count));
  txn->commit();
  return seq;
}

std::filesystem::path backup_path(const std::filesystem::path& pdf) {
  // Only the last component's extension counts: a dot in a folder name is not one.
  std::filesystem::path p = pdf;
  // "score.v2.pdf" becomes "score.v2.bak.pdf". A name such as ".pdf" has no extension for
  // std::filesystem, so it becomes ".pdf.bak.pdf".
  if (p.has_extension() && p.stem() != "") {
    p.replace_extension("bak.pdf");
  } else {
    p += ".bak.pdf";
  }
  return p;
}

namespace {
std::string errno_text(int e) { return std::strerror(e); }

// write() may take fewer bytes than asked, so the loop goes on from where it stopped. On false,
// errno still holds the reason for the caller.
bool write_all(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// mkstemp's names for ".backup-XXXXXX": six letters or digits.
bool is_backup_temporary(std::string_view name) {
  // Must match the template in make_backup_once, or leftover copies would no longer be found.
  constexpr std::string_view mark = ".backup-";
  if (name.size() != mark.size() + 6 || !name.starts_with(mark)) return false;
  return std::all_of(name.begin() + mark.size(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}
}  // namespace

// The backup name appears only through link(), after the copy is complete and synced, so an
// interruption leaves at most a temporary file and not a short backup. The temporary sits in the
// same folder because a hard link cannot cross file systems.
shared::Result<bool> make_backup_once(const std::filesystem::path& pdf) {
  const std::filesystem::path target = backup_path(pdf);
  // A copy an interrupted backup left behind, which no live backup holds, is removed.
  const std::string dir = target.parent_path().empty() ? "." : target.parent_path().string();
  shared::sys::remove_unheld_files(dir, is_backup_temporary);
  std::error_code ec;
  // symlink_status does not follow links, so even a dangling symlink at the backup path counts as
  // an existing backup.
  if (std::filesystem::exists(std::filesystem::symlink_status(target, ec))) return false;
  int in = ::open(pdf.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return shared::fail(errno_text(errno));
  std::string tmpl = (target.parent_path() / (".backup-XXXXXX")).string();
  if (target.parent_path().empty()) tmpl = ".backup-XXXXXX";
  int out = ::mkstemp(tmpl.data());
  if (out < 0) {
    // Saved first, because close() may overwrite errno.
    const int e = errno;
    ::close(in);
    return shared::fail(errno_text(e));
  }
  shared::sys::hold_temporary(out);
  auto cleanup = [&](int e) {
    ::close(out);
    ::unlink(tmpl.c_str());
    return shared::fail(errno_text(e));
  };
  std::vector<uint8_t> buf(1 << 16);
  while (true) {
    ssize_t r = ::read(in, buf.data(), buf.size());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      const int e = errno;
      ::close(in);
      return cleanup(e);
    }
    if (r == 0) break;
    if (!write_all(out, buf.data(), static_cast<size_t>(r))) {
      const int e = errno;
      ::close(in);
      return cleanup(e);
    }
  }
  ::close(in);
  // mkstemp creates the file readable by its owner alone, hence the wider mode. The sync comes
  // before the link so that the backup name does not point at data still unwritten.
  if (::fchmod(out, 0644) != 0 || ::fsync(out) != 0) return cleanup(errno);
  ::close(out);
  // link() never replaces: a file that appeared meanwhile stays as it is.
  const int linked = ::link(tmpl.c_str(), target.c_str());
  // Kept before unlink() can change it. The temporary name goes either way; after a successful
  // link the data lives on under the backup name.
  const int e = errno;
  ::unlink(tmpl.c_str());
  if (linked != 0) {
    // Another backup got there between the check above and the link, which gives the same answer
    // as finding it at the start.
    if (e == EEXIST) return false;
    return shared::fail(errno_text(e));
  }
  return true;
}

bool queue_replace_document(const ydoc::Doc& doc, const std::string& room_code, std::vector<uint8_t> pdf,
                            ydoc::StateVector& last_sent,
                            const shared::Sender<shared::messages::MessagePayload>& queue) {
  auto txn = doc.try_transact();
  if (!txn) shared::panic("queue_replace_document: the document is held by a write transaction");
  // Encoded against the old vector before that is replaced. Delta and new vector come from one
  // transaction, so no change can fall between them and be missed by the next send.
  std::vector<uint8_t> delta = txn->encode_state_as_update(last_sent);
  last_sent = txn->state_vector();
  txn->end();
  if (!queue) return false;
  return queue.send(shared::messages::MessagePayload{shared::messages::ReplaceDocument{room_code, std::move(pdf), std::move(delta)}});
}

}  // namespace client::pdf_merge
