/*
 * Puts pages into the open score. A splice job is built from the pages of a picked file or from a
 * blank-page request and handed to a worker, while app.insertion.running holds its channel and
 * progress and blocks a second one. On the interface thread take_splice_result polls that channel,
 * complete_splice checks that the outcome still fits the open score, and finish_splice then
 * changes the document and reloads it. Files are written by the worker, and just for a score
 * opened from disk outside a room. The remaining functions run the two dialogs, and
 * create_blank_score saves and opens a new score without a worker.
 */
#include "client/pdf_merge/insertion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

#include <fmt/format.h>

#include "client/app/file_paths.h"
#include "client/app/status_message.h"
#include "client/app/pdf_viewer_app.h"
#include "client/pdf/consumer.h"
#include "client/pdf_merge/splice_job.h"
#include "client/sidecar/sidecar_file.h"
#include "shared/codec/codec.h"
#include "shared/pdf/page_selection.h"

namespace client::pdf_merge {

namespace fs = std::filesystem;
namespace bm = ui::blank_modal;
using app::PdfViewerApp;
using shared::pdf::Rgb;

namespace {

pdf::RepaintHandle repaint(PdfViewerApp& app) {
  auto f = app.services().repaint_after;
  // The callable holds its own copy of the function and no reference to the application, because
  // it is called from worker threads.
  return [f] {
    if (f) f(std::chrono::milliseconds(0));
  };
}

void release_previews(pdf::PageStreams& s, pdf::PageSink* sink) {
  // The ids go to the sink before the list is cleared, since the list is what names the textures
  // to release.
  if (sink)
    for (auto id : s.merge_previews) sink->release_texture(id);
  s.merge_previews.clear();
}

std::string pages_word(size_t n) { return n == 1 ? " page" : " pages"; }

// After a failed annotation write: the score file got its old bytes back, or it did not.
constexpr const char* kPutBack = " \u2014 the score is as it was; nothing was added";
constexpr const char* kNotPutBack = " \u2014 the pages were added, but the marks are not saved yet";

}  // namespace

MergeModalSizes merge_modal_sizes(float window_width, float window_height) {
  MergeModalSizes s;
  // A 1000 × 800 window gives a dialog of 880 × 660, a list 320 high (410 capped), a preview of
  // about 220 × 286 and a field 560 wide. A 400 × 400 window falls to the lower bounds: 360 × 300,
  // list 80, preview height 46, field 180.
  s.width = std::clamp(window_width - 120.0f, 360.0f, 880.0f);
  s.height = std::clamp(window_height - 130.0f, 300.0f, 660.0f);
  s.list_height = std::clamp(s.height - 250.0f, 80.0f, 320.0f);
  s.preview_height = s.list_height - 34.0f;
  s.preview_width = s.preview_height * 0.77f;
  s.field_width = std::max(s.width - 320.0f, 180.0f);
  return s;
}

void record_page_shift(PdfViewerApp& app, uint64_t count) {
  // Zero pages must leave both the document and the remembered sequence alone.
  if (count == 0) return;
  app.room_sync.last_page_shift_seq = write_page_shift(app.doc(), count);
}

void finish_splice(PdfViewerApp& app, std::vector<uint8_t> bytes, size_t count, bool append) {
  if (app.read_only) return;
  if (!append) {
    // The count is capped before the cast because 65536 would wrap to 0 and leave the marks where
    // they were.
    shift_page_indices(app.doc(), static_cast<uint16_t>(std::min<size_t>(count, 65535)));
    record_page_shift(app, count);
    auto& s = app.room_sync;
    // The reader stays on the same music: with 3 pages put in front, current page 4 becomes 7. The
    // sum stops at the largest size_t instead of wrapping.
    s.current_page = count > std::numeric_limits<size_t>::max() - s.current_page ? std::numeric_limits<size_t>::max()
                                                                                  : s.current_page + count;
    s.scroll_to_page = s.current_page;
  }
  // Taken after the page shift, so that the snapshot already shows the moved marks.
  app.refresh_snapshot_from_doc();
  // The annotation file embeds the new score, not the one it was opened with.
  app.sidecar().embedded_pdf = bytes;
  // Cleared here and again after the load, so that neither the page shift nor anything the load
  // records can be undone while the new pages stay.
  app.undo_mgr().clear();
  // The paper colour has to outlast the load, whatever the command does to it:
  // default_insert_blank_color offers it for the next blank pages.
  const app::BlankColor provenance = app.document.blank_color;
  if (auto& load = app.commands.load_pdf) load(app, bytes);
  app.document.blank_color = provenance;
  app.undo_mgr().clear();
  // The room message comes last because it takes the bytes by move; the annotation copy and the
  // load needed them before.
  if (const auto* room = std::get_if<app::AppMode::Room>(&app.mode.value))
    (void)queue_replace_document(app.doc(), room->code, std::move(bytes), app.room_sync.last_sent,
                                 app.room_sync.outgoing);
}

namespace {

// In a room the new score travels as a message instead, and a score without a path has no file to
// write to.
bool writes_files(const PdfViewerApp& app) {
  return !app.mode.is_room() && !app.current_path.empty();
}

// Hands the job to a worker; the document takes no edits until its outcome is taken.
bool start_splice(PdfViewerApp& app, SpliceJob job, size_t count, bool from_dialog) {
  if (app.read_only) return false;  // a member who only views adds nothing
  RunningSplice run;
  run.count = count;
  run.append = job.append;
  run.from_dialog = from_dialog;
  // Kept so that complete_splice can tell whether the score was replaced while the worker ran.
  run.target = job.target;
  run.progress = std::make_shared<SpliceProgress>();
  if (writes_files(app)) {
    if (auto& prepare = app.commands.prepare_annotation_save) {
      // A returned text is a refusal. Nothing has been started or changed at this point, so
      // leaving here needs no undoing.
      if (auto e = prepare(app)) {
        std::fprintf(stderr, "%s%s\n", app::kSaveFailedPrefix, e->c_str());
        app::toast_failure(app, app::kSaveFailedPrefix + *e);
        return false;
      }
    }
    // The marks are copied out here, on the interface thread, so that the worker writes from a
    // snapshot and does not read the live document.
    SpliceJob::Files f{app.current_path, sidecar::annotation_path(app.current_path),
                       sidecar::SidecarState::from_doc(app.doc()), app.insertion.files};
    // Just the snapshot is shifted. The file must match the new score, while the document keeps
    // its old page numbers until finish_splice moves them by the same capped count: with 3 pages
    // in front, a mark on page 2 is written as page 5.
    if (!job.append) shift_snapshot_pages(f.state, static_cast<uint16_t>(std::min<size_t>(count, 65535)));
    f.state.pdf_path = app::path_text(app.current_path);
    run.annotation_path = f.annotations;
    // These two record what the annotation file will contain, for the comparison in
    // complete_splice. A state vector does not show deletions, so the update encoded against it is
    // kept as well.
    run.written_state = app.doc().state_vector();
    run.written_deletes = app.doc().encode_state_as_update(run.written_state);
    job.files = std::move(f);
    // Set before the worker starts, as the progress object is shared with it from then on.
    run.progress->writes_files = true;
  }
  auto [tx, rx] = shared::channel<SpliceOutcome>();
  run.rx = std::move(rx);
  spawn_splice_job(std::move(job), run.progress, std::move(tx), repaint(app));
  // A worker that finishes before this line loses nothing, because its outcome waits in the
  // channel held by run.
  app.insertion.running = std::move(run);
  return true;
}

// The worker's outcome on the interface thread: the moves, the reload and the room message once
// the files are whole, or the error with the score and its marks as they were. False when a
// failure is shown.
bool complete_splice(PdfViewerApp& app, RunningSplice run, SpliceOutcome out, pdf::PageSink* sink) {
  // A failed backup is logged and does not stop the insertion.
  if (out.backup_error) std::fprintf(stderr, "Failed to back up original PDF: %s\n", out.backup_error->c_str());
  if (out.write_error) {
    std::fprintf(stderr, "Failed to write merged PDF: %s\n", out.write_error->c_str());
    if (run.from_dialog) close_merge_modal(app, sink);
    app::toast_failure(app, "Could not save the merged PDF: " + *out.write_error);
    return false;
  }
  if (out.annotation_error) std::fprintf(stderr, "%s%s\n", app::kSaveFailedPrefix, out.annotation_error->c_str());
  // No bytes means there is no new score to take over. With an annotation error the score file was
  // put back; otherwise the job itself failed, and a dialog insertion shows the reason on the
  // error line of the dialog, which is left open.
  if (!out.bytes) {
    if (out.annotation_error) {
      if (run.from_dialog) close_merge_modal(app, sink);
      app::toast_failure(app, app::kSaveFailedPrefix + *out.annotation_error + kPutBack);
    } else if (run.from_dialog) {
      app.document.pages.merge_error = out.error;
    } else {
      app::toast_failure(app, out.error);
    }
    return false;
  }
  if (run.from_dialog) close_merge_modal(app, sink);
  // A room state that replaced the score meanwhile wins; the new pages were made for the old one.
  if (app.pdf_bytes() != run.target) {
    app::toast_failure(app, "The score changed while the pages were being added; nothing was added");
    return false;
  }
  // Rights can change while the worker runs. finish_splice would return silently here, and the
  // code below would then announce pages that did not go in.
  if (app.read_only) {
    app::toast_failure(app, "Could not add the pages: the room now lets you only view");
    return false;
  }
  // What was done while the worker ran is not in the annotation file it wrote.
  const bool edited = !run.annotation_path.empty() && app.changed_since(run.written_state, run.written_deletes);
  // The edit check above has to come first, since the page shift made in this call would itself
  // count as an edit.
  finish_splice(app, std::move(*out.bytes), run.count, run.append);
  if (!run.annotation_path.empty()) {
    app.sidecar().pdf_path = app::path_text(app.current_path);
    if (out.annotation_error) {
      // The score on disk has the new pages and could not be put back: what is in memory matches
      // it, and the annotation file is saved again on the way out.
      app::toast_failure(app, app::kSaveFailedPrefix + *out.annotation_error + kNotPutBack);
      return false;
    }
    std::printf("Successfully saved annotations to: \"%s\"\n", run.annotation_path.c_str());
    std::fflush(stdout);
    // Edits made during the wait are missing from the file, so the document must stay unsaved or
    // closing could lose them.
    if (!edited) app.mark_saved();
  }
  app::toast(app, "Added " + std::to_string(run.count) + pages_word(run.count));
  return true;
}

}  // namespace

bool take_splice_result(PdfViewerApp& app, pdf::PageSink* sink) {
  auto& running = app.insertion.running;
  if (!running) return false;
  SpliceOutcome out;
  const auto status = running->rx.try_recv(out);
  // Still working; the insertion stays in place for the next poll.
  if (status == shared::RecvStatus::Empty) return false;
  // Moved out and cleared before completion, so that whatever completion calls, the load command
  // included, finds no insertion in progress.
  RunningSplice run = std::move(*running);
  running.reset();
  // The worker's end of the channel went away without an outcome. The insertion has ended all the
  // same, hence true.
  if (status == shared::RecvStatus::Disconnected) {
    app::toast_failure(app, "Could not add the pages: the insertion stopped");
    return true;
  }
  // Read now because run is moved into complete_splice below.
  const bool close = run.close_when_done;
  // A failure ends the wait: its message shows, and the next Quit leaves.
  if (complete_splice(app, std::move(run), std::move(out), sink) && close) app.insertion.close_now = true;
  // True says that the insertion ended, not that it succeeded.
  return true;
}

bool wait_for_splice(PdfViewerApp& app, pdf::PageSink* sink, std::chrono::milliseconds limit) {
  // The worker runs on real time, whatever clock the application reads.
  const auto end = std::chrono::steady_clock::now() + limit;
  // The outcome is tried before the deadline, so even a limit of zero takes a result that is
  // ready. Inside the loop body the insertion is known to be still running.
  while (app.insertion.running && !take_splice_result(app, sink)) {
    if (std::chrono::steady_clock::now() >= end) {
      const auto& p = app.insertion.running->progress;
      const int step = p ? p->step.load() : SpliceProgress::Making;
      static constexpr const char* kSteps[] = {"making the new score", "backing up the score", "writing the score",
                                               "writing the annotations", "handing over the new score"};
      // The step indexes kSteps, so the names must keep the order of the SpliceProgress values;
      // the clamp holds any other value within the five. A limit of 120000 ms reads as "120 s".
      const std::string error = fmt::format("Could not add the pages: the insertion did not finish within {:g} s ({})",
                                            double(limit.count()) / 1000.0, kSteps[std::clamp(step, 0, 4)]);
      std::fprintf(stderr, "%s\n", error.c_str());
      app::toast_failure(app, error);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

shared::Result<std::vector<size_t>, shared::pdf::SelectionError> merge_selection(const PdfViewerApp& app) {
  return shared::pdf::parse_page_selection(app.insertion.merge_pages_text, app.document.pages.merge_page_count);
}

shared::Result<size_t, MergeError> apply_merge(PdfViewerApp& app, pdf::PageSink* sink) {
  auto& ins = app.insertion;
  auto& streams = app.document.pages;
  auto pages = merge_selection(app);
  if (!pages) {
    streams.merge_error = pages.error().message();
    return shared::unexpected(MergeError{});
  }
  if (!app.pdf_bytes() || !ins.merge_source_bytes || ins.merge_source_bytes->empty())
    return shared::unexpected(MergeError{});
  // Starting another would overwrite the running entry and drop the channel on which the first
  // outcome arrives.
  if (ins.running) return shared::unexpected(MergeError{});
  if (pages->empty()) {
    streams.merge_error = MergeError{}.message();
    return shared::unexpected(MergeError{});
  }
  SpliceJob job;
  job.target = app.pdf_bytes();
  // A copy, because closing the dialog resets the source bytes while the worker may still need
  // them.
  job.source = *ins.merge_source_bytes;
  job.pages = *pages;
  job.append = ins.merge_append;
  const size_t count = pages->size();
  (void)sink;
  if (!start_splice(app, std::move(job), count, true)) return shared::unexpected(MergeError{});
  // The pages are on their way at this point, not yet in the score; take_splice_result reports the
  // end.
  return count;
}

void apply_insert_blank(PdfViewerApp& app, size_t count, Rgb color, bool append) {
  if (!app.pdf_bytes() || app.insertion.running) return;
  std::array<float, 2> size{612.0f, 792.0f};
  const auto& sizes = app.document.pages.page_sizes;
  // The first page's size is used when it is known and positive in both directions; otherwise the
  // default above stands.
  if (!sizes.empty() && sizes[0][0] > 0 && sizes[0][1] > 0) size = sizes[0];
  SpliceJob job;
  job.target = app.pdf_bytes();
  job.blank = {count, size, color};
  job.append = append;
  (void)start_splice(app, std::move(job), count, false);
}

void handle_add_pages_action(PdfViewerApp& app, pdf::PageSink* sink) {
  if (app.document.headless || !app.services().dialogs) return;
  platform::dialogs::DialogRequest req;
  req.kind = platform::dialogs::DialogRequest::Kind::Open;
  req.filters = {{"PDF or picture", {"pdf", "png", "jpg", "jpeg", "webp", "gif", "bmp", "tiff"}}};
  if (auto chosen = app.services().dialogs->pick_file(req)) open_merge_source(app, *chosen, sink);
}

void open_merge_source(PdfViewerApp& app, const fs::path& path, pdf::PageSink* sink) {
  int err = 0;
  auto bytes = app::read_whole_file(path, &err);
  if (!bytes) {
    app::toast_failure(app, std::string("Could not read that file: ") + std::strerror(err));
    return;
  }
  const std::string last = path.filename().native();
  // A file name that is not valid UTF-8 is passed on as an empty one.
  auto pdf_bytes = source_pdf_bytes(shared::codec::valid_utf8(last) ? last : std::string(), std::move(*bytes));
  if (!pdf_bytes) {
    app::toast_failure(app, pdf_bytes.error());
    return;
  }
  auto& streams = app.document.pages;
  auto& ins = app.insertion;
  // The old source is dropped after the new file was read and converted, so a bad pick leaves an
  // open dialog as it was.
  streams.merge_page_count = 0;
  streams.merge_page_sizes.clear();
  release_previews(streams, sink);
  streams.merge_error.reset();
  ins.merge_pages_text = "all";
  ins.merge_source_path = path;
  ins.merge_source_bytes = std::move(*pdf_bytes);
  app.document.add_pages_open = true;
  // Started last, so that the resets above cannot wipe what the new stream delivers.
  pdf::start_preview_stream(streams, *ins.merge_source_bytes, {repaint(app), {}});
}

void close_merge_modal(PdfViewerApp& app, pdf::PageSink* sink) {
  auto& streams = app.document.pages;
  app.document.add_pages_open = false;
  app.insertion.merge_source_bytes.reset();
  app.insertion.merge_source_path.reset();
  streams.merge_page_count = 0;
  streams.merge_page_sizes.clear();
  release_previews(streams, sink);
  // Without the receiver, pages still being rendered for the closed dialog have nowhere to arrive.
  streams.merge_preview_rx.reset();
  streams.merge_error.reset();
}

Rgb default_insert_blank_color(const PdfViewerApp& app) {
  const auto& c = app.document.blank_color.color;
  return c ? Rgb{(*c)[0], (*c)[1], (*c)[2]} : shared::pdf::kDefaultPaper;
}

void open_insert_blank_modal(PdfViewerApp& app) {
  app.insertion.blank_modal = bm::BlankModalState::insert(default_insert_blank_color(app));
  app.document.blank_pages_open = true;
}

void open_create_blank_modal(PdfViewerApp& app) {
  // A new score starts from the colour last confirmed in this dialog, whereas an insertion starts
  // from the open score's own paper.
  const auto& c = app.history().config.last_blank_page_color;
  app.insertion.blank_modal = bm::BlankModalState::create({c[0], c[1], c[2]});
  app.document.blank_pages_open = true;
}

void close_blank_modal(PdfViewerApp& app) {
  app.insertion.blank_modal.reset();
  app.document.blank_pages_open = false;
}

void carry_out_blank_choice(PdfViewerApp& app, const bm::BlankModalChoice& choice) {
  // The dialog state is destroyed here and choice is read afterwards, so the caller must not pass
  // a reference into that state.
  close_blank_modal(app);
  const auto* ok = std::get_if<bm::BlankModalChoice::Confirm>(&choice.value);
  if (!ok) return;
  // Remembered on confirmation, even if the insertion or the new score fails afterwards.
  app.history().config.last_blank_page_color = {ok->color.r, ok->color.g, ok->color.b};
  app.history().save();
  const auto count = static_cast<size_t>(ok->page_count);
  // A placement is present for an insertion into the open score; without one the choice asks for a
  // new score.
  if (ok->placement)
    apply_insert_blank(app, count, ok->color, *ok->placement == bm::InsertPosition::Append);
  else
    create_blank_score(app, count, ok->color);
}

void create_blank_score(PdfViewerApp& app, size_t count, Rgb color) {
  // Generated before the dialog, so that a count that cannot be made fails before the user picks a
  // name.
  auto pdf = shared::pdf::generate_blank_pdf({count, {612.0f, 792.0f}, color});
  if (!pdf) {
    app::toast_failure(app, pdf.error().message());
    return;
  }
  if (app.document.headless || !app.services().dialogs) return;
  platform::dialogs::DialogRequest req;
  req.kind = platform::dialogs::DialogRequest::Kind::Save;
  req.title = "Save the new score";
  req.filters = {{"PDF Document", {"pdf"}}};
  req.default_name = "Blank Score.pdf";
  fs::path target;
  while (true) {
    auto chosen = app.services().dialogs->save_file(req);
    if (!chosen) return;
    target = chosen->extension().empty() ? app::with_extension(*chosen, "pdf") : *chosen;
    // The dialog confirmed the name it showed; a taken name that only the added extension
    // reaches is asked about again.
    std::error_code ec;
    // Typing "Sonata" gives "Sonata.pdf"; if that exists, the dialog returns with the full name,
    // and accepting it ends the loop because nothing was added. symlink_status does not follow
    // links, so a dangling link also counts as taken.
    if (target == *chosen || !fs::exists(fs::symlink_status(target, ec))) break;
    req.default_name = target.filename().string();
  }
  if (auto w = write_pdf(app.insertion.files, target, *pdf); !w) {
    app::toast_failure(app, "Could not save the new score: " + w.error());
    return;
  }
  // Only a score that opened is the blank one: an open that did not happen leaves the document
  // that stays open as it was, and announces nothing.
  const auto before = app.document.pages.pdf_data;
  if (auto& open = app.commands.open_file_path) open(app, target);
  // Both tests are needed: when the target is the path already open, the path matches even after a
  // failed open, and just the changed data shows that a load took place.
  if (app.current_path != target || app.document.pages.pdf_data == before) return;
  app.history().mark_blank_origin(app::path_text(target), {color.r, color.g, color.b});
  app.document.blank_color = {true, history::PaperColor{color.r, color.g, color.b}};
  app::toast(app, "New blank score — " + std::to_string(count) + pages_word(count));
}

}  // namespace client::pdf_merge
