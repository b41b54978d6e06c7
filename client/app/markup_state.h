#pragma once
// What the application object keeps for placing, editing, restyling and deleting marks and for
// the piano tools: the in-page text editor, the armed styles, the open diagram editors, the
// pending piano guide, the recorder, the mark slots and the room's outgoing queue.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/audio/recorder.h"
#include "client/history/history_manager.h"
#include "shared/model/lines.h"
#include "shared/model/records.h"
#include "shared/piano/dial.h"
#include "shared/piano/records.h"
#include "shared/tools/guide_layout.h"
#include "shared/tools/selection.h"

namespace client::app {

using shared::model::Color;
using shared::model::PagePoint;
using shared::tools::SelectedItem;

using PagePlace = std::pair<uint16_t, PagePoint>;

// The working copy of one fretboard diagram in the floating fretboard editor.
struct FretboardEditor {
  shared::model::FretboardDiagramData diagram;
  std::optional<std::string> stored_id;  // absent for a new diagram
  uint16_t page_index = 0;
  std::optional<std::pair<uint8_t, uint8_t>> barre_drag;  // (row, string) where a drag started
  bool flag = false;

  // Row 255 is the band of open and muted marks above the grid.
  void tap_cell(uint8_t string, uint8_t row);
  void drag_barre(uint8_t row, uint8_t from, uint8_t to);
  bool is_blank() const;
};

struct PianoKeyboardEditor {
  std::string id;
  shared::piano::PianoKeyboardData data;
  uint16_t page_index = 0;
  bool shown = false;
};

struct PendingPianoGuide {
  std::optional<shared::tools::Point> dial_anchor;  // screen points
  PagePoint start;
  PagePoint end;
  uint16_t page_index = 0;
  shared::piano::PianoGuideKind kind = shared::piano::PianoGuideKind::Substitution;
};

struct TextStyle {
  Color color{255, 0, 0, 255};
  float size = 16.0f;
};
struct VoiceStyle {
  uint8_t voice = 1;
  Color color{255, 107, 107, 128};
  float size = 9.0f;
};
struct LigadoStyle {
  std::string articulation;  // as typed
  Color color{255, 0, 0, 255};
  float thickness = 2.0f;
  float text_size = 14.0f;
};
struct FretboardStyle {
  Color color{0, 0, 0, 255};
  float size = 48.0f;
  uint8_t frets = 4;
  uint8_t starting_fret = 1;
  std::vector<std::string> tuning;
};
struct KeyboardStyle {
  shared::piano::KeyboardPreset preset = shared::piano::KeyboardPreset::FiveFinger;
  uint8_t octaves = 2;
  shared::piano::KeyLabels labels = shared::piano::KeyLabels::Fingers;
  shared::piano::KeyboardHand hand = shared::piano::KeyboardHand::Right;
  float scale = 1.0f;
  Color color{58, 58, 60, 255};
};

// The armed styles of the piano tools.
struct PianoArming {
  shared::piano::PianoSymbol fingering = shared::piano::PianoSymbol::Finger1;
  shared::piano::PianoSymbol pedal = shared::piano::PianoSymbol::PedalDown;
  shared::piano::HandPrefix hand = shared::piano::HandPrefix::None;
  bool editorial = false;
  KeyboardStyle keyboard;
  shared::piano::PianoGuideStyle guide_style;
  Color guide_color{58, 58, 60, 255};
  float guide_width = 1.5f;
  shared::piano::HarmonyDialTrack harmony_track;
  shared::piano::TouchMark touch = shared::piano::TouchMark::ArmDrop;
  shared::piano::Numeral numeral = shared::piano::Numeral::I;
  std::optional<shared::piano::Figure> figure;
  shared::piano::VoiceBalance voice = shared::piano::VoiceBalance::None;
};

// The marks the options bar edits after placing them.
struct ToolTargets {
  std::optional<std::string> barre;
  std::optional<std::string> metric_ruler;
  std::optional<std::string> violin_guide;
  std::optional<std::string> piano_guide;  // the remembered piano guide id
  std::optional<std::string> violin_fingerboard;
  std::optional<std::string> violin_harmonic;
};

struct MarkupState {
  bool loaded = false;

  std::optional<std::pair<SelectedItem, PagePoint>> move_drag;
  std::optional<SelectedItem> magic_pen_placed;
  ToolTargets targets;
  std::array<std::optional<std::string>, 3> comment_refs;  // shown, opened, followed

  // In-page text editor.
  std::optional<std::string> editing_text;
  std::string text_opened;  // the stored text as the edit opened it: a buffer still equal to it is untouched
  std::string text_buffer;
  std::optional<PagePlace> text_place;
  bool text_focus_request = false;
  // The editor as last shown: the buffer it showed and where that text stood (left of or above
  // the anchor where the page gave it no room). A commit stores the text at that place.
  struct TextShown {
    std::string buffer;
    PagePlace place;
  };
  std::optional<TextShown> text_shown;

  // In-page new-comment editor; its text is the page's comment buffer.
  std::optional<PagePlace> comment_place;

  TextStyle text_style;
  Color comment_color{255, 0, 0, 255};  // the armed colour of new comments
  VoiceStyle voice_style;
  LigadoStyle ligado_style;
  Color stamp_color{0, 0, 0, 255};  // one armed style for every stamp tool
  float stamp_size = 20.0f;

  std::unique_ptr<audio::AudioRecorder> recording;
  std::optional<PagePlace> pending_clip;

  std::optional<FretboardEditor> fretboard_editor;
  std::optional<std::string> last_fretboard;
  FretboardStyle fretboard_style;

  std::optional<PianoKeyboardEditor> keyboard_editor;
  std::optional<std::string> remembered_keyboard;
  std::optional<PendingPianoGuide> pending_guide;
  PianoArming piano;

  std::map<std::string, shared::model::CommentData> comment_cache;
  bool repaint_requested = false;

  // A closed document takes its mark slots, open editors and pending guide with it; the armed
  // styles and the user state stay.
  void drop_document_state() {
    move_drag.reset();
    magic_pen_placed.reset();
    targets = {};
    comment_refs = {};
    editing_text.reset();
    text_opened.clear();
    text_buffer.clear();
    text_place.reset();
    text_focus_request = false;
    text_shown.reset();
    comment_place.reset();
    fretboard_editor.reset();
    last_fretboard.reset();
    keyboard_editor.reset();
    remembered_keyboard.reset();
    pending_guide.reset();
    piano.harmony_track.reset();
    comment_cache.clear();
  }
};

}  // namespace client::app
