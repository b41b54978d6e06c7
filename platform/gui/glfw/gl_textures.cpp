/*
 * Makes, fills and recycles RGBA textures of four bytes a pixel through the current OpenGL
 * context. New textures come from a spare of exactly the same size when there is one, else from a
 * fresh allocation. The size map decides what release does: a texture found there moves to the
 * spare list, and one that is not is deleted. Spares do not count as live, and their byte total
 * must change with the list, since it drives eviction.
 */
#include "platform/gui/glfw/gl_textures.h"

#include <GL/gl.h>

namespace platform::gui {

namespace {

// 512 × 512 is exactly 1 MiB and is kept; 512 × 511 falls below it.
constexpr size_t kMinSpare = size_t(1) << 20;       // smaller textures are deleted at once
constexpr size_t kMaxSpareBytes = size_t(192) << 20;

// Widened before multiplying: 32768 × 32768 × 4 is 2^32, which would wrap to 0 in 32 bits.
size_t bytes_of(uint32_t w, uint32_t h) { return size_t(w) * h * 4; }

// Writes the w × h rectangle at (x, y) of a texture from `pixels`, rows `row_pixels` apart
// (0: w apart).
bool fill_rect(unsigned tex, uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint8_t* pixels,
               uint32_t row_pixels = 0) {
  GLint prev = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &prev);
  glBindTexture(GL_TEXTURE_2D, GLuint(tex));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(row_pixels));
  // Errors left by earlier calls are drained, so the check after the upload speaks for this upload
  // alone.
  while (glGetError() != GL_NO_ERROR) {
  }
  glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(x), GLint(y), GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  const bool ok = glGetError() == GL_NO_ERROR;
  // Row length is context state, and make_texture relies on it being 0 when it reads tightly
  // packed rows.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(GL_TEXTURE_2D, GLuint(prev));
  return ok;
}

bool fill_rows(unsigned tex, uint32_t y, uint32_t w, uint32_t rows, const uint8_t* pixels) {
  return fill_rect(tex, 0, y, w, rows, pixels);
}

// A texture of w × h from `pixels`, or with undefined contents when null; 0 when it cannot be made.
GLuint make_texture(uint32_t w, uint32_t h, const uint8_t* pixels) {
  if (w == 0 || h == 0) return 0;
  GLint max = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
  // A failed query leaves max at 0, and the size test is then skipped.
  if (max > 0 && (w > uint32_t(max) || h > uint32_t(max))) return 0;
  GLuint tex = 0;
  glGenTextures(1, &tex);
  if (!tex) return 0;
  GLint prev = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &prev);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  while (glGetError() != GL_NO_ERROR) {
  }
  // The driver reads the caller's buffer directly; nothing is copied on our side first.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  const bool failed = glGetError() != GL_NO_ERROR;  // out of memory, among others
  glBindTexture(GL_TEXTURE_2D, GLuint(prev));
  if (failed) {
    // The name exists even when its storage could not be made, so it must be given back.
    glDeleteTextures(1, &tex);
    return 0;
  }
  return tex;
}

}  // namespace

unsigned GlTextures::take_spare(uint32_t w, uint32_t h) {
  // Newest first, which leaves the oldest at the front for release to evict.
  for (size_t i = spare_.size(); i-- > 0;) {
    if (spare_[i].second.w != w || spare_[i].second.h != h) continue;
    const unsigned tex = spare_[i].first;
    spare_bytes_ -= bytes_of(w, h);
    spare_.erase(spare_.begin() + long(i));
    return tex;
  }
  return 0;
}

TextureId GlTextures::upload(const std::string&, uint32_t w, uint32_t h, std::span<const uint8_t> pixels) {
  if (pixels.size() < size_t(w) * h * 4) return 0;
  GLuint tex = 0;
  if (const unsigned spare = take_spare(w, h)) {
    if (fill_rows(spare, 0, w, h, pixels.data())) {
      tex = spare;
    } else {
      // A spare that could not be filled is dropped, and a fresh texture is tried below.
      const GLuint t = spare;
      glDeleteTextures(1, &t);
    }
  }
  if (!tex) tex = make_texture(w, h, pixels.data());
  if (!tex) return 0;
  ++live_;
  if (bytes_of(w, h) >= kMinSpare) sizes_[tex] = {w, h};
  return TextureId(tex);
}

TextureId GlTextures::create(const std::string&, uint32_t w, uint32_t h) {
  // A spare still shows its last picture until the caller has written every row.
  GLuint tex = take_spare(w, h);
  if (!tex) tex = make_texture(w, h, nullptr);
  if (!tex) return 0;
  ++live_;
  if (bytes_of(w, h) >= kMinSpare) sizes_[tex] = {w, h};
  return TextureId(tex);
}

bool GlTextures::write_rows(TextureId id, uint32_t y, uint32_t w, uint32_t rows, std::span<const uint8_t> pixels) {
  if (!id || rows == 0 || pixels.size() < size_t(w) * rows * 4) return false;
  return fill_rows(unsigned(id), y, w, rows, pixels.data());
}

// The length behind the pointer cannot be checked here: the caller must supply row_pixels × (h -
// 1) + w pixels, or w × h when row_pixels is 0.
bool GlTextures::write_rect(TextureId id, uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint8_t* pixels,
                            uint32_t row_pixels) {
  if (!id || w == 0 || h == 0 || !pixels) return false;
  return fill_rect(unsigned(id), x, y, w, h, pixels, row_pixels);
}

void GlTextures::release(TextureId id) {
  if (!id) return;
  if (live_) --live_;
  const GLuint t = GLuint(id);
  auto it = sizes_.find(t);
  if (it == sizes_.end()) {
    glDeleteTextures(1, &t);
    return;
  }
  const Size size = it->second;
  // GL may hand out a deleted name again; a stale entry would give a later small texture the wrong
  // size.
  sizes_.erase(it);
  spare_.push_back({t, size});
  spare_bytes_ += bytes_of(size.w, size.h);
  // Twelve 2048 × 2048 spares (16 MiB each) just fit, and a thirteenth evicts the oldest. A
  // texture over the limit by itself empties the list and goes too.
  while (spare_bytes_ > kMaxSpareBytes && !spare_.empty()) {
    const GLuint old = spare_.front().first;
    spare_bytes_ -= bytes_of(spare_.front().second.w, spare_.front().second.h);
    spare_.erase(spare_.begin());
    glDeleteTextures(1, &old);
  }
}

// The live count stays as it is, because release already took these off it.
void GlTextures::release_spares() {
  for (const auto& [t, size] : spare_) glDeleteTextures(1, &t);
  spare_.clear();
  spare_bytes_ = 0;
}

}  // namespace platform::gui
