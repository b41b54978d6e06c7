#pragma once
// The magic pen's catalogue of tools, their stored ids, and the rules that edit the user's list of
// pen tools (which never becomes empty).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/app/tool_type.h"

namespace client::magic_pen {

using tools::ToolType;

enum class DialGroup : uint8_t { General, Music, Guitar };
inline constexpr std::array<DialGroup, 3> kGroups = {DialGroup::General, DialGroup::Music, DialGroup::Guitar};

std::string_view group_name(DialGroup group);          // "General", "Music", "Guitar"
std::string_view group_button_label(DialGroup group);  // "General Tools", ...
std::span<const ToolType> group_tools(DialGroup group);
// Every catalogue tool: the groups in order, then each group's tools in order.
std::span<const ToolType> catalog();

std::optional<std::string_view> tool_id(ToolType tool);
bool is_guitar_only_tool(ToolType tool);

inline constexpr std::string_view kKeepOneNotice = "At least one tool has to stay on the dial.";

using ToolList = std::vector<ToolType>;

ToolList in_catalog_order(std::span<const ToolType> list);
ToolList default_tools();
std::vector<std::string> default_tool_ids();
std::vector<std::string> ids_from_tools(std::span<const ToolType> list);
ToolList tools_from_ids(std::span<const std::string> ids);

std::optional<ToolList> set_enabled(std::span<const ToolType> list, ToolType tool, bool on);
bool group_enabled(std::span<const ToolType> list, DialGroup group);
std::optional<ToolList> toggle_group(std::span<const ToolType> list, DialGroup group);
ToolList deselect_all(std::span<const ToolType> list);
ToolList select_all(std::span<const ToolType> list, std::span<const ToolType> offered);

// What the pen offers: the configured list, without the guitar-only tools when the guitar row is
// hidden; the eraser alone when that leaves nothing.
ToolList offered_tools(std::span<const ToolType> configured, bool guitar_row_on);

}  // namespace client::magic_pen
