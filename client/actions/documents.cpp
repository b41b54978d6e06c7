#include "client/actions/documents.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "client/actions/frame_driver.h"
#include "client/actions/leaving.h"
#include "client/app/markup_ops.h"
#include "client/crash/report_crash.h"
#include "client/history/text_rules.h"
#include "client/sidecar/sidecar_file.h"
#include "client/sync/room_sync.h"
#include "shared/codec/codec.h"
#include "shared/panic.h"
#include "shared/pdf/image_to_pdf.h"

namespace client::app {

namespace fs = std::filesystem;

namespace {

// A component as text, or none when it is not UTF-8.
std::optional<std::string> utf8_of(const fs::path& p) {
  std::string s = p.native();
  if (!shared::codec::valid_utf8(s)) return std::nullopt;
  return s;
}

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The system's reason, as a clause: "permission denied".
std::string reason_of(int err) {
  std::string why = std::strerror(err);
  if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
  return why;
}

// The last name in a path as the user gave it, also when the path ends in "/".
std::string given_name(const fs::path& p) {
  return path_text(p.has_filename() ? p.filename() : p.parent_path().filename());
}

constexpr const char* kIsAFolder = "it is a folder, not a file";
constexpr const char* kIsEmpty = "the file is empty";

pdf::RepaintHandle repaint_handle(PdfViewerApp& app) {
  auto f = app.services().repaint_after;
  return [f] {
    if (f) f(std::chrono::milliseconds(0));
  };
}

// Starts rasterising `bytes`; a load failure names `file` (none: bytes of no file of ours).
void load_named_pdf(PdfViewerApp& app, std::vector<uint8_t> bytes, const fs::path& file) {
  app.end_stamp_gesture();  // its press was on pages that are going
  app.document.blank_color = {};
  app.document.recent_if_load_fails.reset();
  app.document.pages.document_name = file.empty() ? std::string() : path_text(file.filename());
  pdf::start_document_stream(app.document.pages, std::move(bytes), app.zoom, app.document.current_page, app.clock(),
                             {repaint_handle(app), {}});
}

// The recent scores put back as `before` holds them; rooms stay as they are now.
void restore_recent_scores(PdfViewerApp& app, std::vector<history::HistoryItem> before) {
  auto& items = app.history().config.items;
  std::erase_if(items, [](const history::HistoryItem& i) { return i.item_type == history::ItemType::LocalPdf; });
  for (auto& i : before)
    if (i.item_type == history::ItemType::LocalPdf) items.push_back(std::move(i));
  std::stable_sort(items.begin(), items.end(), [](const history::HistoryItem& a, const history::HistoryItem& b) {
    return a.last_accessed > b.last_accessed;
  });
  app.history().save();
}

std::string annotation_name(const fs::path& vemu) {
  auto name = utf8_of(vemu.filename());
  return name && !name->empty() ? *name : "document.vemu";
}

// Marks that could not be read are not lost silently: the file stays as it is.
void announce_marks(PdfViewerApp& app, SidecarOrigin origin, const fs::path& vemu) {
  if (origin == SidecarOrigin::Unreadable)
    toast(app, "\u26A0\uFE0F The marks in " + annotation_name(vemu) +
                   " could not be read; the file is kept and set aside at the next save");
  else if (origin == SidecarOrigin::PossiblyDamaged)
    toast(app, "\u26A0\uFE0F Some marks in " + annotation_name(vemu) +
                   " could not be read; the file is kept and set aside at the next save");
}

// The stems match when one holds the other (both lower-cased).
bool stems_match(const std::string& a, const std::string& b) {
  return a == b || a.find(b) != std::string::npos || b.find(a) != std::string::npos;
}

struct FoundPdf {
  fs::path path;
  std::optional<std::vector<uint8_t>> bytes;
};

// Where the PDF of an annotation file is, in the order the open tries.
FoundPdf find_pdf_for(PdfViewerApp& app, const fs::path& vemu, const sidecar::SidecarState* snap) {
  if (snap && snap->embedded_pdf) return {with_extension(vemu, "pdf"), *snap->embedded_pdf};
  if (snap && snap->pdf_path) {
    // The stored path is outside input: only a file that starts like a PDF is taken.
    const fs::path stored(*snap->pdf_path);
    if (is_file(stored) && looks_like_pdf(stored)) return {stored, std::nullopt};
    if (vemu.has_parent_path() && stored.has_filename()) {
      const fs::path beside = vemu.parent_path() / stored.filename();
      if (is_file(beside) && looks_like_pdf(beside)) return {beside, std::nullopt};
    }
  }
  if (auto same = with_extension(vemu, "pdf"); is_file(same)) return {same, std::nullopt};

  std::error_code ec;
  const fs::path folder = vemu.has_parent_path() ? vemu.parent_path() : fs::path(".");
  fs::directory_iterator it(folder, ec);
  if (!ec) {
    std::vector<fs::path> pdfs;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (file_extension(it->path()) == "pdf") pdfs.push_back(it->path());
    }
    const auto stem = utf8_of(vemu.stem());
    if (stem) {
      const std::string want = history::ascii_lower(*stem);
      for (const auto& p : pdfs) {
        auto s = utf8_of(p.stem());
        if (s && stems_match(history::ascii_lower(*s), want)) return {p, std::nullopt};
      }
    }
    if (pdfs.size() == 1) return {pdfs.front(), std::nullopt};
  }

