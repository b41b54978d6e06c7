// Precompiled for the client's engines: the standard headers nearly every file reads, the CRDT
// store and the annotation snapshot with its records and codec.
#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "client/sidecar/sidecar_state.h"
#include "ydoc/ydoc.h"
