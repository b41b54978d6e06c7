#pragma once
// The status message at the window's foot: a success or a failure and when it was set.
#include <string>

#include "client/app/pdf_viewer_app.h"

namespace client::app {

// The status message: text and the time it was set. A failure message is not covered by a
// later success message while it shows.
void toast(PdfViewerApp& app, std::string text);
void toast_failure(PdfViewerApp& app, std::string text);
// The message to show now (under 3 s old); an older one is cleared.
StatusMessage* visible_status(PdfViewerApp& app);
bool failure_showing(const PdfViewerApp& app);

// Begins the message of an annotation file that could not be written.
inline constexpr const char* kSaveFailedPrefix = "Failed to save .vemu file: ";

}  // namespace client::app
