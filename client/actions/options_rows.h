#pragma once
// Which row the options bar shows: the armed tool and the selected mark (when its record is in
// the snapshot) choose one row, its badge and the badge's look.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/app/pdf_viewer_app.h"

namespace client::app {

enum class OptionsRow : uint8_t {
  MagicPen,
  NavigationTip,
  EraserTip,
  MoverTip,
  CommentHint,
  SharedArmed,  // pen, highlighter, barre, ligado, voice highlighter
  ArmedText,
  ArmedAudio,
  ArmedStamp,
  ArmedFretboard,
  ArmedRuler,
  SelectedText,
  SelectedStroke,
  SelectedAudio,
  SelectedStamp,
  SelectedLigado,
  SelectedFretboard,
  SelectedRuler,
  // Rows that draw their own badge.
  ViolinStamp,
  ViolinGuide,
  ViolinFingerboard,
  ViolinHarmonic,
  PianoStamp,
  PianoGuide,
  PianoMark,
  PianoKeyboard,
};

struct OptionsRowChoice {
  OptionsRow row = OptionsRow::NavigationTip;
  std::string badge;  // empty for rows with their own badge
  bool active = false;
  uint32_t accent = 0xDCBE8C;
  uint8_t selector = 0;           // stamp family, guide kind or mark selector of the own-badge rows
  std::optional<std::string> id;  // the selected mark's id when the selection chose the row
};

// The decision table: Magic Pen first, then a selected mark of a kind the armed tool edits whose
// record the snapshot holds (the fingerboard, harmonic and keyboard are not looked up), else the
// armed tool's row.
void choose_options_row(const PdfViewerApp& app, OptionsRowChoice& out);
OptionsRowChoice choose_options_row(const PdfViewerApp& app);

}  // namespace client::app
