#pragma once
// What the in-page editors and the barre dial do with their result: new texts, comments and
// barres are written here; edits go through their commit operations. Nothing is sent to the
// room: a write sets the frame's `changed`. A finished editor of a tool the magic pen delegated
// hands its mark back to the pen.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/app/frame_ctx.h"
#include "client/app/pdf_viewer_app.h"

namespace client::app {

// The text editor reported submit and/or cancel (at most one acts; neither keeps it open).
void finish_text_input(PdfViewerApp& app, FrameCtx& ctx, bool submitted, bool cancelled);
// The new-comment editor reported submit and/or cancel.
void finish_comment_input(PdfViewerApp& app, FrameCtx& ctx, bool submitted, bool cancelled);
// The comment edit editor reported save and/or cancel for the comment `id`.
void finish_comment_edit(PdfViewerApp& app, FrameCtx& ctx, std::string_view id, bool saved, bool cancelled);
// The fretboard editor is done: committed and closed.
void finish_fretboard_editor(PdfViewerApp& app, FrameCtx& ctx);

// A text, a new comment or an own comment being typed is committed as Enter would commit it.
void commit_typed_editors(PdfViewerApp& app, FrameCtx& ctx);
// Every open in-page editor commits what it holds, as its Done or Enter would: the three diagram
// editors, a text or a new comment being typed, an own comment being edited. Every way out of a
// document and every save calls this first. A change is sent to a room at once; true when the
// shared document changed.
bool commit_open_editors(PdfViewerApp& app);

// The barre the dial works on this page: the stored barre it relabels, else the pending one.
struct BarreDialTarget {
  shared::model::PagePoint start, end;
  std::optional<std::string> id;
};
std::optional<BarreDialTarget> barre_dial_target(PdfViewerApp& app, uint16_t page);
// The barre dial is up on some page since an earlier frame: the next click answers it.
bool barre_dial_waits(PdfViewerApp& app);
// A position picked on the barre dial: the stored barre gets the new label, or a new barre is
// written; the dial closes. Returns the barre's id.
std::string pick_barre_position(PdfViewerApp& app, FrameCtx& ctx, uint16_t page, const BarreDialTarget& target,
                                uint8_t position);
// The barre dial closed without a choice: a dragged barre is discarded.
void dismiss_barre_dial(PdfViewerApp& app);

}  // namespace client::app
