// Page insertion, headless: splice, page moves, the page-shift record, backup and room message.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "../pdf/fixtures.h"
#include "../pdf/pdfium_helpers.h"
#include "../pdf/pictures.h"
#include "client/model/root_maps.h"
#include "client/pdf_merge/merge.h"
#include "client/sidecar/sidecar_state.h"
#include "shared/pdf/blank_pdf.h"
#include "shared/safety.h"

namespace {

namespace pm = client::pdf_merge;
namespace m = shared::model;
using pm::MergeError;

std::vector<uint8_t> score10() { return fixtures::pages_pdf(10, 612, 792); }
// Pages are 595.28 points wide against 612 in score10(), so a page's width alone tells which
// document it came from. The result is dereferenced unchecked, so n must be a count the generator
// accepts.
std::vector<uint8_t> blank(size_t n) {
  return *shared::pdf::generate_blank_pdf({n, {595.28f, 841.89f}, {250, 240, 230}});
}

// Merges the same score and blank document three ways and reads the page order back from the
// widths.
TEST(MergePdf, PrependAppendAndRepeats) {
  struct Case {
    std::vector<size_t> pages;
    bool append;
    std::vector<float> widths;  // page widths of the result, in order
  };
  std::vector<float> front{595.28f, 595.28f, 595.28f}, score(10, 612.0f);
  std::vector<float> prepend = front, appended = score;
  prepend.insert(prepend.end(), score.begin(), score.end());
  appended.insert(appended.end(), front.begin(), front.end());
  std::vector<float> twice{595.28f, 595.28f};
  twice.insert(twice.end(), score.begin(), score.end());
  // Picking {0, 1, 2} gives 13 pages, with the three narrow ones first or last depending on
  // append. Picking {0, 0} imports the same page twice, so 2 + 10 = 12 pages come out: duplicates
  // are kept and not collapsed.
  for (const Case& c : std::vector<Case>{{{0, 1, 2}, false, prepend}, {{0, 1, 2}, true, appended}, {{0, 0}, false, twice}}) {
    auto out = pm::merge_pdf(score10(), blank(3), c.pages, c.append);
    ASSERT_TRUE(out) << out.error().message();
    auto r = fixtures::reopen(*out);
    ASSERT_EQ(r.sizes.size(), c.widths.size());
    // The width has been written to a PDF and read back, so it is compared within a tolerance.
    for (size_t i = 0; i < c.widths.size(); ++i) EXPECT_NEAR(r.sizes[i][0], c.widths[i], 0.01) << i;
    EXPECT_EQ(fixtures::qpdf_check_failure(*out), std::nullopt);
  }
}

// An empty selection has its own message, while whatever goes wrong inside PDFium carries the
// Pdfium kind and the "PDF error: " prefix.
TEST(MergePdf, Failures) {
  auto none = pm::merge_pdf(score10(), blank(1), {}, false);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "No pages selected");
  // Cut to 100 bytes, the score no longer opens. It is tried both as target and as source, since
  // each is opened in its own step.
  auto damaged = score10();
  damaged.resize(100);
  const auto locked = fixtures::qpdf_encrypt(blank(1), "pw");
  for (const auto& [target, source, text] :
       std::vector<std::tuple<std::vector<uint8_t>, std::vector<uint8_t>, std::string>>{
           {damaged, blank(1), "format error"}, {score10(), damaged, "format error"}, {score10(), locked, "password"}}) {
    auto r = pm::merge_pdf(target, source, {0}, false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, MergeError::Kind::Pdfium);
    // rfind with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(r.error().message().rfind("PDF error: ", 0), 0u);
    EXPECT_NE(r.error().message().find(text), std::string::npos) << r.error().message();
  }
  // A page beyond the source fails the import.
  EXPECT_FALSE(pm::merge_pdf(score10(), blank(1), {5}, false));
  // The callback returns true at exactly one step, which makes merge_pdf fail there. Running it
  // over the steps covers error returns that ordinary input would hardly reach, with inputs that
  // otherwise merge.
  for (auto step : {pm::MergeStep::Bind, pm::MergeStep::OpenTarget, pm::MergeStep::OpenSource, pm::MergeStep::Import,
                    pm::MergeStep::Save}) {
    auto r = pm::merge_pdf(score10(), blank(1), {0}, false, [&](pm::MergeStep s) { return s == step; });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, MergeError::Kind::Pdfium);
  }
}

