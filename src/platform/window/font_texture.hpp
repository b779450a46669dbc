// The GL objects of ImGui's OpenGL backend, with the font atlas uploaded as coverage only.
// GUI thread, with the window's GL context current.
#pragma once

#include <imgui.h>

namespace vantori {

// Creates the backend's shaders and buffers (after ImGui_ImplOpenGL3_Init) and the texture of
// `atlas`, which must hold its coverage pixels (TexPixelsAlpha8, as a built atlas does). The
// texture has one channel read as (a, a, a, a), premultiplied white as the painter expects
// (premultiplied_paint.hpp): the same texels as the backend's own RGBA upload in a quarter of
// the memory. Where GL lacks texture swizzles (before 3.3) it goes up as RGBA. False when the
// backend could not make its objects.
[[nodiscard]] bool create_gl_objects(ImFontAtlas& atlas);

// Makes the atlas texture anew from `atlas`'s coverage pixels, at the atlas's size (after
// append_pixel_font_part), in the form create_gl_objects gave it.
void upload_font_texture(const ImFontAtlas& atlas);

// Replaces `rows` whole rows of the atlas texture from `top` on with `coverage` (rows of the
// texture's width), in the form create_gl_objects gave it.
void update_font_texture(const ImFontAtlas& atlas, int top, int rows,
                         const unsigned char* coverage);

}  // namespace vantori
