// One pass of the decoder over a stream: which decoder outputs become pictures, the buffered
// frame and drain rules (against a scripted decoder), and the embedded stream through OpenH264.
#include "video/h264_decoder.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "embedded/background_h264.hpp"

namespace vantori {
namespace {

// What one scripted DecodeFrameNoDelay or FlushFrame call gives.
struct Out {
  // Every default gives no picture and no error: buffer status 0 with all planes set, which is
  // what none() returns.
  DECODING_STATE result = dsErrorFree;
  int status = 0;      // buffer status
  // The scripted answer writes this value as the width and as both strides, and the Recorder
  // copies only the width, so the id is what ends up in `sent`.
  int id = 0;          // the picture's width, to tell pictures apart
  bool planes = true;  // all three plane pointers set
};
// Buffer status 1 marks a picture as ready.
constexpr Out pic(int id) {
  return {dsErrorFree, 1, id, true};
}
constexpr Out none() {
  return {};
}
// Keeps the given output's status, id and planes but reports a bitstream error; failed() with no
// argument is a failure with no picture.
constexpr Out failed(Out out = {}) {
  return {dsBitstreamError, out.status, out.id, out.planes};
}
// The third plane pointer comes back null while the status still says a picture is ready.
constexpr Out no_planes(int id) {
  return {dsErrorFree, 1, id, false};
}

// A decoder that answers from a script and logs the calls of a pass.
class ScriptedDecoder : public ISVCDecoder {
 public:
  std::deque<Out> decodes, flushes;
  std::deque<std::optional<int>> buffered;  // GetOption answers; none is a failed query
  std::vector<std::string> log;

  long EXTAPI Initialize(const SDecodingParam*) override { return 0; }
  long EXTAPI Uninitialize() override { return 0; }
  DECODING_STATE EXTAPI DecodeFrame(const unsigned char*, const int, unsigned char**, int*, int&,
                                    int&) override {
    return dsErrorFree;
  }
  DECODING_STATE EXTAPI DecodeFrameNoDelay(const unsigned char* src, const int len,
                                           unsigned char** dst, SBufferInfo* info) override {
    // Logs the unit's length and its byte at offset 3; in the expected logs this is 101 (0x65) for
    // the first unit and 65 (0x41) for the others, the bytes after each start code.
    log.push_back("decode " + std::to_string(len) + " " + std::to_string(src[3]));
    return answer(decodes, dst, info);
  }
  DECODING_STATE EXTAPI DecodeFrame2(const unsigned char*, const int, unsigned char**,
                                     SBufferInfo*) override {
    return dsErrorFree;
  }
  DECODING_STATE EXTAPI FlushFrame(unsigned char** dst, SBufferInfo* info) override {
    log.push_back("flush");
    return answer(flushes, dst, info);
  }
  DECODING_STATE EXTAPI DecodeParser(const unsigned char*, const int, SParserBsInfo*) override {
    return dsErrorFree;
  }
  DECODING_STATE EXTAPI DecodeFrameEx(const unsigned char*, const int, unsigned char*, int, int&,
                                      int&, int&, int&) override {
    return dsErrorFree;
  }
  long EXTAPI SetOption(DECODER_OPTION, void*) override { return 0; }
  // Pops the next scripted count, with an empty script meaning 0 frames held; a nullopt entry
  // returns 1 without writing `value`, which the pass must treat as a failed query.
  long EXTAPI GetOption(DECODER_OPTION option, void* value) override {
    log.push_back("buffered?");
    EXPECT_EQ(option, DECODER_OPTION_NUM_OF_FRAMES_REMAINING_IN_BUFFER);
    std::optional<int> n = 0;
    if (!buffered.empty()) {
      n = buffered.front();
      buffered.pop_front();
    }
    if (!n) return 1;
    *static_cast<int*>(value) = *n;
    return 0;
  }

 private:
  // One zeroed buffer that every non-null plane pointer points at.
  unsigned char plane_[64] = {};

