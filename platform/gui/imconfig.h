// Our Dear ImGui configuration (IMGUI_USER_CONFIG): 32-bit ImWchar for code points above U+FFFF
// (music symbols, emoji) and the FreeType rasteriser.
#pragma once
#define IMGUI_USE_WCHAR32
#define IMGUI_ENABLE_FREETYPE
#define IMGUI_DISABLE_OBSOLETE_FUNCTIONS
#define IMGUI_DISABLE_DEMO_WINDOWS
// 32-bit indices: large meshes (gradients, page marks) never need vertex offsets.
#define ImDrawIdx unsigned int
