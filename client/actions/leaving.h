#pragma once
// Saving the annotation file (Save, Save As) and the one rule every way out of a local document
// follows.
#include "client/app/pdf_viewer_app.h"
#include "client/app/status_message.h"

namespace client::app {

enum class SaveOutcome { Saved, Failed, Cancelled, NoDialog };

// Save (false) or Save As (true): the snapshot into the document, the embedded PDF once, the
// PDF path, then the file beside the PDF or where the save dialog says.
SaveOutcome save_annotations_action(PdfViewerApp& app, bool save_as);

enum class LeaveReason { Quit, OpenAnother, Close };

// True when the open document may be left now. A Quit while a worker writes the document is put
// off until the worker ends (the window's close comes again then); anything else is refused with a
// word while a dialog or a worker holds the document. A local document changed since it was opened
// or last saved is saved first (with no path, through the save dialog); a failed save keeps it
// open with the failure message, and a second Quit while that message shows leaves without saving.
// A cancelled save dialog keeps it open with a word, and the next way out while the word shows
// leaves without saving. Home and rooms write nothing.
bool leave_document(PdfViewerApp& app, LeaveReason reason);

// What a save does before the annotation file is written: open editors committed, the snapshot
// copied into the document, a file that opened damaged set aside. An error text when the file
// must not be written.
std::optional<std::string> prepare_annotation_save(PdfViewerApp& app);

}  // namespace client::app
