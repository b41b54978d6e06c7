#pragma once
// A follower's own zoom span: the fraction of a page's width its zoom shows while it follows a
// presenter, kept in the room document under "viewer_zoom_span:" and the user's name.
#include <optional>

#include "client/app/pdf_viewer_app.h"

namespace client::app {

// viewport width / (zoom × width in points of the page in view); none unless all are positive
// and the result is finite.
std::optional<float> span_for_zoom(const PdfViewerApp& app, float zoom);
// After a zoom change made here: while following, the own span of the new zoom, stamped now.
void note_user_zoom_change(PdfViewerApp& app);
// The local user's span: the one kept on this device while read-only, else the stored one (a
// positive finite number), or none.
std::optional<float> read_viewer_zoom_span(const PdfViewerApp& app);
// Stores the own span (when set) in "room_metadata" and sends the change; while read-only it is
// kept on this device instead.
void write_viewer_zoom_span(PdfViewerApp& app);
// The own span differs from the presenter's by more than 1 % of the presenter's.
bool zoom_differs_from_presenter(const PdfViewerApp& app);
// The own span becomes the presenter's and is written at once.
void snap_to_presenter_zoom(PdfViewerApp& app);
// Once per frame: an own span left alone for more than 0.5 s is written (one write per pause in
// zooming). True when it wrote.
bool settle_zoom_span(PdfViewerApp& app);

}  // namespace client::app