TEST(MergePdf, RangeTextAndSources) {
  // Page indices count from 0 in the program and from 1 in the range text, so {0, 2, 3} becomes
  // "1,3,4". Order and repeats survive, which the {0, 0} merge above relies on.
  EXPECT_EQ(pm::to_pdfium_range({0, 2, 3}), "1,3,4");
  EXPECT_EQ(pm::to_pdfium_range({4, 4}), "5,5");
  // Three arbitrary bytes come back unchanged, so a .pdf name is enough to pass data through
  // without parsing it. A damaged PDF is therefore noticed only when merge_pdf opens it.
  auto pass = pm::source_pdf_bytes("more.pdf", {1, 2, 3});
  ASSERT_TRUE(pass);
  EXPECT_EQ(*pass, (std::vector<uint8_t>{1, 2, 3}));
  // The extension matches in upper case too, and the picture is wrapped in a PDF of one page.
  auto pic = pm::source_pdf_bytes("photo.PNG", fixtures::png(fixtures::quadrants(8, 6)));
  ASSERT_TRUE(pic);
  EXPECT_EQ(fixtures::reopen(*pic).pages, 1);
  auto bad = pm::source_pdf_bytes("photo.jpg", {});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "That file is empty");
}

// Stores the record encoded under its own id, the form in which shift_page_indices finds it.
template <class T>
void put(ydoc::Doc& doc, std::string_view map, const T& r) {
  auto mr = doc.get_or_insert_map(map);
  auto t = doc.transact_mut();
  t.insert(mr, r.id, shared::encode(r));
}

// Nothing is checked on the way: the map must exist, the id must be in it and the bytes must
// decode as T.
template <class T>
uint16_t page_of(ydoc::Doc& doc, std::string_view map, const std::string& id) {
  auto t = doc.transact();
  auto v = t.get(*doc.get_map(map), id);
  return shared::decode<T>(v->bytes)->page_index;
}

