#pragma once
// The pick rules of the guitar stamp pie menus: which finger, string or accidental a drag from
// the press point chooses (screen points, y down). The menus' painters highlight with these same
// functions, so what is highlighted is what a release places.
#include <optional>

#include "shared/model/stamps.h"

namespace shared::model {

// The dead zones around the press point: a shorter drag picks no slice.
inline constexpr float kVemuDeadZone = 10.0f;
inline constexpr float kLhDeadZone = 5.0f;
inline constexpr float kStringDeadZone = 5.0f;
inline constexpr float kAccidentalDeadZone = 10.0f;

// None within 10; else by the drag angle: up thumb, right index, down middle, left ring.
std::optional<VemuFinger> vemu_finger_from_vector(float dx, float dy);
// The open string within 5; else up 1, right 2, down 3, left 4.
std::optional<LhFinger> lh_finger_from_vector(float dx, float dy);
// String 1 within 5; else string k + 1 for the k-th 60° sector clockwise from straight up.
StringNumber string_number_from_vector(float dx, float dy);
// None within 10; else sharp, flat and natural on 120° sectors, the sharp centred straight up.
std::optional<Accidental> accidental_from_vector(float dx, float dy);

}  // namespace shared::model