  // Pops the next scripted Out, or uses the default when the script is empty, so an unscripted
  // decode or flush gives no picture and no error.
  DECODING_STATE answer(std::deque<Out>& script, unsigned char** dst, SBufferInfo* info) {
    Out out;
    if (!script.empty()) {
      out = script.front();
      script.pop_front();
    }
    info->iBufferStatus = out.status;
    info->UsrData.sSystemBuffer.iWidth = out.id;
    info->UsrData.sSystemBuffer.iHeight = 1;
    info->UsrData.sSystemBuffer.iStride[0] = out.id;
    info->UsrData.sSystemBuffer.iStride[1] = out.id;
    // The first two plane pointers are always set; only the third follows `planes`.
    for (int i = 0; i < 3; ++i) dst[i] = out.planes || i < 2 ? plane_ : nullptr;
    return out.result;
  }
};

// The pictures a pass sends, by id; `accept` sends succeed before one fails.
struct Recorder {
  std::vector<int> sent;
  // Sends after the first `accept` ones return false without being recorded; 1000 is more than any
  // case sends.
  std::size_t accept = 1000;
  PictureSink sink() {
    return {.convert =
                [](const I420Picture& p) {
                  VideoFrame f;
                  f.picture.width = p.width;
                  return f;
                },
            .send =
                [this](VideoFrame f) {
                  if (sent.size() == accept) return false;
                  sent.push_back(static_cast<int>(f.picture.width));
                  return true;
                }};
  }
};

// Three units: two 4-byte start codes (the second one's extra zero ends the first unit), then a
// 3-byte one.
const std::vector<std::uint8_t> k_stream = {0, 0,    0,    1,    0x65, 0xA0, 0, 0,   0,
                                            1, 0x41, 0xB0, 0xB1, 0,    0,    1, 0x41};

// Scripts for the decoder's three calls, followed by the ids expected to be sent and the calls
// expected in the log.
struct PassCase {
  std::string name;
  std::deque<Out> decodes;
  std::deque<std::optional<int>> buffered;
  std::deque<Out> flushes;
  std::vector<int> sent;
  std::vector<std::string> log;
};

TEST(DecodePass, DecoderOutputsToPictures) {
  const std::vector<std::string> units = {"decode 6 101", "decode 6 65", "decode 4 65"};
  // Builds an expected log from `mid`, or the three plain decodes when `mid` is empty, followed by
  // `tail`, which is the drain at the end of the pass.
  auto with = [&](std::vector<std::string> tail, std::vector<std::string> mid = {}) {
    std::vector<std::string> l = mid.empty() ? units : mid;
    l.insert(l.end(), tail.begin(), tail.end());
    return l;
  };
  // Read together, the cases show a query after every decode that gives no picture and one more at
  // the end; in "a buffered frame..." the first decode gives nothing, the query answers 1, and one
  // flush yields 7, which is sent before 2 and 3.
  const std::vector<PassCase> cases = {
      {"a picture per unit", {pic(1), pic(2), pic(3)}, {}, {}, {1, 2, 3}, with({"buffered?"})},
      {"a failed unit gives no picture even with planes",
       {failed(pic(1)), pic(2), pic(3)},
       {},
       {},
       {2, 3},
       with({"buffered?"})},
      {"a picture without all planes is skipped",
       {no_planes(1), pic(2), pic(3)},
       {},
       {},
       {2, 3},
       with({"buffered?"})},
      {"a buffered frame is taken with one flush",
       {none(), pic(2), pic(3)},
       {1},
       {pic(7)},
       {7, 2, 3},
       with({"buffered?"}, {"decode 6 101", "buffered?", "flush", "decode 6 65", "decode 4 65"})},
      {"no flush when nothing is buffered or the query fails",
       {none(), none(), pic(3)},
       {0, std::nullopt},
       {},
       {3},
       with({"buffered?"},
            {"decode 6 101", "buffered?", "decode 6 65", "buffered?", "decode 4 65"})},
      {"a failed flush or one still not ready gives nothing",
       {none(), none(), none()},
       {1, 1, 0},
       {failed(pic(7)), none()},
       {},
       with({"buffered?"}, {"decode 6 101", "buffered?", "flush", "decode 6 65", "buffered?",
                            "flush", "decode 4 65", "buffered?"})},
      {"the drain sends what the decoder still holds, in order",
       {pic(1), pic(2), pic(3)},
       {3},
       {pic(8), no_planes(5), pic(9)},
       {1, 2, 3, 8, 9},
       with({"buffered?", "flush", "flush", "flush"})},
      {"a failed drain flush drops the drained pictures and the rest",
       {pic(1), pic(2), pic(3)},
       {3},
       {pic(8), failed(), pic(9)},
       {1, 2, 3},
       with({"buffered?", "flush", "flush"})},
      {"a failed drain query skips the drain",
       {pic(1), pic(2), pic(3)},
       {std::nullopt},
       {pic(8)},
       {1, 2, 3},
       with({"buffered?"})},
  };
  // Each case gets a new decoder and recorder; the pass returns true in every one of these cases.
  for (const PassCase& c : cases) {
    ScriptedDecoder decoder;
    decoder.decodes = c.decodes;
    decoder.buffered = c.buffered;
    decoder.flushes = c.flushes;
    Recorder recorder;
    EXPECT_TRUE(decode_pass(decoder, k_stream, recorder.sink())) << c.name;
    EXPECT_EQ(recorder.sent, c.sent) << c.name;
    EXPECT_EQ(decoder.log, c.log) << c.name;
  }
}

// With accept = 1, picture 1 is sent and picture 2 is refused, so the pass returns false before
// decoding the third unit and before any drain query.
TEST(DecodePass, RefusedSendStopsThePass) {
  ScriptedDecoder decoder;
  decoder.decodes = {pic(1), pic(2), pic(3)};
  Recorder recorder;
  recorder.accept = 1;
  EXPECT_FALSE(decode_pass(decoder, k_stream, recorder.sink()));
  EXPECT_EQ(recorder.sent, std::vector<int>{1});
  EXPECT_EQ(decoder.log, (std::vector<std::string>{"decode 6 101", "decode 6 65"}));

  ScriptedDecoder draining;
  // All three decodes give nothing, so the three queries after them answer 0 and the drain query
  // answers 2; flush 8 is accepted, 9 is refused, and the pass returns false.
  draining.buffered = {0, 0, 0, 2};
  draining.flushes = {pic(8), pic(9)};
  Recorder refuse_second;
  refuse_second.accept = 1;
  EXPECT_FALSE(decode_pass(draining, k_stream, refuse_second.sink()));
  EXPECT_EQ(refuse_second.sent, std::vector<int>{8});
}

// Counts the embedded stream's pictures through the real decoder without converting them.
struct PictureCount {
  int pictures = 0;
  bool sizes_ok = true;
  PictureSink sink() {
    return {.convert =
                [this](const I420Picture& p) {
                  // The strides may exceed the width but not fall below it: at least 1280 for luma
                  // and 640 for chroma.
                  sizes_ok = sizes_ok && p.width == 1280 && p.height == 720 && p.y_stride >= 1280 &&
                             p.uv_stride >= 640;
                  // An empty frame is returned so that only the number of sends is counted.
                  return VideoFrame{};
                },
            .send =
                [this](VideoFrame) {
                  ++pictures;
                  return true;
                }};
  }
};

TEST(DecoderSetUp, ParameterBlock) {
  const SDecodingParam param = decoding_parameters();
  EXPECT_EQ(param.pFileNameRestructed, nullptr);
  EXPECT_EQ(param.uiCpuLoad, 0U);
  EXPECT_EQ(param.uiTargetDqLayer, 0);
  EXPECT_EQ(param.eEcActiveIdc, ERROR_CON_DISABLE);
  // Also pins the enum's numeric value at 0, as for the bitstream type below.
  EXPECT_EQ(int(param.eEcActiveIdc), 0);
  EXPECT_FALSE(param.bParseOnly);
  EXPECT_EQ(param.sVideoProperty.size, 0U);
  EXPECT_EQ(param.sVideoProperty.eVideoBsType, VIDEO_BITSTREAM_AVC);
  EXPECT_EQ(int(param.sVideoProperty.eVideoBsType), 0);
}

// Each pass runs on a decoder that has just been opened.
TEST(DecodePass, EmbeddedStreamGives240PicturesPerPass) {
  H264Decoder decoder = open_decoder();
  ASSERT_TRUE(decoder);
  PictureCount count;
  EXPECT_TRUE(decode_pass(*decoder, embedded::background_h264(), count.sink()));
  EXPECT_EQ(count.pictures, 240);
  EXPECT_TRUE(count.sizes_ok);
}

TEST(DecodePass, DamagedStreamsDecodeWithoutPicturesOrCrash) {
  const auto stream = embedded::background_h264();
  // Without its parameter sets no slice can be decoded; with its bytes scrambled every unit
  // is garbage.
  std::vector<std::uint8_t> headless(stream.begin() + 100, stream.begin() + 400000);
  std::vector<std::uint8_t> scrambled(stream.begin(), stream.begin() + 400000);
  // XORs every seventh byte from offset 40 onward.
  for (std::size_t i = 40; i < scrambled.size(); i += 7) scrambled[i] ^= 0x5A;
  // Each damaged stream runs on its own newly opened decoder; only a true result and the picture
  // sizes are checked.
  for (const auto* bytes : {&headless, &scrambled}) {
    H264Decoder decoder = open_decoder();
    ASSERT_TRUE(decoder);
    PictureCount count;
    EXPECT_TRUE(decode_pass(*decoder, *bytes, count.sink()));
    EXPECT_TRUE(count.sizes_ok);
  }
}

}  // namespace
}  // namespace vantori
