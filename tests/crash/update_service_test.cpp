// The version check and the installer against the fake update service over TLS (Node, loopback,
// a CA made by openssl for this run, an Ed25519 key made here).
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/updater/installer.h"
#include "client/updater/signature.h"
#include "client/updater/update_check.h"
#include "client/updater/update_http.h"
#include "shared/sys/env.h"
#include "tests/crash/signing_key.h"
#include "tests/crash/update_service_rig.h"

namespace client::updater {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UpdateStatus; without it a failed comparison could not print the status in readable form. The
// branches are "if constexpr" because a field such as v.version exists only in some alternatives,
// and a plain "if" would not compile for Idle.
void PrintTo(const UpdateStatus& s, std::ostream* os) {
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, UpdateStatus::Idle>) *os << "Idle";
        if constexpr (std::is_same_v<V, UpdateStatus::Checking>) *os << "Checking";
        if constexpr (std::is_same_v<V, UpdateStatus::UpToDate>) *os << "UpToDate(" << v.version << ")";
        if constexpr (std::is_same_v<V, UpdateStatus::UpdateAvailable>)
          *os << "UpdateAvailable(" << v.version << ", " << v.download_url << ", " << v.message << ")";
        if constexpr (std::is_same_v<V, UpdateStatus::Installing>) *os << "Installing(" << v.message << ", " << v.progress << ")";
        if constexpr (std::is_same_v<V, UpdateStatus::Installed>) *os << "Installed";
        if constexpr (std::is_same_v<V, UpdateStatus::Failed>) *os << "Failed(" << v.text << ")";
      },
      s.value);
}
}  // namespace client::updater

namespace up = client::updater;
namespace fs = std::filesystem;
using up::UpdateStatus;

namespace {

using update_test::read_file;
using update_test::Service;
using update_test::write_file;

std::string sha256_hex(const std::string& bytes) {
  up::Sha256 h;
  h.update(bytes.data(), bytes.size());
  return h.hex();
}

// The ".sig" file for these bytes.
struct SigningKey : update_test::SigningKey {
  // The signature is made over the version and the digest together, so a test can pair them
  // freely: good bytes with an old version, or the signature of one text served next to another.
  std::string sig_file(const std::string& version, const std::string& bytes) const {
    return sig_file_for_digest(version, sha256_hex(bytes));
  }
};

// The defaults describe an empty regular file. The link comes after the content, so a symlink
// passes an empty content first, as in {"client", AE_IFLNK, "", "/bin/sh"}.
struct Entry {
  Entry(std::string n, unsigned t = AE_IFREG, std::string c = {}, std::string l = {}, bool h = false)
      : name(std::move(n)), type(t), content(std::move(c)), link(std::move(l)), hardlink(h) {}
  std::string name;
  unsigned type;
  std::string content;
  std::string link;  // symlink target or hard-link source
  bool hardlink;
};

// Builds the archive in memory with libarchive, as zip or as gzip-compressed tar, and returns its
// bytes. Entries are written in the order given, so a hard link has to come after the entry it
// names.
std::string make_archive(bool zip, const std::vector<Entry>& entries) {
  archive* a = archive_write_new();
  if (zip) {
    archive_write_set_format_zip(a);
  } else {
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_gzip(a);
  }
  // libarchive writes into this fixed 64 MiB buffer and does not grow it, so the finished archive
  // must fit. It keeps the number of bytes written in used.
  std::vector<char> buf(64 << 20);
  size_t used = 0;
  archive_write_open_memory(a, buf.data(), buf.size(), &used);
  for (const auto& e : entries) {
    archive_entry* en = archive_entry_new();
    archive_entry_set_pathname(en, e.name.c_str());
    // Files are stored as 0644, without an execute bit. target_replaced still expects 0755, so the
    // mode of the installed client cannot simply be taken from the archive.
    archive_entry_set_perm(en, e.type == AE_IFDIR ? 0755 : 0644);
    if (e.hardlink) {
      // A hard link is stored as a regular entry with a link name and size 0, since its data
      // belongs to the earlier entry. The type alone therefore does not tell it from an ordinary
      // file.
      archive_entry_set_filetype(en, AE_IFREG);
      archive_entry_set_hardlink(en, e.link.c_str());
      archive_entry_set_size(en, 0);
    } else {
      archive_entry_set_filetype(en, e.type);
      if (e.type == AE_IFLNK) archive_entry_set_symlink(en, e.link.c_str());
      if (e.type == AE_IFCHR) archive_entry_set_rdev(en, makedev(1, 3));
      // The size goes into the entry header, so it has to be set before archive_write_header. Only
      // regular files carry data here; links, devices, FIFOs and folders get 0.
      archive_entry_set_size(en, e.type == AE_IFREG ? static_cast<la_int64_t>(e.content.size()) : 0);
    }
    archive_write_header(a, en);
    if (e.type == AE_IFREG && !e.hardlink && !e.content.empty()) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(en);
  }
  // Closing writes out what the compressor still holds and the end of the archive, which also
  // moves used forward. The result may be cut from the buffer only after this.
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buf.data(), used);
}