  if (app.pdf_bytes() && !app.current_path.empty()) return {app.current_path, *app.pdf_bytes()};

  if (auto stem = utf8_of(vemu.stem())) {
    const std::string want = history::ascii_lower(*stem);
    for (const auto& item : app.history().config.items) {
      if (item.item_type != history::ItemType::LocalPdf) continue;
      const fs::path p(item.id);
      auto s = utf8_of(p.stem());
      if (s && stems_match(history::ascii_lower(*s), want) && is_file(p)) return {p, std::nullopt};
    }
  }

  if (!app.document.headless && app.services().dialogs) {
    platform::dialogs::DialogRequest req;
    req.kind = platform::dialogs::DialogRequest::Kind::Open;
    req.title = "Select PDF sheet music for " + annotation_name(vemu);
    req.filters = {{"PDF Document", {"pdf", "PDF"}}};
    if (auto chosen = app.services().dialogs->pick_file(req)) return {*chosen, std::nullopt};
  }
  return {with_extension(vemu, "pdf"), std::nullopt};
}

// A file that is there but gave no marks may be the only copy of them.
template <class ReadResult>
SidecarOrigin origin_of(const ReadResult& r, const fs::path& p) {
  if (r) return r->possibly_damaged() ? SidecarOrigin::PossiblyDamaged : SidecarOrigin::Read;
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec)) ? SidecarOrigin::Unreadable : SidecarOrigin::None;
}

// Enters the freshly read document: a new shared document, the PDF, the recent item, the
// annotation snapshot and local-document mode.
void enter_document(PdfViewerApp& app, const fs::path& pdf_path, std::vector<uint8_t> bytes, float zoom,
                    std::optional<sidecar::SidecarState> snap, SidecarOrigin origin, const fs::path& vemu_path) {
  const std::string text = path_text(pdf_path);
  app.fresh_document();
  app.zoom = zoom;
  app.current_path = pdf_path;
  // The bytes go to the stream, copied only when the snapshot keeps them too.
  const bool snapshot_keeps = snap && !snap->embedded_pdf;
  load_named_pdf(app, snapshot_keeps ? std::vector<uint8_t>(bytes) : std::move(bytes), pdf_path);
  // A file whose pages never load leaves the recent items as they were.
  app.document.recent_if_load_fails = app.history().config.items;
  app.history().track_item_with_name(text, history::ItemType::LocalPdf, zoom, std::nullopt, std::nullopt);
  if (snap) {
    if (!snap->embedded_pdf) {
      snap->embedded_pdf = std::move(bytes);
      // Written back at once, unless the file read may hold marks that were not understood.
      if (origin != SidecarOrigin::PossiblyDamaged) (void)sidecar::write_sidecar_file(vemu_path, *snap);
    }
    app.adopt_snapshot(std::move(*snap), true);
  }
  app.mode = AppMode{AppMode::LocalDocument{}};
  app.read_only = false;
  sync::drop_room_connection(app);  // the room's network thread ends
  if (auto c = app.history().blank_origin_color(text)) app.document.blank_color = {true, *c};
  app.document.sidecar_origin = origin;
  app.document.sidecar_read_path = vemu_path;
  app.mark_saved();
  announce_marks(app, origin, vemu_path);
}

