// The system's OpenGL header. Only GL 1.1 entry points are called outside the ImGui backend,
// so no loader is needed.
#pragma once

#if defined(__APPLE__)
#define GL_SILENCE_DEPRECATION
#include <OpenGL/gl3.h>
#else
#include <GL/gl.h>
#endif
