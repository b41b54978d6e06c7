#pragma once
// The frame's hands-free glue: the camera runs exactly while hands-free is on and a document
// with page images shows; a camera error turns hands-free off; notices fade with repaints.

namespace client::app {

class PdfViewerApp;

// `now` is the input clock in seconds.
void hands_free_frame(PdfViewerApp& app, bool workspace_shown, double now);
// Flips the pause (or says hands-free is off) and asks for a repaint.
void toggle_hands_free_pause(PdfViewerApp& app, double now);

}  // namespace client::app
