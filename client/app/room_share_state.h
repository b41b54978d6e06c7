#pragma once
// What the share-room window edits, kept by the application object between frames, and the
// default name of a room made from a document.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/bidi/utf8.h"
#include "client/history/text_rules.h"

namespace client::ui::room_share {

// The document's file stem (malformed bytes replaced), trimmed; "Shared document" when empty.
inline std::string default_room_name(const std::filesystem::path& path) {
  std::string stem;
  client::bidi::append_valid_utf8(stem, path.stem().string());
  std::string name(history::trim_white_space(stem));
  return name.empty() ? "Shared document" : name;
}

struct RoomShareState {
  std::string room_name;
  std::string editors_input;
  std::string read_only_input;
  std::optional<std::string> message;
  std::set<std::string> chosen_collaborators;
  bool code_sharing = true;
  bool read_only_code = false;
  bool message_is_error = false;

  // A new room from the document at `path`.
  void begin_compose(const std::filesystem::path& path) {
    room_name = default_room_name(path);
    code_sharing = true;
    read_only_code = false;
    message.reset();
    message_is_error = false;
  }
  void set_message(std::string text, bool is_error) {
    message = std::move(text);
    message_is_error = is_error;
  }
};

// The outcome of one batch of invitations, before it becomes the window's message line.
struct InvitesResult {
  uint64_t invited = 0;
  std::vector<std::pair<std::string, std::string>> failures;  // name, reason
};

}  // namespace client::ui::room_share
