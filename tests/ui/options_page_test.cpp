/*
 * Checks the options page helpers: the RAM slider maps a press along the track to whole gigabytes
 * and places the knob from a stored value, and long folder paths are cut from the front to fit a
 * width given by a measuring function.
 */
#include "ui/options_page.hpp"

#include <gtest/gtest.h>

namespace vantori {
namespace {

// The cases fit 2 GB plus t·14 GB, rounded with halves going up and t clamped to 0..1. For
// example, t = 0.25 gives 5.5, which rounds to 6 GB (6144). t = 1/28 gives 2.5, which rounds to 3
// GB.
TEST(RamSlider, PressPositionChoosesWholeGigabytes) {
  struct Case {
    float t;
    std::uint32_t mb;
  };
  for (auto c : {Case{0.0F, 2048}, Case{0.25F, 6144}, Case{0.5F, 9216}, Case{1.0F, 16384},
                 Case{-3.0F, 2048}, Case{7.0F, 16384}, Case{1.0F / 28, 3072}})
    EXPECT_EQ(ram_mb_at(c.t), c.mb) << c.t;
}

// Sweeping t from 0 to 1 passes each whole step from 2 to 16 GB once, which is 14 changes.
TEST(RamSlider, DragAcrossTheTrackWritesFourteenChanges) {
  std::uint32_t value = ram_mb_at(0.0F);
  int changes = 0;
  for (int step = 0; step <= 1000; ++step) {
    const std::uint32_t next = ram_mb_at(static_cast<float>(step) / 1000.0F);
    if (next != value) ++changes;
    value = next;
  }
  EXPECT_EQ(changes, 14);
}

TEST(RamSlider, KnobPositionFromTheStoredMemory) {
  const Rect track{{100, 50}, {330, 76}};
  const float fw = 2.0F;
  // Knob travel is the track's 230 width less the knob's 16.
  const float free = 230.0F - 16.0F;
  struct Case {
    std::uint32_t mb;
    float left;
  };
  // 4096 is 2 of the 14 steps above the minimum. 3000 places the knob as 2 GB would, and values
  // outside the range clamp to either end.
  for (auto c : {Case{4096, 100 + free * 2 / 14}, Case{3000, 100}, Case{500, 100},
                 Case{32768, 100 + free}, Case{16384, 100 + free}}) {
    const Rect knob = ram_knob(track, c.mb, fw);
    EXPECT_FLOAT_EQ(knob.min.x, c.left) << c.mb;
    EXPECT_FLOAT_EQ(knob.width(), 16.0F);
    EXPECT_EQ(knob.min.y, 50.0F);
    EXPECT_EQ(knob.max.y, 76.0F);
  }
}

// One point per character: widths are easy to reason about.
float chars(std::string_view text) {
  return static_cast<float>(text.size());
}

// "...l/Vantori" is exactly 12 characters. At room 0 one character still follows the dots. For
// "abcd", the shortened "...d" would be as wide as the whole text, so it stays whole.
TEST(FolderShortening, DropsCharactersFromTheFront) {
  struct Case {
    const char* text;
    float room;
    const char* shown;
  };
  const Case cases[] = {
      {"/home/kel/Vantori", 40, "/home/kel/Vantori"},
      {"/home/kel/Vantori", 12, "...l/Vantori"},
      {"/home/kel/Vantori", 0, "...i"},
      {"abcd", 1, "abcd"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shorten_from_front(c.text, c.room, chars), c.shown) << c.text;
}

TEST(FolderShortening, CountsCharactersNotBytes) {
  // Each "ñ" is one character of two bytes; the end of the path stays whole.
  auto scalars = [](std::string_view t) {
    float n = 0;
    // Counts every byte except UTF-8 continuation bytes (top bits 10), giving one per character.
    for (char c : t) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1.0F : 0.0F;
    return n;
  };
  // "...niño" is 3 + 4 = 7 characters, although "ñ" takes two bytes.
  EXPECT_EQ(shorten_from_front("/año/niño", 7, scalars), "...niño");
  EXPECT_EQ(shorten_from_front("/año/niño", 0, scalars), "...o");
}

}  // namespace
}  // namespace vantori
