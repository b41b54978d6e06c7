/*
 * Plain value records that own their strings and buffers, so a copy is independent of its source.
 * Each one lists its key names and member pointers in fields, and a member left out there still
 * takes part in the defaulted comparison.
 */
#pragma once
// Records of the general marks: strokes, texts, comments and audio clips. Every record opens
// with the common header id, author, page_index.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/markup_metrics/markup_metrics.h"
#include "shared/model/basic.h"

namespace shared::model {

// Pen and highlighter strokes share this record, with no stored flag to tell them apart.
struct StrokeData {
  std::string id;
  std::string author;
  uint16_t page_index = 0;
  std::vector<PagePoint> points;
  Color color;
  float thickness = 0;

  // Worked out from the thickness on each call, so changing the thickness can also change the kind
  // of stroke.
  bool is_highlighter() const { return markup_metrics::is_highlighter(thickness); }

  static constexpr std::string_view type_name = "StrokeData";
  static constexpr auto fields = std::tuple{
      field("id", &StrokeData::id),         field("author", &StrokeData::author),
      field("page_index", &StrokeData::page_index), field("points", &StrokeData::points),
      field("color", &StrokeData::color),   field("thickness", &StrokeData::thickness)};
  // Compares member by member, floats exactly, so a point that moved by a rounding step makes two
  // strokes unequal.
  bool operator==(const StrokeData&) const = default;
};

// A text has one anchor point and no stored width or height; its extent has to be worked out from
// the text and size.
struct TextData {
  std::string id;
  std::string author;
  uint16_t page_index = 0;
  PagePoint pos;
  std::string text;
  Color color;
  float size = 0;

  static constexpr std::string_view type_name = "TextData";
  static constexpr auto fields = std::tuple{
      field("id", &TextData::id),     field("author", &TextData::author), field("page_index", &TextData::page_index),
      field("pos", &TextData::pos),   field("text", &TextData::text),     field("color", &TextData::color),
      field("size", &TextData::size)};
  bool operator==(const TextData&) const = default;
};

// Unlike a text, a comment stores no size.
struct CommentData {
  std::string id;
  std::string author;
  uint16_t page_index = 0;
  PagePoint pos;
  std::string text;
  Color color;
  // Absent is distinct from 0, which is a real moment.
  std::optional<uint64_t> timestamp;  // ms since 1970-01-01 00:00 UTC

  static constexpr std::string_view type_name = "CommentData";
  static constexpr auto fields = std::tuple{
      field("id", &CommentData::id),     field("author", &CommentData::author),
      field("page_index", &CommentData::page_index), field("pos", &CommentData::pos),
      field("text", &CommentData::text), field("color", &CommentData::color),
      field("timestamp", &CommentData::timestamp)};
  bool operator==(const CommentData&) const = default;
};

// The clip's bytes are part of the record, so copying it copies the whole sound and comparing two
// can read all of it. Move or pass by reference where a copy is not needed.
struct AudioData {
  std::string id;
  std::string author;
  uint16_t page_index = 0;
  PagePoint pos;
  std::vector<uint8_t> wav_bytes;  // a complete WAV file

  static constexpr std::string_view type_name = "AudioData";
  static constexpr auto fields =
      std::tuple{field("id", &AudioData::id), field("author", &AudioData::author),
                 field("page_index", &AudioData::page_index), field("pos", &AudioData::pos),
                 field("wav_bytes", &AudioData::wav_bytes)};
  bool operator==(const AudioData&) const = default;
};

}  // namespace shared::model