bool write_new_file(const fs::path& p, const std::vector<uint8_t>& bytes, int& err) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    err = errno;
    return false;
  }
  size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      ::close(fd);
      ::unlink(p.c_str());
      return false;
    }
    off += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    err = errno;
    ::unlink(p.c_str());
    return false;
  }
  return true;
}

}  // namespace

float clamp_zoom(float z) { return std::clamp(z, kMinZoom, kMaxZoom); }

float opening_zoom(const PdfViewerApp& app, std::string_view text) {
  auto& services = const_cast<PdfViewerApp&>(app).services();
  const float width = services.content_width ? services.content_width() : 800.0f;
  float z = width / 612.0f;
  for (const auto& item : app.history().config.items) {
    if (item.id != text || item.item_type == history::ItemType::RemoteRoom) continue;
    if (item.zoom_factor && std::isfinite(*item.zoom_factor)) z = *item.zoom_factor;
    break;
  }
  if (!std::isfinite(z)) z = 1.0f;
  return clamp_zoom(z);
}

void handle_open_file_action(PdfViewerApp& app) {
  if (app.document.headless || !app.services().dialogs) return;
  platform::dialogs::DialogRequest req;
  req.kind = platform::dialogs::DialogRequest::Kind::Open;
  req.filters = {{"Supported Files", {"pdf", "vemu", "png", "jpg", "jpeg", "webp", "gif", "bmp", "tiff"}}};
  if (auto chosen = app.services().dialogs->pick_file(req)) open_file_path(app, *chosen);
  else say_if_dialog_missing(app);
}

bool leave_failed_load(PdfViewerApp& app) {
  auto& pages = app.document.pages;
  if (!std::exchange(pages.load_failed, false) || !local_document(app)) return false;
  // A document whose pages never loaded holds no marks: nothing is saved for it, and it is no
  // recent score to reopen.
  const fs::path failed = app.current_path;
  const fs::path previous = app.document.previous_path;
  if (auto before = std::exchange(app.document.recent_if_load_fails, std::nullopt))
    restore_recent_scores(app, std::move(*before));
  app.close_document();
  if (!previous.empty() && previous != failed && is_file(previous)) open_file_path(app, previous);
  return true;
}

bool say_if_dialog_missing(PdfViewerApp& app) {
  const auto& dialogs = app.services().dialogs;
  const auto missing = dialogs ? dialogs->missing_program() : std::nullopt;
  if (!missing) return false;
  toast_failure(app, "No file dialog: " + *missing + " is not installed");
  return true;
}

