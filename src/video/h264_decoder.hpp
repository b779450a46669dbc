// The OpenH264 decoder of the background video and one pass of it over an Annex B stream. Only
// the video thread calls these (tests drive them with their own decoder); a decoder instance
// belongs to one thread.
#pragma once

#include <wels/codec_api.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "video/i420_picture.hpp"
#include "video/video_frame.hpp"

namespace vantori {

// Uninitialises and destroys a decoder made by open_decoder.
struct DecoderRelease {
  void operator()(ISVCDecoder* decoder) const;
};
using H264Decoder = std::unique_ptr<ISVCDecoder, DecoderRelease>;

// The parameter block a decoder is initialised with: no reconstruction file, CPU load hint 0,
// target layer 0, error concealment off, full decoding, and the video property of size 0 for an
// AVC bitstream.
[[nodiscard]] SDecodingParam decoding_parameters();

// A new decoder, initialised for AVC without error concealment, quiet, and decoding on the
// calling thread (other thread counts lose or garble pictures). None when any step fails.
[[nodiscard]] H264Decoder open_decoder();

// Where the pictures of a pass go. `convert` runs before the decoder's next call, while the
// picture's planes are still valid; `send` gets the results in order and returns false to stop.
struct PictureSink {
  std::function<VideoFrame(const I420Picture&)> convert;
  std::function<bool(VideoFrame)> send;
};

// Feeds every unit of `stream` to `decoder`, then drains the pictures it still buffers. Errors
// of single units are skipped, as are pictures without all three planes. False when `send`
// refused a picture (the pass stopped there), true when the stream was finished.
[[nodiscard]] bool decode_pass(ISVCDecoder& decoder, std::span<const std::uint8_t> stream,
                               const PictureSink& sink);

}  // namespace vantori
