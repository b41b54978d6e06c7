#pragma once
// Which page images go up at full resolution and which as reduced copies, so the textures of a
// document stay within a budget: the pages nearest the current page (in the stream's
// nearest-first order) share half the budget at full resolution, the others share the other half
// as copies reduced by a whole factor. The stream applies it on its own thread, so the interface
// thread only hands finished pixels to the GPU.
#include <cstddef>
#include <cstdint>

#include "client/pdf/stream.h"

namespace client::pdf {

// Position of `page` in the nearest-first order around `current` (ties to the lower index).
size_t nearness_rank(size_t page, size_t current, size_t page_count);

// A copy reduced by `factor` in each direction (each pixel the mean of its block).
RgbaImage reduce_image(const RgbaImage& src, uint32_t factor);
// Bytes of an image of w × h reduced by `factor`.
uint64_t reduced_bytes(uint32_t w, uint32_t h, uint32_t factor);

// Whether page `page` (w × h px) belongs to the full-resolution set around `current`.
bool full_resolution_page(size_t page, uint32_t w, uint32_t h, size_t page_count, size_t current, uint64_t budget,
                          TextureBytes bytes = nullptr);
// The factor a page image goes up reduced by: 1 for the full-resolution set, else the smallest
// factor whose copy fits its share of the other half.
uint32_t reduction_factor(size_t page, uint32_t w, uint32_t h, size_t page_count, size_t current, uint64_t budget,
                          TextureBytes bytes = nullptr);

// The image as it goes into the page's message: reduced (and marked so) when the rule says so.
RgbaImage fit_page_image(RgbaImage image, size_t page, size_t page_count, size_t current, uint64_t budget,
                         TextureBytes bytes = nullptr);

}  // namespace client::pdf
