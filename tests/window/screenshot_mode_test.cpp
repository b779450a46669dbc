/*
 * Drives screenshot_mode_step frame by frame with a recording WindowCommands and a headless GUI,
 * the output path coming from the VANTORI_SHOT environment variable, and checks write_image_file
 * on its own. Without the variable a step does nothing; with it every step asks for a repaint,
 * after more than three seconds each step also asks the window for a screenshot, and once a frame
 * arrives carrying the picture the step writes it and ends the process whether or not the write
 * worked. The picture is a gradient so a lossless round trip can be compared byte for byte.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "images/decode_image.hpp"
#include "main/screenshot_mode.hpp"
#include "support/fixtures.hpp"
#include "support/headless_gui.hpp"

namespace vantori {
namespace {

// Counts each command the mode sends instead of acting on a window.
class RecordedCommands final : public WindowCommands {
 public:
  void close() override { ++closes; }
  void minimise() override { ++minimises; }
  void screenshot() override { ++screenshots; }
  int closes = 0;
  int minimises = 0;
  int screenshots = 0;
};

RgbaImage gradient(std::uint32_t w, std::uint32_t h) {
  RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &image.pixels[(std::size_t{y} * w + x) * 4];
      // x*255/w stays below 255: at w 96, x 95 gives 252. Alpha is 255 throughout.
      p[0] = static_cast<std::uint8_t>(x * 255 / w);
      p[1] = static_cast<std::uint8_t>(y * 255 / h);
      p[2] = 90;
      p[3] = 255;
    }
  }
  return image;
}

struct ShotModeFixture : ::testing::Test {
  // Unsets the variable after each test so a path does not leak into the next.
  void TearDown() override { unsetenv("VANTORI_SHOT"); }

  // A frame with no picture attached; tests set screenshot when the window is meant to have one.
  FrameContext frame(double time) {
    return FrameContext{
        .gui = *gui, .gui_handle = gui, .commands = commands, .time = time, .screenshot = {}};
  }

  std::shared_ptr<test::HeadlessGui> gui = std::make_shared<test::HeadlessGui>();
  RecordedCommands commands;
  test::TempDir dir;
};

TEST_F(ShotModeFixture, WithoutTheVariableNothingHappens) {
  unsetenv("VANTORI_SHOT");
  auto f = frame(10.0);
  EXPECT_EQ(screenshot_mode_step(f), ShotStep::Continue);
  EXPECT_EQ(commands.screenshots, 0);
  EXPECT_EQ(gui->repaints.load(), 0);
}

TEST_F(ShotModeFixture, AsksForFramesAndAfterThreeSecondsForThePicture) {
  setenv("VANTORI_SHOT", (dir.path() / "out.png").c_str(), 1);
  auto early = frame(2.5);
  EXPECT_EQ(screenshot_mode_step(early), ShotStep::Continue);
  EXPECT_EQ(commands.screenshots, 0);
  EXPECT_EQ(gui->repaints.load(), 1);
  auto at_three = frame(3.0);  // strictly after 3 s
  EXPECT_EQ(screenshot_mode_step(at_three), ShotStep::Continue);
  EXPECT_EQ(commands.screenshots, 0);
  auto late = frame(3.01);
  EXPECT_EQ(screenshot_mode_step(late), ShotStep::Continue);
  EXPECT_EQ(commands.screenshots, 1);
  auto again = frame(3.05);  // asked again until the picture comes
  EXPECT_EQ(screenshot_mode_step(again), ShotStep::Continue);
  EXPECT_EQ(commands.screenshots, 2);
  // Four steps, four repaints: every step with the variable set asks for one, before and after the
  // threshold.
  EXPECT_EQ(gui->repaints.load(), 4);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.png"));
}

TEST_F(ShotModeFixture, ThePictureIsSavedAndTheProcessEnds) {
  const auto path = dir.path() / "out.png";
  setenv("VANTORI_SHOT", path.c_str(), 1);
  auto f = frame(3.2);
  f.screenshot = gradient(96, 60);
  EXPECT_EQ(screenshot_mode_step(f), ShotStep::EndProcess);
  // The file is read back and decoded; equal pixels show the PNG kept every byte.
  const auto saved = decode_image(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(test::read_file(path).data()),
      test::read_file(path).size()));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->width, 96u);
  EXPECT_EQ(saved->height, 60u);
  EXPECT_EQ(saved->pixels, gradient(96, 60).pixels);
}

TEST_F(ShotModeFixture, AnUnwritablePathStillEndsTheProcess) {
  // A folder that does not exist and an unknown extension both make the write fail, yet the step
  // still ends the process and leaves no file.
  for (const auto& path : {dir.path() / "missing" / "out.png", dir.path() / "out.xyz"}) {
    setenv("VANTORI_SHOT", path.c_str(), 1);
    auto f = frame(3.5);
    f.screenshot = gradient(8, 8);
    EXPECT_EQ(screenshot_mode_step(f), ShotStep::EndProcess) << path;
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST_F(ShotModeFixture, APathThatIsNotUtf8IsIgnored) {
  // The bytes 0xFF and 0xFE never appear in UTF-8, so the mode treats the variable as absent: no
  // screenshot is asked for even at 5 s.
  setenv("VANTORI_SHOT", (dir.path().string() + "/\xff\xfe.png").c_str(), 1);
  auto f = frame(5.0);
  f.screenshot = gradient(8, 8);
  EXPECT_EQ(screenshot_mode_step(f), ShotStep::Continue);
  EXPECT_EQ(commands.screenshots, 0);
}

struct FormatCase {
  const char* name;
  bool written;
  bool lossless;
};

TEST(WriteImageFile, FormatFollowsTheExtension) {
  test::TempDir dir;
  const RgbaImage image = gradient(40, 30);
  // The extension decides the format, case-insensitively as b.PNG shows; gif, no extension and a
  // trailing .txt are refused with nothing written.
  const FormatCase cases[] = {
      {"a.png", true, true},   {"b.PNG", true, true}, {"c.jpg", true, false},
      {"d.jpeg", true, false}, {"e.bmp", true, true}, {"f.tga", true, true},
      {"g.gif", false, false}, {"h", false, false},   {"i.png.txt", false, false},
  };
  for (const auto& c : cases) {
    const auto path = dir.path() / c.name;
    const auto written = write_image_file(path, image);
    EXPECT_EQ(written.has_value(), c.written) << c.name;
    EXPECT_EQ(std::filesystem::exists(path), c.written) << c.name;
    if (!c.written || std::string(c.name).ends_with(".tga")) continue;  // no TGA decoder here
    const std::string bytes = test::read_file(path);
    const auto decoded = decode_image(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (std::string(c.name).ends_with(".bmp")) continue;  // decode_image takes PNG/JPEG/TIFF
    ASSERT_TRUE(decoded.has_value()) << c.name;
    EXPECT_EQ(decoded->width, 40u);
    // JPEG is lossy, so for those files only the width is compared.
    if (c.lossless) {
      EXPECT_EQ(decoded->pixels, image.pixels) << c.name;
    }
  }
}

// A default RgbaImage has no pixels and gives no result.
TEST(WriteImageFile, EmptyPictureIsRefused) {
  test::TempDir dir;
  EXPECT_FALSE(write_image_file(dir.path() / "x.png", RgbaImage{}).has_value());
}

}  // namespace
}  // namespace vantori
