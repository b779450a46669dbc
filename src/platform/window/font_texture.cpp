/*
 * Uploads ImGui's font atlas as coverage rather than the backend's RGBA. create_gl_objects has the
 * backend build its objects from a single temporary texel, then fills that texture.
 * upload_font_texture remakes the whole texture, and update_font_texture rewrites a band of rows.
 * Both pick R8 with a red-everywhere swizzle on GL 3.3 or later, and expanded RGBA otherwise. Each
 * puts back the previous texture binding and the default unpack alignment.
 */
#include "platform/window/font_texture.hpp"

#include <imgui_impl_opengl3.h>

#include <cstdint>
#include <vector>

#include "platform/window/gl.hpp"

#ifndef GL_R8
#define GL_R8 0x8229
#endif
#ifndef GL_TEXTURE_SWIZZLE_RGBA
#define GL_TEXTURE_SWIZZLE_RGBA 0x8E46
#endif
#ifndef GL_MAJOR_VERSION
#define GL_MAJOR_VERSION 0x821B
#define GL_MINOR_VERSION 0x821C
#endif

namespace vantori {

namespace {

bool has_texture_swizzle() {
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  // Version 3.3 or 4.0 gives true and 3.2 gives false; if the query leaves both at 0, swizzles
  // count as absent.
  return major > 3 || (major == 3 && minor >= 3);
}

GLuint texture_of(const ImFontAtlas& atlas) {
  // TexID carries the GL texture name as a pointer-sized integer; this turns it back.
  return static_cast<GLuint>(reinterpret_cast<std::intptr_t>(atlas.TexID));
}

}  // namespace

bool create_gl_objects(ImFontAtlas& atlas) {
  const int width = atlas.TexWidth;
  const int height = atlas.TexHeight;
  const unsigned char* coverage = atlas.TexPixelsAlpha8;
  if (coverage == nullptr || width <= 0 || height <= 0) return false;

  // The backend uploads the atlas's RGBA pixels, converting the whole atlas first when it has
  // none: hand it one texel, then fill its texture with the real atlas.
  unsigned int one_texel = 0;
  // The size is set to 1 so the backend's texture matches the one texel. The real size is restored
  // before `made` is checked, so a failure still leaves the atlas as it was.
  atlas.TexPixelsRGBA32 = &one_texel;
  atlas.TexWidth = atlas.TexHeight = 1;
  const bool made = ImGui_ImplOpenGL3_CreateDeviceObjects();
  atlas.TexPixelsRGBA32 = nullptr;
  atlas.TexWidth = width;
  atlas.TexHeight = height;
  if (!made) return false;

  // Redefines the texture that the atlas's TexID names, at the real atlas size.
  upload_font_texture(atlas);
  return true;
}

void upload_font_texture(const ImFontAtlas& atlas) {
  const int width = atlas.TexWidth;
  const int height = atlas.TexHeight;
  const unsigned char* coverage = atlas.TexPixelsAlpha8;
  if (coverage == nullptr || width <= 0 || height <= 0) return;
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, texture_of(atlas));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (has_texture_swizzle()) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, coverage);
    const GLint everywhere_red[] = {GL_RED, GL_RED, GL_RED, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, everywhere_red);
  } else {
    std::vector<std::uint32_t> rgba(std::size_t(width) * std::size_t(height));
    // Multiplying by 0x01010101 copies the byte into all four channels: coverage 0x80 becomes
    // 0x80808080, premultiplied white at half cover.
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = coverage[i] * 0x01010101u;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);  // GL's default, which the backend assumes
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

void update_font_texture(const ImFontAtlas& atlas, int top, int rows,
                         const unsigned char* coverage) {
  const int width = atlas.TexWidth;
  if (coverage == nullptr || width <= 0 || rows <= 0) return;
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, texture_of(atlas));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (has_texture_swizzle()) {
    // Only `rows` rows from `top` change; `coverage` must hold width times rows bytes.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, top, width, rows, GL_RED, GL_UNSIGNED_BYTE, coverage);
  } else {
    std::vector<std::uint32_t> rgba(std::size_t(width) * std::size_t(rows));
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = coverage[i] * 0x01010101u;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, top, width, rows, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

}  // namespace vantori