void open_file_path(PdfViewerApp& app, const fs::path& given) {
  // Remembered by its absolute path, so a start from another folder reopens it.
  std::error_code ec;
  fs::path path = fs::absolute(given, ec);
  if (ec) path = given;
  const FileKind kind = classify_path(path);
  if (is_folder(path)) {
    toast(app, "Could not open " + given_name(path) + ": " + kIsAFolder);
    return;
  }
  const fs::path previous = local_document(app) ? app.current_path : fs::path();
  // Leaving the open document first: its marks are saved or the open does not happen.
  if (!leave_document(app, LeaveReason::OpenAnother)) return;

  if (kind == FileKind::Picture) {
    app.document.converting = true;
    auto [tx, rx] = shared::channel<PictureResult>();
    app.document.picture_rx = std::move(rx);
    auto repaint = repaint_handle(app);
    try {
      std::thread([tx = std::move(tx), path, repaint] {
        shared::run_guarded([&] { (void)tx.send(convert_picture(path)); });
        repaint();
      }).detach();
    } catch (const std::system_error&) {
      shared::panic("failed to spawn thread");
    }
    return;
  }

  fs::path pdf_path, vemu_path;
  std::optional<std::vector<uint8_t>> bytes;
  std::optional<sidecar::SidecarState> snap;
  SidecarOrigin origin = SidecarOrigin::None;
  if (kind == FileKind::Pdf) {
    pdf_path = path;
    vemu_path = sidecar::annotation_path(path);
  } else {
    vemu_path = path;
    auto read = sidecar::read_sidecar_file(path);
    origin = origin_of(read, path);
    if (read) snap = std::move(read->state);
    auto found = find_pdf_for(app, vemu_path, snap ? &*snap : nullptr);
    pdf_path = std::move(found.path);
    bytes = std::move(found.bytes);
  }
  int err = ENOENT;
  if (!bytes) bytes = read_whole_file(pdf_path, &err);
  // A PDF that is there but gives nothing: the file the user gave, and why.
  std::optional<std::string> why;
  if (bytes && bytes->empty()) why = kIsEmpty;
  else if (!bytes && err != ENOENT && (kind == FileKind::Pdf || fs::exists(pdf_path, ec))) why = reason_of(err);
  if (why) {
    toast(app, kind == FileKind::Pdf
                   ? "Could not open " + given_name(path) + ": " + *why
                   : "Could not open " + annotation_name(vemu_path) + ": " + path_text(pdf_path.filename()) + ": " + *why);
    return;
  }
  if (!bytes) {
    toast(app, "Could not open " + annotation_name(vemu_path) + ": PDF sheet music not found. Please locate the PDF file.");
    return;
  }
  save(app);  // the score left keeps this visit's zoom in its recent item
  const float zoom = opening_zoom(app, path_text(pdf_path));
  if (kind == FileKind::Pdf) {
    auto read = sidecar::read_sidecar_file(vemu_path);
    origin = origin_of(read, vemu_path);
    if (read) snap = std::move(read->state);
  }
  enter_document(app, pdf_path, std::move(*bytes), zoom, std::move(snap), origin, vemu_path);
  app.document.previous_path = previous;
}

void load_pdf(PdfViewerApp& app, std::vector<uint8_t> bytes) {
  // A room's bytes are no file of ours; a local document's new bytes are still its file.
  load_named_pdf(app, std::move(bytes), app.mode.is_room() ? fs::path() : app.current_path);
}

PictureResult convert_picture(const fs::path& picture) {
  int err = 0;
  auto bytes = read_whole_file(picture, &err);
  if (!bytes) return {"Could not read that picture: " + std::string(std::strerror(err))};
  auto pdf = shared::pdf::image_to_pdf(*bytes);
  if (!pdf) return {pdf.error().message()};
  // Never over an existing file: the first free name of "name.pdf", "name (2).pdf", …
  const fs::path first = with_extension(picture, "pdf");
  for (int n = 1; n < 1000; ++n) {
    fs::path target = first;
    if (n > 1) target.replace_filename(first.stem().native() + " (" + std::to_string(n) + ").pdf");
    int e = 0;
    if (write_new_file(target, *pdf, e)) return {PictureResult::Done{target, std::move(*pdf)}};
    if (e != EEXIST) return {"Could not save the converted PDF: " + std::string(std::strerror(e))};
  }
  return {"Could not save the converted PDF: " + std::string(std::strerror(EEXIST))};
}

