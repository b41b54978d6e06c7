#pragma once
// What the toolbars, the menu bar and the bottom bar do, without the toolkit: the row switches,
// zoom and page steps, the rotating tips, the hands-free pause and closing from the toolbox.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "client/app/pdf_viewer_app.h"
#include "client/actions/hands_free_frame.h"
#include "client/actions/presenter_role.h"

namespace client::app {

enum class InstrumentRow : uint8_t { Guitar, Music, Violin, Piano };

// One row on or off; turning one on puts the others away; a hidden violin or piano row disarms
// its own tools; the four switches are saved.
void set_secondary_toolbar(PdfViewerApp& app, InstrumentRow row, bool on);
void set_guitar_toolbar(PdfViewerApp& app, bool on);
void set_music_toolbar(PdfViewerApp& app, bool on);
void set_violin_toolbar(PdfViewerApp& app, bool on);
void set_piano_toolbar(PdfViewerApp& app, bool on);
void set_violin_toolbar_grouped(PdfViewerApp& app, bool grouped);
void set_piano_toolbar_grouped(PdfViewerApp& app, bool grouped);
void set_tip_bar(PdfViewerApp& app, bool on);
void set_bottom_bar(PdfViewerApp& app, bool on);
// Opens the preferences window; a closed window's peak readings start again from 0, the tab stays.
void open_preferences(PdfViewerApp& app);
// Whether the instrument rows and the tool buttons are drawn at all.
bool rows_visible(const PdfViewerApp& app);

// Zoom: the buttons and menu items multiply within 0.25 … 5; the percent field takes 20 … 500.
// Each change restarts the re-render wait and notes the user's own zoom.
void zoom_step(PdfViewerApp& app, float factor);
void zoom_reset_to_one(PdfViewerApp& app);
void set_zoom_percent(PdfViewerApp& app, double percent);
// The percent set_zoom_percent takes from a typed one: within 20 … 500.
double clamp_zoom_percent(double percent);
// The percent the field shows: halves away from zero.
long zoom_percent(float zoom);

// Pages: each change asks the board to bring the page into view. False when nothing changed.
size_t page_count(const PdfViewerApp& app);
bool next_page(PdfViewerApp& app);
bool previous_page(PdfViewerApp& app);
// The page field's value (1-based, clamped to 1 … count).
void go_to_page_number(PdfViewerApp& app, double number);

// Tips.
std::span<const std::string_view> tips_for(tools::ToolType tool);
std::pair<tools::ToolType, bool> tip_key(const PdfViewerApp& app);
void roll_tip(PdfViewerApp& app);
void advance_tip(PdfViewerApp& app);
const std::string_view& current_tip(const PdfViewerApp& app);
// Rolls when the key changed since the last roll; true when it rolled.
bool keep_tip_in_step(PdfViewerApp& app);


bool hands_free_paused(PdfViewerApp& app);

// The toolbox's Close: the open diagram editors are committed, then the one leaving rule (a
// changed local document is saved first; a failed or cancelled save keeps it open); then the
// room's comments are cached and the document, the room and the tools' open state go. True when
// the document was closed.
bool close_from_toolbox(PdfViewerApp& app);

}  // namespace client::app
