// Precompiled for the screens: ImGui and the application object.
#pragma once
#include "cmake/pch/app.h"
#include "imgui.h"