// Collects what a thread reports, and its repaint requests.
struct Recorder {
  up::UpdateQueue q;
  std::atomic<int> repaints{0};
  up::UpdateSender sender() {
    // The callback holds a pointer to this Recorder, so the Recorder must outlive its senders and
    // must not be moved while one is in use.
    return q.sender([this] { repaints.fetch_add(1); });
  }
  // Empties the queue without waiting and keeps the order of sending. A second call returns only
  // what arrived since the first, so a test that needs the list twice has to store it.
  std::vector<UpdateStatus> take() {
    std::vector<UpdateStatus> out;
    while (auto v = q.receiver.try_recv()) out.push_back(std::move(*v));
    return out;
  }
};

// The certificates, the service and the signing key are made once and shared by the tests of the
// suite, while the answers, the environment map and the work folder are set up anew for each test.
// A test may thus change its target or its options without touching the next one.
class UpdateService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/cantelior-update-test-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, which is why tmpl is a writable array
    // and not a pointer to a literal.
    dir_ = new std::string(::mkdtemp(tmpl));
    const std::string& d = *dir_;
    // This has to come before the service starts, because the service is given a key and a
    // certificate path in this folder.
    ASSERT_TRUE(update_test::make_test_tls(d));
    service_ = new Service(d + "/srv.key", d + "/srv.pem");
    ASSERT_GT(service_->port, 0);
    key_ = new SigningKey();
  }
  static void TearDownTestSuite() {
    // The service goes before the folder, since its TLS files and the served files lie in there.
    // The error code overload keeps a failed removal from throwing.
    delete service_;
    delete key_;
    std::error_code ec;
    fs::remove_all(*dir_, ec);
    delete dir_;
  }
  void SetUp() override {
    service_->clear();
    env_.clear();
    env_["SSL_CERT_FILE"] = *dir_ + "/ca.pem";
    // Code that reads through shared::sys now sees only env_, not the real environment. The map is
    // looked up at each call, so a test can change a variable between two runs. The lambda holds
    // this fixture, which is why TearDown has to take it out again.
    shared::sys::set_env_source([this](const std::string& n) -> std::optional<std::string> {
      auto it = env_.find(n);
      return it == env_.end() ? std::nullopt : std::optional(it->second);
    });
    // The test name keeps the folders of different tests apart inside the shared directory, so
    // leftovers of one test cannot disturb the directory listings of another.
    work_ = *dir_ + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(work_ + "/bin");
    fs::create_directories(work_ + "/tmp");
    ::chmod((work_ + "/tmp").c_str(), 0700);
    target_ = work_ + "/bin/client";
    // The starting state that target_untouched compares with: these bytes, mode 0755, and no
    // second file in bin.
    write_file(target_, kOld);
    ::chmod(target_.c_str(), 0755);
  }
  // The source installed by SetUp points into this fixture object, which is destroyed after the
  // test; leaving it in place would leave a dangling pointer behind.
  void TearDown() override { shared::sys::set_env_source({}); }

  // A set of options with which a properly signed newer release installs. The failure tests change
  // one field of it, so the result can be traced to that field.
  up::InstallOptions options() const {
    up::InstallOptions o;
    o.public_key = key_->public_b64();
    o.target = target_;
    o.temp_root = work_ + "/tmp";
    o.ca = up::CaPaths{*dir_ + "/ca.pem", ""};
    return o;
  }
  // Serves `bytes` at `path` and its signature at path + ".sig".
  void publish(const std::string& path, const std::string& bytes, const std::string& version = "0.1.44",
               const SigningKey* signer = nullptr) {
    // The counter gives each published body a file of its own, so publishing a second release in
    // the same test does not overwrite the bytes of the first.
    const std::string file = work_ + "/served" + std::to_string(served_++);
    write_file(file, bytes);
    service_->answer(path, {{"file", file}});
    // The version and the bytes are signed together, by the suite key unless another signer is
    // passed. Only the suite key matches the public key in options(), so another signer makes a
    // well-formed signature that must be refused.
    service_->answer(path + ".sig", {{"body", (signer ? signer : key_)->sig_file(version, bytes)}});
  }
  // Runs the installer on the calling thread, so the list of statuses is complete once it returns.
  // An empty download address makes the installer take the one from the manifest at the check
  // address.
  std::vector<UpdateStatus> install(const std::string& download, const up::InstallOptions& o) {
    Recorder r;
    up::run_installer(service_->url("/api/client/version"), r.sender(), download, o);
    auto got = r.take();
    // Each status must come with exactly one repaint request: three statuses, three repaints. A
    // status without one could stay unseen in a window that is drawn only on request.
    EXPECT_EQ(r.repaints.load(), static_cast<int>(got.size()));
    return got;
  }
  // Checks the bytes, the mode and the folder. The mask 07777 also covers the setuid, setgid and
  // sticky bits, and the listing of bin would show a staged file left beside the target.
  bool target_untouched() const {
    struct stat st {};
    ::stat(target_.c_str(), &st);
    bool clean = true;
    for (const auto& e : fs::directory_iterator(work_ + "/bin")) clean &= e.path().filename() == "client";
    return read_file(target_) == kOld && (st.st_mode & 07777) == 0755 && clean;
  }
  // The same three checks with the new bytes: the replaced file must again be 0755, and the file
  // that was moved into place must not remain under another name.
  bool target_replaced(const std::string& bytes) const {
    struct stat st {};
    ::stat(target_.c_str(), &st);
    bool clean = true;
    for (const auto& e : fs::directory_iterator(work_ + "/bin")) clean &= e.path().filename() == "client";
    return read_file(target_) == bytes && (st.st_mode & 07777) == 0755 && clean;
  }

  static inline std::string* dir_ = nullptr;
  static inline Service* service_ = nullptr;
  static inline SigningKey* key_ = nullptr;
  static inline const std::string kOld = "#!old client\n";
  std::map<std::string, std::string> env_;
  std::string work_, target_;
  int served_ = 0;
};

