#include "platform/gui/glfw/gl_textures.h"

#include <GL/gl.h>

namespace platform::gui {

TextureId GlTextures::upload(const std::string&, uint32_t w, uint32_t h, std::span<const uint8_t> pixels) {
  if (w == 0 || h == 0 || pixels.size() < size_t(w) * h * 4) return 0;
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
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  const bool failed = glGetError() != GL_NO_ERROR;  // out of memory, among others
  glBindTexture(GL_TEXTURE_2D, GLuint(prev));
  if (failed) {
    glDeleteTextures(1, &tex);
    return 0;
  }
  ++live_;
  return TextureId(tex);
}

void GlTextures::release(TextureId id) {
  if (!id) return;
  const GLuint t = GLuint(id);
  glDeleteTextures(1, &t);
  if (live_) --live_;
}

}  // namespace platform::gui