// Shifts by 3 over records of several types, each of which has to be decoded, changed and encoded
// again as its own type.
TEST(ShiftPageIndices, EveryMapSaturatingAndOddValuesLeftAlone) {
  ydoc::Doc doc;
  m::StrokeData s0{"s0", "a", 0, {{0.1f, 0.1f}}, {}, 1};
  m::StrokeData s9{"s9", "a", 9, {{0.1f, 0.1f}}, {}, 1};
  // 65534 + 3 = 65537 does not fit in 16 bits. Wrapping would put the stroke on page 1; the shift
  // must stop at 65535 instead.
  m::StrokeData top{"top", "a", 65534, {}, {}, 1};
  put(doc, "strokes_map", s0);
  put(doc, "strokes_map", s9);
  put(doc, "strokes_map", top);
  m::AudioData a{"au", "a", 2, {}, {1, 2}};
  put(doc, "audios_map", a);
  m::CommentData c{"co", "a", 1, {}, "x", {}, std::nullopt};
  put(doc, "comments_map", c);
  shared::piano::PianoKeyboardData k;
  k.id = "kb";
  k.page_index = 4;
  put(doc, "piano_keyboards_map", k);
  {
    // One text value and one run of bytes that is no valid record. The shift has to step over both
    // and leave them as they were, without failing the rest of the map.
    auto mr = doc.get_or_insert_map("texts_map");
    auto t = doc.transact_mut();
    t.insert_text(mr, "plain", "not a record");
    t.insert(mr, "junk", std::vector<uint8_t>{0xFF, 0xFF, 0xFF});
  }
  // Taken after the last insertion, so the difference from the later state vector comes from the
  // shift alone.
  const auto before = doc.state_vector();
  pm::shift_page_indices(doc, 3);
  EXPECT_EQ(page_of<m::StrokeData>(doc, "strokes_map", "s0"), 3);
  EXPECT_EQ(page_of<m::StrokeData>(doc, "strokes_map", "s9"), 12);
  EXPECT_EQ(page_of<m::StrokeData>(doc, "strokes_map", "top"), 65535);
  EXPECT_EQ(page_of<m::AudioData>(doc, "audios_map", "au"), 5);
  EXPECT_EQ(page_of<m::CommentData>(doc, "comments_map", "co"), 4);
  EXPECT_EQ(page_of<shared::piano::PianoKeyboardData>(doc, "piano_keyboards_map", "kb"), 7);
  {
    auto t = doc.transact();
    auto mr = *doc.get_map("texts_map");
    EXPECT_EQ(t.get(mr, "plain")->text, "not a record");
    EXPECT_EQ(std::vector<uint8_t>(t.get(mr, "junk")->bytes.begin(), t.get(mr, "junk")->bytes.end()),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
  }
  // Every map exists afterwards; a shift by 0 writes nothing.
  for (auto name : client::model::kRecordRootMaps) EXPECT_TRUE(doc.get_map(name)) << name;
  const auto after = doc.state_vector();
  EXPECT_NE(before, after);
  pm::shift_page_indices(doc, 0);
  EXPECT_EQ(doc.state_vector(), after);
  // The snapshot reads the moved marks back.
  auto snap = client::sidecar::SidecarState::from_doc(doc);
  // 9 + 3 = 12, read this time through the snapshot and not by decoding the map value directly.
  EXPECT_EQ(snap.strokes.at("s9").page_index, 12);
}

// A record is two unsigned 64-bit decimals around exactly one colon. A single plus sign and
// leading zeros are accepted, as in "+1:+2" and "007:08"; spaces, a minus sign and an empty half
// are not.
TEST(PageShift, ParseTable) {
  using P = std::optional<std::pair<uint64_t, uint64_t>>;
  // The largest value that still parses. One more, 18446744073709551616, is rejected as a whole
  // and not clamped.
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  for (const auto& [text, want] : std::vector<std::pair<std::string, P>>{
           {"1:3", P{{1, 3}}},
           {"+1:+2", P{{1, 2}}},
           {"1:abc", std::nullopt},
           {":3", std::nullopt},
           {"1:", std::nullopt},
           {"1:2:3", std::nullopt},
           {"-1:2", std::nullopt},
           {"+:2", std::nullopt},
           {" 1:2", std::nullopt},
           {"12", std::nullopt},
           {"18446744073709551615:1", P{{max, 1}}},
           {"18446744073709551616:1", std::nullopt},
           {"007:08", P{{7, 8}}}})
    EXPECT_EQ(pm::parse_page_shift(text), want) << text;
}

// The record is "sequence:shift", and write_page_shift returns the sequence number it ends up
// with.
TEST(PageShift, RecordSequence) {
  ydoc::Doc doc;
  EXPECT_EQ(pm::read_page_shift(doc), std::nullopt);
  EXPECT_FALSE(doc.get_map("room_metadata"));  // reading creates nothing
  // A shift of 0 uses up no sequence number: with no record present it returns 0, and the real
  // shift after it still gets 1.
  EXPECT_EQ(pm::write_page_shift(doc, 0), 0u);
  EXPECT_EQ(pm::write_page_shift(doc, 3), 1u);
  EXPECT_EQ(pm::read_page_shift(doc), (std::pair<uint64_t, uint64_t>{1, 3}));
  EXPECT_EQ(pm::write_page_shift(doc, 2), 2u);
  {
    auto t = doc.transact();
    // Only the latest shift is kept: the second write replaces "1:3" with "2:2", sequence 2 and
    // shift 2, and the two shifts are not added up.
    EXPECT_EQ(t.get(*doc.get_map("room_metadata"), "last_page_shift")->text, "2:2");
  }
  // A peer's record at the largest sequence number saturates instead of wrapping to 0.
  {
    auto mr = doc.get_or_insert_map("room_metadata");
    auto t = doc.transact_mut();
    t.insert_text(mr, "last_page_shift", "18446744073709551615:1");
  }
  EXPECT_EQ(pm::write_page_shift(doc, 4), std::numeric_limits<uint64_t>::max());
  // A number value is no record: the next write starts at 1.
  ydoc::Doc other;
  {
    auto mr = other.get_or_insert_map("room_metadata");
    auto t = other.transact_mut();
    // The bytes spell "1:2", but they are stored with insert and not insert_text. The value's type
    // decides, so read_page_shift finds no record here.
    t.insert(mr, "last_page_shift", std::vector<uint8_t>{'1', ':', '2'});
  }
  EXPECT_EQ(pm::read_page_shift(other), std::nullopt);
  EXPECT_EQ(pm::write_page_shift(other, 1), 1u);
}

// Only the last extension of the file name is replaced, so x.tar.gz becomes x.tar.bak.pdf. A dot
// in a directory name or at the start of the file name does not begin an extension.
TEST(Backup, Paths) {
  for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"score.pdf", "score.bak.pdf"},
           {"/music/score.PDF", "/music/score.bak.pdf"},
           {"/music/score", "/music/score.bak.pdf"},
           {"/my.scores/score", "/my.scores/score.bak.pdf"},
           {"/my.scores/x.tar.gz", "/my.scores/x.tar.bak.pdf"},
           {"/m/.hidden", "/m/.hidden.bak.pdf"}})
    EXPECT_EQ(pm::backup_path(in).string(), out) << in;
}