bool take_picture_result(PdfViewerApp& app) {
  auto& d = app.document;
  if (!d.picture_rx) return false;
  PictureResult r;
  const auto status = d.picture_rx->try_recv(r);
  if (status == shared::RecvStatus::Empty) return false;
  d.picture_rx.reset();
  d.converting = false;
  if (status == shared::RecvStatus::Disconnected) {
    toast(app, "Image Conversion Error: thread panicked");
    return true;
  }
  if (auto* failure = std::get_if<std::string>(&r.value)) {
    const std::string report = "Image Conversion Error: " + *failure;
    if (app.services().report_crash) app.services().report_crash(report);
    else crash::report_crash(report, app.document.headless, app.user_name());
    toast(app, *failure);
    return true;
  }
  auto& done = std::get<PictureResult::Done>(r.value);
  save(app);
  const float zoom = opening_zoom(app, path_text(done.pdf_path));
  const fs::path vemu = sidecar::annotation_path(done.pdf_path);
  auto read = sidecar::read_sidecar_file(vemu);
  std::optional<sidecar::SidecarState> snap;
  if (read) snap = std::move(read->state);
  const SidecarOrigin origin = origin_of(read, vemu);
  // The beside-file is only read here, never written back: it is the converted PDF's own.
  const fs::path pdf_path = done.pdf_path;
  const std::string text = path_text(pdf_path);
  app.fresh_document();
  app.zoom = zoom;
  app.current_path = pdf_path;
  load_named_pdf(app, std::move(done.bytes), pdf_path);
  app.history().track_item_with_name(text, history::ItemType::LocalPdf, zoom, std::nullopt, std::nullopt);
  if (snap) app.adopt_snapshot(std::move(*snap), true);
  app.mode = AppMode{AppMode::LocalDocument{}};
  app.read_only = false;
  sync::drop_room_connection(app);
  app.document.sidecar_origin = origin;
  app.document.sidecar_read_path = vemu;
  app.mark_saved();
  toast(app, "Converted image to PDF successfully!");
  announce_marks(app, origin, vemu);
  return true;
}

void open_first_of(PdfViewerApp& app, const std::vector<fs::path>& files) {
  for (const auto& f : files) {
    // A missing file is passed over; a folder is named as one.
    if (f.empty() || !(is_file(f) || is_folder(f))) continue;
    const uint64_t before = app.doc().instance_id();
    open_file_path(app, f);
    if (local_document(app)) {
      // Only a document just entered starts with no undo steps; one kept open keeps its own.
      if (app.doc().instance_id() != before) app.undo_mgr().clear();
      return;
    }
  }
}

void reopen_newest_recent(PdfViewerApp& app) {
  if (local_document(app) || app.history().config.items.empty()) return;
  const history::HistoryItem item = app.history().config.items.front();
  if (item.zoom_factor && std::isfinite(*item.zoom_factor)) app.zoom = clamp_zoom(*item.zoom_factor);
  if (item.item_type == history::ItemType::RemoteRoom) {
    app.account.pending_room_intent = auth::RoomIntent{auth::RoomIntent::Join{item.id}};
    return;
  }
  const fs::path pdf(item.id);
  auto bytes = read_whole_file(pdf);
  if (!bytes) return;
  app.current_path = pdf;
  load_named_pdf(app, std::move(*bytes), pdf);
  // Pages that never load take it off the list: the next start does not try it again.
  app.document.recent_if_load_fails = app.history().config.items;
  std::erase_if(*app.document.recent_if_load_fails, [&](const history::HistoryItem& i) {
    return i.id == item.id && i.item_type == history::ItemType::LocalPdf;
  });
  const fs::path vemu = sidecar::annotation_path(pdf);
  auto read = sidecar::read_sidecar_file(vemu);
  app.document.sidecar_origin = origin_of(read, vemu);
  app.document.sidecar_read_path = vemu;
  if (read) app.adopt_snapshot(std::move(read->state), true);
  app.mode = AppMode{AppMode::LocalDocument{}};
  app.mark_saved();
  announce_marks(app, app.document.sidecar_origin, vemu);
}

}  // namespace client::app