UpdateStatus installing(const char* m, float p) { return {UpdateStatus::Installing{m, p}}; }
// The two progress steps are compared with ==, text and number alike. Floats can be compared this
// way here because 10 and 40 have exact float values.
const UpdateStatus kConnecting = installing("Connecting to update server...", 10.0f);
const UpdateStatus kDownloading = installing("Downloading & installing binary...", 40.0f);

// The build under test reports itself as 0.1.43, so 0.1.44 counts as newer and 0.1.43 as equal. A
// newer version gives UpToDate first and then UpdateAvailable, with a built-in address and message
// where the manifest has none. A failed check ends in Idle and not in Failed.
TEST_F(UpdateService, VersionCheckSequences) {
  const std::string check = service_->url("/api/client/version");
  env_["CRDT_UPDATE_CHECK_URL"] = check;
  struct Case {
    const char* name;
    nlohmann::json answer;
    std::vector<UpdateStatus> want;
  } cases[] = {
      {"newer",
       {{"body", R"({"version":"0.1.44"})"}},
       {{UpdateStatus::Checking{}},
        {UpdateStatus::UpToDate{"0.1.44"}},
        {UpdateStatus::UpdateAvailable{"0.1.44", "https://sync.zorvyvemu.app/downloads/client-linux",
                                       "A new update (v0.1.44) is required to join collaborative rooms."}}}},
      {"newer with address and message",
       {{"body", R"({"version":"0.2.0","download_url":"https://x/c.tgz","message":"Please update"})"}},
       {{UpdateStatus::Checking{}},
        {UpdateStatus::UpToDate{"0.2.0"}},
        {UpdateStatus::UpdateAvailable{"0.2.0", "https://x/c.tgz", "Please update"}}}},
      {"equal", {{"body", R"({"version":"0.1.43"})"}}, {{UpdateStatus::Checking{}}, {UpdateStatus::UpToDate{"0.1.43"}}}},
      {"404", {{"status", 404}, {"body", R"({"version":"9.9.9"})"}}, {{UpdateStatus::Checking{}}, {UpdateStatus::Idle{}}}},
      {"bad JSON", {{"body", R"({"version":)"}}, {{UpdateStatus::Checking{}}, {UpdateStatus::Idle{}}}},
  };
  for (const auto& c : cases) {
    service_->answer("/api/client/version", c.answer);
    Recorder r;
    up::run_version_check(r.sender());
    EXPECT_EQ(r.take(), c.want) << c.name;
    // The number of repaints follows from the wanted list: 3 for a newer version, 2 for the other
    // cases.
    EXPECT_EQ(r.repaints.load(), static_cast<int>(c.want.size())) << c.name;
  }
  // The request names the platform and the version.
  const auto reqs = service_->requests();
  // The service log was cleared in SetUp, so the first request belongs to the first case. The
  // assertion stops the test before an empty list is indexed.
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(reqs[0]["headers"]["x-vemu-platform"], "linux");
  EXPECT_EQ(reqs[0]["headers"]["x-vemu-version"], "0.1.43");

  // The 404 text carries the reason phrase; an empty address is used as it stands and fails.
  service_->answer("/api/client/version", {{"status", 404}});
  // run_version_check turns an error into Idle and drops its text, so the manifest is fetched
  // directly to see the reason.
  auto f = up::fetch_manifest(check);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error(), "Update server returned HTTP status 404 Not Found");
  env_["CRDT_UPDATE_CHECK_URL"] = "";
  Recorder r;
  up::run_version_check(r.sender());
  EXPECT_EQ(r.take(), (std::vector<UpdateStatus>{{UpdateStatus::Checking{}}, {UpdateStatus::Idle{}}}));
}

// Each round publishes one form of the release, installs it over the old file while a thread keeps
// reading the target, and then checks the statuses, the installed bytes and the emptied temporary
// folder.
TEST_F(UpdateService, SignedNewerReleasesInstallAtomically) {
  const std::string exe(3 << 20, 'N');  // larger than one write, so a torn file would show
  struct Case {
    const char* path;
    std::string bytes;
  } cases[] = {
      {"/downloads/client-linux", exe + "bare"},
      {"/downloads/client.tgz", make_archive(false, {{"README", AE_IFREG, "hi"}, {"client", AE_IFREG, exe + "tgz"}})},
      {"/downloads/client.tar.gz", make_archive(false, {{"client", AE_IFREG, exe + "tar.gz"}})},
      {"/downloads/client.zip", make_archive(true, {{"client", AE_IFREG, exe + "zip"}})},
      // A query behind ".zip" makes a bare executable.
      {"/downloads/client.zip?x=1", exe + "query"},
  };
  // Matched to cases by index, so both lists must keep the same order. For an archive the wanted
  // bytes are those of its client entry, not the archive itself, and the differing endings show if
  // a round installed the wrong release.
  const std::string wants[] = {exe + "bare", exe + "tgz", exe + "tar.gz", exe + "zip", exe + "query"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The round before has replaced the target. Without this reset the reader would see the
    // previous build, which is neither kOld nor wants[i], and count it as torn.
    write_file(target_, kOld);
    ::chmod(target_.c_str(), 0755);
    const std::string path = cases[i].path;
    // The answers are registered without the query: "/downloads/client.zip?x=1" becomes
    // "/downloads/client.zip", and its signature is served at "/downloads/client.zip.sig". Without
    // a question mark, find gives npos and substr keeps the whole path. The last round thus
    // replaces the zip answer of the round before.
    const std::string base = path.substr(0, path.find('?'));
    const std::string file = work_ + "/served" + std::to_string(served_++);
    write_file(file, cases[i].bytes);
    service_->answer(base, {{"file", file}});
    service_->answer(base + ".sig", {{"body", key_->sig_file("0.1.44", cases[i].bytes)}});

    // A reader meanwhile sees the old or the new bytes, never anything else.
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    // The reader runs before, during and after the replacement. Each read must give one complete
    // version, which holds when the new file is moved over the old name but not when it is written
    // in place.
    std::thread reader([&] {
      while (!stop.load()) {
        const std::string now = read_file(target_);
        if (now != kOld && now != wants[i]) torn.fetch_add(1);
      }
    });
    const auto got = install(service_->url(path), options());
    // The reader is stopped and joined before the checks, so the count in torn is final and the
    // thread no longer uses the variables of this round.
    stop = true;
    reader.join();
    EXPECT_EQ(got, (std::vector<UpdateStatus>{kConnecting, kDownloading, {UpdateStatus::Installed{}}})) << path;
    EXPECT_TRUE(target_replaced(wants[i])) << path;
    EXPECT_EQ(torn.load(), 0) << path;
    // The temporary folder is gone after a success.
    EXPECT_TRUE(fs::is_empty(work_ + "/tmp")) << path;
  }
}

// Each case must end in the same three steps: connecting, downloading, one Failed. The target is
// not reset between cases, so a case that changed it would make the later ones fail too.
TEST_F(UpdateService, EveryBadReleaseFailsOnceAndKeepsTheOldFile) {
  const std::string good = "new client bytes";
  SigningKey other;
  std::string flipped = good;
  // Index 3 is the space, 0x20, which becomes 0x21, an exclamation mark: "new!client bytes". The
  // length stays the same, so only the digest can tell the two apart.
  flipped[3] ^= 0x01;
  struct Case {
    const char* name;
    // Called inside the loop, just before its install, so the answers are registered in the order
    // of the cases. The lambdas capture by reference and must not outlive this test.
    std::function<std::string()> prepare;  // gives the download address
    const char* text;                      // start of the Failed text
  };
  const std::vector<Case> cases = {
      {"equal version", [&] { publish("/d/eq", good, "0.1.43"); return service_->url("/d/eq"); },
       "Update failed: VersionError: the signed version 0.1.43 is not newer than 0.1.43"},
      {"older version", [&] { publish("/d/old", good, "0.1.40"); return service_->url("/d/old"); }, "Update failed: VersionError"},
      {"not a version", [&] { publish("/d/v10", good, "1.0"); return service_->url("/d/v10"); }, "Update failed: VersionError"},
      {"flipped bit",
       [&] {
         // publish would sign the bytes it serves, so the answers are set by hand here: the
         // changed bytes with the signature of the good ones.
         const std::string f = work_ + "/flipped";
         write_file(f, flipped);
         service_->answer("/d/flip", {{"file", f}});
         service_->answer("/d/flip.sig", {{"body", key_->sig_file("0.1.44", good)}});
         return service_->url("/d/flip");
       },
       "Update failed: SignatureError: the download does not match its signature"},
      {"another key", [&] { publish("/d/other", good, "0.1.44", &other); return service_->url("/d/other"); },
       "Update failed: SignatureError: the download does not match"},
      {"no signature",
       [&] {
         // Only the download is registered. The request for "/d/nosig.sig" then gets a 404, and
         // the expected text carries that reason behind the SignatureError.
         const std::string f = work_ + "/nosig";
         write_file(f, good);
         service_->answer("/d/nosig", {{"file", f}});
         return service_->url("/d/nosig");
       },
       "Update failed: SignatureError: the signature could not be fetched: UpdateError: Download request failed with status: 404"},
      {"short body",
       [&] {
         // The signature belongs to the whole body, and the expected error is a NetworkError: the
         // broken transfer itself has to be noticed, before signatures are compared.
         service_->answer("/d/short", {{"body", good}, {"mode", "short"}});
         service_->answer("/d/short.sig", {{"body", key_->sig_file("0.1.44", good)}});
         return service_->url("/d/short");
       },
       "Update failed: NetworkError: "},
      {"404", [&] { return service_->url("/d/missing"); },
       "Update failed: UpdateError: Download request failed with status: 404"},
      {"302",
       [&] {
         // The redirect leads to a real, signed release, so the expected status 302 shows that the
         // installer stops at the redirect and does not follow it.
         publish("/d/real", good);
         service_->answer("/d/moved", {{"status", 302}, {"headers", {{"location", "/d/real"}}}});
         return service_->url("/d/moved");
       },
       "Update failed: UpdateError: Download request failed with status: 302"},
      {"archive without client",
       [&] { publish("/d/none.tgz", make_archive(false, {{"other", AE_IFREG, good}})); return service_->url("/d/none.tgz"); },
       "Update failed: ArchiveError: the archive holds no file named client"},
      {"symlink entry",
       [&] {
         // The archive is signed like a good one, so it passes the signature check and the refusal
         // comes from the kind of entry. The same holds for the other archive cases.
         publish("/d/ln.tgz", make_archive(false, {{"client", AE_IFLNK, "", "/bin/sh"}}));
         return service_->url("/d/ln.tgz");
       },
       "Update failed: ArchiveError: the entry client is not a regular file"},
      {"hard link entry",
       [&] {
         // The link leads to an entry with good bytes in the same archive. It is refused all the
         // same, because client itself must be a regular file.
         publish("/d/hl.tgz", make_archive(false, {{"x", AE_IFREG, good}, {"client", AE_IFREG, "", "x", true}}));
         return service_->url("/d/hl.tgz");
       },
       "Update failed: ArchiveError: the entry client is not a regular file"},
      {"device entry",
       [&] { publish("/d/dev.tgz", make_archive(false, {{"client", AE_IFCHR}})); return service_->url("/d/dev.tgz"); },
       "Update failed: ArchiveError: the entry client is not a regular file"},
      {"FIFO entry",
       [&] { publish("/d/fifo.tgz", make_archive(false, {{"client", AE_IFIFO}})); return service_->url("/d/fifo.tgz"); },
       "Update failed: ArchiveError: the entry client is not a regular file"},
      {"folder entry",
       [&] { publish("/d/dir.tgz", make_archive(false, {{"client/", AE_IFDIR}})); return service_->url("/d/dir.tgz"); },
       "Update failed: ArchiveError: the entry client is not a regular file"},
      {"zip symlink entry",
       [&] {
         publish("/d/ln.zip", make_archive(true, {{"client", AE_IFLNK, "", "/bin/sh"}}));
         return service_->url("/d/ln.zip");
       },
       "Update failed: ArchiveError: the entry client is not a regular file"},
      {"parent-relative entry",
       [&] { publish("/d/up.tgz", make_archive(false, {{"../client", AE_IFREG, good}})); return service_->url("/d/up.tgz"); },
       "Update failed: ArchiveError: the archive holds no file named client"},
      {"absolute entry",
       [&] { publish("/d/abs.tgz", make_archive(false, {{"/client", AE_IFREG, good}})); return service_->url("/d/abs.tgz"); },
       "Update failed: ArchiveError: the archive holds no file named client"},
  };
  for (const auto& c : cases) {
    const std::string url = c.prepare();
    const auto got = install(url, options());
    // An assertion, since got[2] is read below; on a shorter list the test has to stop here.
    ASSERT_EQ(got.size(), 3u) << c.name;
    EXPECT_EQ(got[0], kConnecting) << c.name;
    EXPECT_EQ(got[1], kDownloading) << c.name;
    // Checked first because std::get throws when the variant holds another alternative.
    ASSERT_TRUE(got[2].is<UpdateStatus::Failed>()) << c.name;
    EXPECT_THAT(std::get<UpdateStatus::Failed>(got[2].value).text, ::testing::StartsWith(c.text)) << c.name;
    EXPECT_TRUE(target_untouched()) << c.name;
  }
  // Nothing was written outside the update folders: no "../client" beside them.
  EXPECT_FALSE(fs::exists(work_ + "/client"));
  // Each failed run leaves its folder, made private.
  for (const auto& e : fs::directory_iterator(work_ + "/tmp")) {
    EXPECT_THAT(e.path().filename().string(), ::testing::StartsWith("vemu_update_"));
    // lstat looks at the entry itself, so a link with a private target would not pass for a
    // private folder.
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
  }
}

// The release at "/d/ok" is good and signed, so a refusal here depends on the address or the key
// alone. A refused address fails straight after connecting, with two statuses instead of three,
// which shows that it is judged before the download step.
TEST_F(UpdateService, RefusedAddressesAndMissingKey) {
  publish("/d/ok", "new");
  // Another host than the checked one, plain HTTP, white space and control characters.
  for (const std::string& url : std::vector<std::string>{service_->url("/d/ok", "127.0.0.1"), "http://localhost:" + std::to_string(service_->port) + "/d/ok",
                                service_->url("/d/ok x"), service_->url("/d/ok\t"), service_->url("/d/\xC3\xA9")}) {
    const auto got = install(url, options());
    EXPECT_EQ(got, (std::vector<UpdateStatus>{
                       kConnecting,
                       {UpdateStatus::Failed{"Update refused: " + url + " is not an approved HTTPS download location."}}}))
        << url;
    EXPECT_TRUE(target_untouched()) << url;
  }
  // Without a built-in key every install fails.
  auto o = options();
  // The key is missed only after the download step has been announced, hence three statuses here
  // and not two as for a refused address.
  o.public_key.clear();
  auto got = install(service_->url("/d/ok"), o);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2], (UpdateStatus{UpdateStatus::Failed{"Update failed: SignatureError: no update signing key is built in"}}));
  EXPECT_TRUE(target_untouched());
  // No download address: the manifest's is taken; a manifest naming another host is refused.
  service_->answer("/api/client/version", {{"body", R"({"version":"0.1.44","download_url":"https://evil.example/c"})"}});
  got = install("", options());
  EXPECT_EQ(got, (std::vector<UpdateStatus>{
                     kConnecting,
                     {UpdateStatus::Failed{"Update refused: https://evil.example/c is not an approved HTTPS download location."}}}));
  // The manifest now names the host that is also asked for the version, so the same call with an
  // empty address goes through to Installed. An address from the manifest thus passes the same
  // host rule as one given directly.
  service_->answer("/api/client/version", {{"body", R"({"version":"0.1.44","download_url":")" + service_->url("/d/ok") + "\"}"}});
  got = install("", options());
  EXPECT_EQ(got.back(), (UpdateStatus{UpdateStatus::Installed{}}));
  EXPECT_EQ(read_file(target_), "new");
}

TEST_F(UpdateService, StallsAndOversizeDownloadsEnd) {
  const std::string big(200000, 'B');
  service_->answer("/d/stall", {{"body", big}, {"mode", "stall"}});
  auto o = options();
  // Shortened so that a transfer without progress is given up after about two seconds and the test
  // does not wait for the default limit.
  o.limits.low_speed_time = std::chrono::seconds(2);
  auto got = install(service_->url("/d/stall"), o);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_THAT(std::get<UpdateStatus::Failed>(got[2].value).text, ::testing::StartsWith("Update failed: NetworkError: "));
  EXPECT_TRUE(target_untouched());

  publish("/d/big", big);
  o = options();
  // Half of the 200000 bytes served. The signature is good, so the size alone makes the install
  // fail.
  o.limits.max_bytes = 100000;
  got = install(service_->url("/d/big"), o);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2], (UpdateStatus{UpdateStatus::Failed{"Update failed: UpdateError: the download is larger than 100000 bytes"}}));
  // An archive entry above the limit fails as well.
  publish("/d/bigentry.tgz", make_archive(false, {{"client", AE_IFREG, big}}));
  // 200000 equal letters compress to far less than 100000 bytes, so the download itself passes the
  // limit. The unpacked entry does not, which shows that the limit is applied a second time while
  // unpacking.
  got = install(service_->url("/d/bigentry.tgz"), o);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2], (UpdateStatus{UpdateStatus::Failed{"Update failed: ArchiveError: the entry client is too large"}}));
  EXPECT_TRUE(target_untouched());
}

