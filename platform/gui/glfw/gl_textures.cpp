#include "platform/gui/glfw/gl_textures.h"

#include <GL/gl.h>

namespace platform::gui {

namespace {

// A texture of w × h from `pixels`, or with undefined contents when null; 0 when it cannot be made.
GLuint make_texture(uint32_t w, uint32_t h, const uint8_t* pixels) {
  if (w == 0 || h == 0) return 0;
  GLint max = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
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
    glDeleteTextures(1, &tex);
    return 0;
  }
  return tex;
}

}  // namespace

TextureId GlTextures::upload(const std::string&, uint32_t w, uint32_t h, std::span<const uint8_t> pixels) {
  if (pixels.size() < size_t(w) * h * 4) return 0;
  const GLuint tex = make_texture(w, h, pixels.data());
  if (tex) ++live_;
  return TextureId(tex);
}

TextureId GlTextures::create(const std::string&, uint32_t w, uint32_t h) {
  const GLuint tex = make_texture(w, h, nullptr);
  if (tex) ++live_;
  return TextureId(tex);
}

bool GlTextures::write_rows(TextureId id, uint32_t y, uint32_t w, uint32_t rows, std::span<const uint8_t> pixels) {
  if (!id || rows == 0 || pixels.size() < size_t(w) * rows * 4) return false;
  GLint prev = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &prev);
  glBindTexture(GL_TEXTURE_2D, GLuint(id));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  while (glGetError() != GL_NO_ERROR) {
  }
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, GLint(y), GLsizei(w), GLsizei(rows), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  const bool ok = glGetError() == GL_NO_ERROR;
  glBindTexture(GL_TEXTURE_2D, GLuint(prev));
  return ok;
}

void GlTextures::release(TextureId id) {
  if (!id) return;
  const GLuint t = GLuint(id);
  glDeleteTextures(1, &t);
  if (live_) --live_;
}

}  // namespace platform::gui
