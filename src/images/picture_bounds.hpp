// The largest pictures the launcher takes from servers: decoded, and as fetched bytes.
// Constants only; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantori {

// A header can claim anything: no picture larger than this is decoded.
inline constexpr std::uint64_t k_max_picture_side = 16384;                         // pixels
inline constexpr std::uint64_t k_max_picture_rgba_bytes = std::uint64_t{1} << 28;  // = 256 MiB

// A picture the decoder takes, stored without compression, is its pixels plus headers and a
// few bytes per row, well inside 1 MiB more. A longer answer cannot be a picture the decoder
// would take, so the download stops there. = 257 MiB.
inline constexpr std::size_t k_max_picture_file_bytes =
    static_cast<std::size_t>(k_max_picture_rgba_bytes) + (std::size_t{1} << 20);

}  // namespace vantori