TEST_F(UpdateService, FailingRenameKeepsTheOldFile) {
  publish("/d/ok", "new");
  auto o = options();
  // Stands in for rename and fails as it does across file systems. The text of errno has to reach
  // the status, the installer must not fall back to copying over the target, and the staged file
  // must be gone from bin.
  o.rename = [](const char*, const char*) {
    errno = EXDEV;
    return -1;
  };
  const auto got = install(service_->url("/d/ok"), o);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2], (UpdateStatus{UpdateStatus::Failed{std::string("Update failed: ") + std::strerror(EXDEV)}}));
  EXPECT_TRUE(target_untouched());
}

TEST_F(UpdateService, UnsafeTemporaryFoldersFail) {
  publish("/d/ok", "new");
  const std::string open_dir = work_ + "/open";
  fs::create_directories(open_dir);
  ::chmod(open_dir.c_str(), 0777);
  const std::string link = work_ + "/link";
  // The link leads to the folder that other tests use with success, so the refusal is about the
  // link and not about its target.
  fs::create_directory_symlink(work_ + "/tmp", link);
  const std::string sticky = work_ + "/sticky";
  fs::create_directories(sticky);
  ::chmod(sticky.c_str(), 01777);
  struct Case {
    std::string root;
    std::string text;
  } cases[] = {
      {open_dir, "Update failed: the temporary folder " + open_dir + " is writable by others"},
      {link, "Update failed: the temporary folder " + link + " is a link"},
      {work_ + "/missing", std::string("Update failed: ") + std::strerror(ENOENT)},
  };
  for (const auto& c : cases) {
    auto o = options();
    o.temp_root = c.root;
    const auto got = install(service_->url("/d/ok"), o);
    // The folder is examined after both progress steps have been reported, so these cases give
    // three statuses as well.
    ASSERT_EQ(got.size(), 3u) << c.root;
    EXPECT_EQ(got[2], (UpdateStatus{UpdateStatus::Failed{c.text}})) << c.root;
    EXPECT_TRUE(target_untouched());
  }
  // A shared folder with the sticky bit (like /tmp) is fine.
  auto o = options();
  // Mode 01777 lets others create files, but the sticky bit keeps them from renaming or deleting
  // what they do not own. That is the difference from the refused 0777 folder.
  o.temp_root = sticky;
  EXPECT_EQ(install(service_->url("/d/ok"), o).back(), (UpdateStatus{UpdateStatus::Installed{}}));
}

