// The picture target compiles stb_image itself (the same header the launcher's libstb is built
// from), so the fuzzer sees and steers the decoder's own branches; the launcher's
// AddressSanitizer build compiles it too, so that its checks reach inside the decoder.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