std::vector<uint8_t> slurp(const std::filesystem::path& p) { return fixtures::read_file(p.string()); }
// Dot files are counted too, so a leftover temporary copy would show up in the number.
size_t entries(const std::filesystem::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(Backup, OnceAndNeverReplaced) {
  const std::filesystem::path dir = fixtures::temp_dir();
  const auto score = dir / "score.pdf";
  fixtures::write_file(score.string(), {'v', '1'});
  auto first = pm::make_backup_once(score);
  ASSERT_TRUE(first);
  // Success has two values: true when this call made the copy, false when something already stood
  // at the backup path.
  EXPECT_TRUE(*first);
  EXPECT_EQ(slurp(dir / "score.bak.pdf"), (std::vector<uint8_t>{'v', '1'}));
  // The score changes between the calls, so a second copy would be visible as v2 in the backup.
  fixtures::write_file(score.string(), {'v', '2'});
  auto second = pm::make_backup_once(score);
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);
  EXPECT_EQ(slurp(dir / "score.bak.pdf"), (std::vector<uint8_t>{'v', '1'}));
  EXPECT_EQ(entries(dir), 2u);  // no temporary copy left behind
  // A missing score fails and creates nothing.
  auto missing = pm::make_backup_once(dir / "gone.pdf");
  EXPECT_FALSE(missing);
  EXPECT_FALSE(std::filesystem::exists(dir / "gone.bak.pdf"));
  // A dangling link at the backup path is something there: it is not followed or replaced.
  std::filesystem::create_symlink(dir / "elsewhere.pdf", dir / "other.bak.pdf");
  fixtures::write_file((dir / "other.pdf").string(), {'o'});
  // std::filesystem::exists follows links and would report this dangling one as absent. The answer
  // false shows that the link itself counts as an existing backup.
  auto linked = pm::make_backup_once(dir / "other.pdf");
  ASSERT_TRUE(linked);
  EXPECT_FALSE(*linked);
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere.pdf"));
  std::filesystem::remove_all(dir);
}