// Two installs in one process with no target given: both go to the path the process started from.
// The parent runs a copy of this test binary, which replaces itself twice.
TEST_F(UpdateService, TwoInstallsInOneProcessReplaceTheStartupFile) {
  // The child process takes this branch. It goes through the suite setup itself, so it has its own
  // folder, service and key, and it reports through its exit code.
  if (std::getenv("CANTELIOR_TWO_INSTALLS")) {
    auto o = options();
    // With no target the installer falls back to the path the process was started from, which is
    // the copy in the parent's work folder and not target_ of the child.
    o.target.clear();
    const UpdateStatus installed{UpdateStatus::Installed{}};
    publish("/d/first", "#!first build\n");
    publish("/d/second", "#!second build\n");
    EXPECT_EQ(install(service_->url("/d/first"), o).back(), installed);
    // After the first install the running program's file is no longer the one at that path, and on
    // Linux /proc/self/exe then shows a name marked as deleted. The second install must still find
    // the startup path.
    EXPECT_EQ(install(service_->url("/d/second"), o).back(), installed);
    return;
  }
  const std::string copy = work_ + "/bin/client";
  // SetUp has already put the old client text at this path, so the copy must be allowed to
  // overwrite it.
  fs::copy_file("/proc/self/exe", copy, fs::copy_options::overwrite_existing);
  ::chmod(copy.c_str(), 0755);
  ::setenv("CANTELIOR_TWO_INSTALLS", "1", 1);
  // The filter limits the child to this one test, and the variable set above sends it into the
  // other branch; without that variable it would start another child in turn.
  const int rc = update_test::run({copy, "--gtest_filter=UpdateService.TwoInstallsInOneProcessReplaceTheStartupFile"});
  ::unsetenv("CANTELIOR_TWO_INSTALLS");
  EXPECT_EQ(rc, 0);
  // The second build must be at the startup path. The first build here would mean that the second
  // install went elsewhere.
  EXPECT_EQ(read_file(copy), "#!second build\n");
  for (const auto& e : fs::directory_iterator(work_ + "/bin")) EXPECT_EQ(e.path().filename(), "client");
}

}  // namespace
