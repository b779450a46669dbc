/*
 * Decodes an H.264 Annex B stream with OpenH264. open_decoder creates the decoder, initialises it
 * with decoding_parameters and sets its options, destroying it on any failure. decode_pass feeds
 * the stream unit by unit, flushing a buffered picture when a unit yields none, and converts and
 * sends each picture at once. It stops when the sink refuses a frame and, at the stream's end,
 * drains what the decoder still holds.
 */
#include "video/h264_decoder.hpp"

#include <cstring>
#include <optional>
#include <vector>

#include "video/annexb_units.hpp"

namespace vantori {

namespace {

// The decoder's outputs of one call: the plane pointers and the buffer record.
struct DecodeOutput {
  unsigned char* planes[3] = {nullptr, nullptr, nullptr};
  SBufferInfo info;
  // A zeroed record has iBufferStatus 0, which ready reads as no picture.
  DecodeOutput() { std::memset(&info, 0, sizeof info); }

  bool ready() const { return info.iBufferStatus != 0; }

  // Rejects null planes, empty sizes and strides shorter than a row. For example, width 1921 needs
  // a chroma stride of at least 961.
  std::optional<I420Picture> picture() const {
    if (!planes[0] || !planes[1] || !planes[2]) return std::nullopt;
    const SSysMEMBuffer& b = info.UsrData.sSystemBuffer;
    if (b.iWidth <= 0 || b.iHeight <= 0 || b.iStride[0] < b.iWidth ||
        b.iStride[1] < (b.iWidth + 1) / 2) {
      return std::nullopt;
    }
    return I420Picture{planes[0],
                       planes[1],
                       planes[2],
                       static_cast<std::uint32_t>(b.iStride[0]),
                       static_cast<std::uint32_t>(b.iStride[1]),
                       static_cast<std::uint32_t>(b.iWidth),
                       static_cast<std::uint32_t>(b.iHeight)};
  }
};

// Frames the decoder still holds; none when the query fails.
std::optional<int> frames_buffered(ISVCDecoder& decoder) {
  int count = 0;
  if (decoder.GetOption(DECODER_OPTION_NUM_OF_FRAMES_REMAINING_IN_BUFFER, &count) != 0) {
    return std::nullopt;
  }
  return count;
}

// The picture that one unit gives, asking for a buffered one when the unit gave none.
std::optional<I420Picture> decode_unit(ISVCDecoder& decoder, std::span<const std::uint8_t> unit,
                                       DecodeOutput& out) {
  // A unit that fails to decode gives no picture, and decode_pass goes on with the next unit.
  if (decoder.DecodeFrameNoDelay(unit.data(), static_cast<int>(unit.size()), out.planes,
                                 &out.info) != dsErrorFree) {
    return std::nullopt;
  }
  if (out.ready()) return out.picture();
  const std::optional<int> buffered = frames_buffered(decoder);
  if (!buffered || *buffered <= 0) return std::nullopt;
  // Reset so that the flush's status is read, not the first call's.
  out = DecodeOutput{};
  if (decoder.FlushFrame(out.planes, &out.info) != dsErrorFree || !out.ready()) {
    return std::nullopt;
  }
  return out.picture();
}

// Converted pictures left in the decoder at the end of the stream; all or none.
std::vector<VideoFrame> drain(ISVCDecoder& decoder, const PictureSink& sink) {
  // A failed flush discards even the pictures already converted.
  std::vector<VideoFrame> kept;
  const std::optional<int> buffered = frames_buffered(decoder);
  if (!buffered) return kept;
  for (int i = 0; i < *buffered; ++i) {
    DecodeOutput out;
    if (decoder.FlushFrame(out.planes, &out.info) != dsErrorFree) return {};
    if (const auto picture = out.picture()) kept.push_back(sink.convert(*picture));
  }
  return kept;
}

}  // namespace

void DecoderRelease::operator()(ISVCDecoder* decoder) const {
  decoder->Uninitialize();
  WelsDestroyDecoder(decoder);
}

SDecodingParam decoding_parameters() {
  SDecodingParam param;
  std::memset(&param, 0, sizeof param);
  param.pFileNameRestructed = nullptr;
  param.uiCpuLoad = 0;
  param.uiTargetDqLayer = 0;
  param.eEcActiveIdc = ERROR_CON_DISABLE;
  param.bParseOnly = false;
  param.sVideoProperty.size = 0;  // the property carries only the bitstream type
  param.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
  return param;
}

// Returns nullptr on any failure.
H264Decoder open_decoder() {
  ISVCDecoder* raw = nullptr;
  if (WelsCreateDecoder(&raw) != 0 || raw == nullptr) return nullptr;
  SDecodingParam param = decoding_parameters();
  if (raw->Initialize(&param) != 0) {
    WelsDestroyDecoder(raw);
    return nullptr;
  }
  H264Decoder decoder(raw);
  int trace_level = 0;  // quiet
  int threads = 0;      // decode on the calling thread
  int concealment = 0;  // ERROR_CON_DISABLE
  if (decoder->SetOption(DECODER_OPTION_TRACE_LEVEL, &trace_level) != 0 ||
      decoder->SetOption(DECODER_OPTION_NUM_OF_THREADS, &threads) != 0 ||
      decoder->SetOption(DECODER_OPTION_ERROR_CON_IDC, &concealment) != 0) {
    return nullptr;
  }
  return decoder;
}

bool decode_pass(ISVCDecoder& decoder, std::span<const std::uint8_t> stream,
                 const PictureSink& sink) {
  for (const auto unit : annexb_units(stream)) {
    DecodeOutput out;
    const std::optional<I420Picture> picture = decode_unit(decoder, unit, out);
    // The first refused send ends the pass with false, before the drain.
    if (picture && !sink.send(sink.convert(*picture))) return false;
  }
  for (VideoFrame& frame : drain(decoder, sink)) {
    if (!sink.send(std::move(frame))) return false;
  }
  return true;
}

}  // namespace vantori