// A copy left by a backup that was killed midway goes at the next backup; one a live backup
// holds, and other files, stay.
TEST(Backup, AnInterruptedBackupsCopyIsRemoved) {
  const std::filesystem::path dir = fixtures::temp_dir();
  const auto score = dir / "score.pdf";
  fixtures::write_file(score.string(), {'v', '1'});
  // The first two names have six characters after ".backup-" and the third has eight. Only the
  // six-character form is taken for a backup's temporary copy, so .backup-toolong1 must survive.
  for (const char* n : {".backup-Ab12Cd", ".backup-held01", ".backup-toolong1", "notes.txt"})
    fixtures::write_file((dir / n).string(), std::vector<uint8_t>(64, 'x'));
  const int held = ::open((dir / ".backup-held01").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  // A flock lock belongs to the open file description, so it also conflicts with another open in
  // the same process. That lets the test stand in for a running backup.
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  auto made = pm::make_backup_once(score);
  ASSERT_TRUE(made);
  EXPECT_TRUE(*made);
  EXPECT_FALSE(std::filesystem::exists(dir / ".backup-Ab12Cd"));
  for (const char* n : {".backup-held01", ".backup-toolong1", "notes.txt", "score.bak.pdf"})
    EXPECT_TRUE(std::filesystem::exists(dir / n)) << n;
  // Also when the backup already exists.
  ::close(held);
  // Returns false because score.bak.pdf exists, yet the cleanup still runs: with the lock released
  // by close, the held copy is now a leftover as well.
  EXPECT_FALSE(*pm::make_backup_once(score));
  EXPECT_FALSE(std::filesystem::exists(dir / ".backup-held01"));
  std::filesystem::remove_all(dir);
}

TEST(ReplaceDocument, DeltaTurnsTheOldDocumentIntoTheNew) {
  ydoc::Doc doc(ydoc::DocOptions{7});
  m::StrokeData s{"s", "a", 2, {{0.5f, 0.5f}}, {}, 1};
  put(doc, "strokes_map", s);
  // Marks what the peer already has. The delta queued later covers only the changes made after
  // this point.
  ydoc::StateVector last_sent = doc.state_vector();
  ydoc::Doc old(ydoc::DocOptions{8});
  // Brings the second document to exactly the state in last_sent, as a peer that has received
  // everything so far.
  ASSERT_TRUE(old.apply_update(doc.encode_state_as_update()));

  pm::shift_page_indices(doc, 3);
  pm::write_page_shift(doc, 3);
  auto [tx, rx] = shared::channel<shared::messages::MessagePayload>();
  ASSERT_TRUE(pm::queue_replace_document(doc, "ROOM", {1, 2, 3}, last_sent, tx));
  // queue_replace_document moves last_sent forward itself, so the next delta does not repeat these
  // changes.
  EXPECT_EQ(last_sent, doc.state_vector());
  shared::messages::MessagePayload msg;
  ASSERT_EQ(rx.try_recv(msg), shared::RecvStatus::Value);
  ASSERT_TRUE(std::holds_alternative<shared::messages::ReplaceDocument>(msg));
  const auto& got = std::get<shared::messages::ReplaceDocument>(msg);
  EXPECT_EQ(got.room_code, "ROOM");
  EXPECT_EQ(got.pdf_bytes, (std::vector<uint8_t>{1, 2, 3}));
  // Only the delta is applied. It must carry both the moved stroke, page 2 to 5, and the shift
  // record "1:3".
  ASSERT_TRUE(old.apply_update(got.crdt_delta));
  EXPECT_EQ(client::sidecar::SidecarState::from_doc(old), client::sidecar::SidecarState::from_doc(doc));
  EXPECT_EQ(pm::read_page_shift(old), (std::pair<uint64_t, uint64_t>{1, 3}));

  // A queue whose network thread has ended swallows the message; the state vector moves on.
  { auto drop = std::move(rx); }
  pm::write_page_shift(doc, 1);
  // False reports that the receiver is gone. last_sent advances even so, which means a later delta
  // built from it will not contain this change.
  EXPECT_FALSE(pm::queue_replace_document(doc, "ROOM", {}, last_sent, tx));
  EXPECT_EQ(last_sent, doc.state_vector());
}

}  // namespace
