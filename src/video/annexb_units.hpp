// Splitting an H.264 Annex B stream into the units handed one by one to the decoder. Pure; any
// thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vantori {

// The units of `stream` in order. A unit begins at the 00 00 01 of its start code (a byte 01
// after at least two 00 bytes) and ends where the next start code's 00 00 01 begins, so the
// extra zero of a 4-byte start code stays at the end of the unit before it, and bytes that are no
// start code belong to the unit they follow. Bytes before the first start code belong to none;
// the last unit runs to the end of the stream.
[[nodiscard]] std::vector<std::span<const std::uint8_t>> annexb_units(
    std::span<const std::uint8_t> stream);

}  // namespace vantori
