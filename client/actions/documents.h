#pragma once
// Opening and loading documents, the status message and the picture conversion.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/app/file_paths.h"
#include "client/app/pdf_viewer_app.h"
#include "client/app/status_message.h"

namespace client::app {

inline constexpr float kMinZoom = 0.25f, kMaxZoom = 5.0f;
float clamp_zoom(float z);
// The window's content width over 612, or the zoom remembered for the path, clamped.
float opening_zoom(const PdfViewerApp& app, std::string_view path_text);

// The open dialog (none while headless), then open_file_path with the choice.
void handle_open_file_action(PdfViewerApp& app);
// After a dialog that gave no file: when its program could not be started, a failure message
// names it; true then.
bool say_if_dialog_missing(PdfViewerApp& app);
// A PDF whose pages never loaded (its failure message already shown) is left for the document
// open before it, or the home screen. True when it was.
bool leave_failed_load(PdfViewerApp& app);
// Opens a picture, an annotation file or a PDF. All outcomes are effects on the object.
void open_file_path(PdfViewerApp& app, const std::filesystem::path& path);
// Makes the bytes the open PDF and starts rasterising them at zoom × 2.
void load_pdf(PdfViewerApp& app, std::vector<uint8_t> bytes);

// The picture conversion's work: read, convert, write under a free name beside the picture.
PictureResult convert_picture(const std::filesystem::path& picture);
// Takes a finished conversion (the frame prologue's step); true when something arrived.
bool take_picture_result(PdfViewerApp& app);

// Starting files: the first that leaves a local document open wins and the undo history is
// cleared; the rest are ignored. Used for the command line and for dropped files.
void open_first_of(PdfViewerApp& app, const std::vector<std::filesystem::path>& files);
// Reopens the newest recent item at start-up (a room waits for a sign-in).
void reopen_newest_recent(PdfViewerApp& app);

}  // namespace client::app
