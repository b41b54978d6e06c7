/*
 * Keeps the pen's tool list valid while it is edited, stored and offered. One fixed catalogue
 * supplies the order, the grouping and the set of storable tools. The editing functions take a
 * list and return a new one, passed through in_catalog_order; those that could empty it return
 * none instead, so the caller can keep the old list.
 */
#include "client/app/magic_pen_list.h"

#include <algorithm>

namespace client::magic_pen {

namespace {

using enum ToolType;

constexpr std::array<ToolType, 13> kCatalog = {Eraser,   Text,  Comment,   Audio,       Mover,        Ligado,   Accidental,
                                               Notation, Barre, VemuStamp, LhFingering, StringNumber, Fretboard};
// Group g covers kCatalog from kGroupStart[g] up to, but not including, kGroupStart[g + 1]:
// General 0 to 4, Music 5 to 7, Guitar 8 to 12. Adding or moving a tool means adjusting both
// arrays.
constexpr size_t kGroupStart[] = {0, 5, 8, 13};

bool contains(std::span<const ToolType> list, ToolType t) { return std::find(list.begin(), list.end(), t) != list.end(); }

std::optional<ToolList> non_empty(ToolList list) {
  if (list.empty()) return std::nullopt;
  return list;
}

}  // namespace

std::string_view group_name(DialGroup group) {
  constexpr std::array<std::string_view, 3> names = {"General", "Music", "Guitar"};
  return names[static_cast<size_t>(group) % 3];
}

std::string_view group_button_label(DialGroup group) {
  constexpr std::array<std::string_view, 3> names = {"General Tools", "Music Tools", "Guitar Tools"};
  return names[static_cast<size_t>(group) % 3];
}

std::span<const ToolType> group_tools(DialGroup group) {
  const size_t g = static_cast<size_t>(group) % 3;
  return std::span<const ToolType>(kCatalog).subspan(kGroupStart[g], kGroupStart[g + 1] - kGroupStart[g]);
}

std::span<const ToolType> catalog() { return kCatalog; }

// Each catalogue tool needs a case here, because ids_from_tools and tools_from_ids dereference the
// result unchecked.
std::optional<std::string_view> tool_id(ToolType t) {
  switch (t) {
    case Eraser: return "eraser";
    case Text: return "text";
    case Barre: return "barre";
    case Comment: return "comment";
    case Mover: return "mover";
    case Audio: return "audio";
    case VemuStamp: return "vemu";
    case LhFingering: return "lh";
    case StringNumber: return "string";
    case Accidental: return "accidental";
    case Ligado: return "ligado";
    case Fretboard: return "fretboard";
    case Notation: return "notation";
    default: return std::nullopt;
  }
}

bool is_guitar_only_tool(ToolType t) { return contains(group_tools(DialGroup::Guitar), t); }

ToolList in_catalog_order(std::span<const ToolType> list) {
  ToolList out;
  // Walking the catalogue instead of the list sorts it, and also drops duplicates and tools
  // outside the catalogue.
  for (ToolType t : kCatalog)
    if (contains(list, t)) out.push_back(t);
  return out;
}

ToolList default_tools() {
  auto g = group_tools(DialGroup::General);
  return {g.begin(), g.end()};
}

std::vector<std::string> default_tool_ids() { return ids_from_tools(default_tools()); }

std::vector<std::string> ids_from_tools(std::span<const ToolType> list) {
  std::vector<std::string> ids;
  for (ToolType t : in_catalog_order(list)) ids.emplace_back(*tool_id(t));
  return ids;
}

// Unknown ids are ignored; if no known one remains, the General group is returned.
ToolList tools_from_ids(std::span<const std::string> ids) {
  ToolList out;
  for (ToolType t : kCatalog) {
    const std::string_view id = *tool_id(t);
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) out.push_back(t);
  }
  if (out.empty()) return default_tools();
  return out;
}

std::optional<ToolList> set_enabled(std::span<const ToolType> list, ToolType t, bool on) {
  ToolList next(list.begin(), list.end());
  // Adding a tool already present does no harm, as in_catalog_order removes the duplicate.
  if (on) next.push_back(t);
  else std::erase(next, t);
  return non_empty(in_catalog_order(next));
}

bool group_enabled(std::span<const ToolType> list, DialGroup group) {
  for (ToolType t : group_tools(group))
    if (!contains(list, t)) return false;
  return true;
}

std::optional<ToolList> toggle_group(std::span<const ToolType> list, DialGroup group) {
  ToolList next(list.begin(), list.end());
  const auto tools = group_tools(group);
  // Only a complete group is switched off. With Barre as the sole guitar tool in the list, the
  // toggle adds the other four; a second toggle removes all five.
  if (group_enabled(list, group)) {
    std::erase_if(next, [&](ToolType t) { return contains(tools, t); });
  } else {
    next.insert(next.end(), tools.begin(), tools.end());
  }
  return non_empty(in_catalog_order(next));
}

ToolList deselect_all(std::span<const ToolType> list) {
  // The survivor is the first by catalogue order, not by list order: {Barre, Text} leaves Text.
  const ToolList ordered = in_catalog_order(list);
  return {ordered.empty() ? Eraser : ordered.front()};
}

ToolList select_all(std::span<const ToolType> list, std::span<const ToolType> offered) {
  ToolList next(list.begin(), list.end());
  next.insert(next.end(), offered.begin(), offered.end());
  return in_catalog_order(next);
}

ToolList offered_tools(std::span<const ToolType> configured, bool guitar_row_on) {
  ToolList out;
  for (ToolType t : configured)
    if (guitar_row_on || !is_guitar_only_tool(t)) out.push_back(t);
  if (out.empty()) out.push_back(Eraser);
  return out;
}

}  // namespace client::magic_pen
