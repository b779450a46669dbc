// The picture target compiles stb_image itself (the same header the launcher's libstb is built
// from), so the fuzzer sees and steers the decoder's own branches.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
