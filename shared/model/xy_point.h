#pragma once
// The point of the string and rhythm records: binary x then y like PagePoint, but its JSON form
// is an object {"x": .., "y": ..}; the array [x, y] is read as well.
#include <string_view>
#include <tuple>

#include "shared/model/basic.h"

namespace shared::model {

struct XyPoint {
  float x = 0;
  float y = 0;
  static constexpr std::string_view type_name = "Point";
  static constexpr auto fields = std::tuple{field("x", &XyPoint::x), field("y", &XyPoint::y)};
  bool operator==(const XyPoint&) const = default;
};

}  // namespace shared::model
