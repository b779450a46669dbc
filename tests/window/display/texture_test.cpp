/*
 * Checks GL-backed textures through the test window harness: pixels replaced from worker threads,
 * textures made off the GUI thread and freed from another thread, and handles used after the
 * window has closed. Each test's frame callback draws, requests repaints and asks for screenshots,
 * while worker threads change textures and wake the loop with request_repaint. Results are stored
 * in locals and checked only after run_test_window returns and the workers are joined. The upload
 * counters and draw_id show whether and how the work reached GL.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <thread>

#include "platform/window/gl.hpp"
#include "platform/window/gl_texture.hpp"
#include "support/eventually.hpp"
#include "support/window_harness.hpp"

namespace vantori {
namespace {

// Pixels are row-major with four bytes each, so 64×64 gives 16384 bytes; the size_t casts keep w*h
// from overflowing 32 bits.
RgbaImage solid(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> colour) {
  RgbaImage image{w, h, {}};
  image.pixels.reserve(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
    image.pixels.insert(image.pixels.end(), colour.begin(), colour.end());
  }
  return image;
}

// Stretching the texture over the whole frame means any sampled point, such as (160, 100), shows
// the texture's colour.
void draw_full(const FrameContext& frame, const Texture& texture) {
  ImGui::GetBackgroundDrawList()->AddImage(reinterpret_cast<ImTextureID>(texture.draw_id()),
                                           ImVec2(0, 0), ImVec2(frame.width, frame.height));
}

constexpr std::array<std::uint8_t, 4> k_red{255, 0, 0, 255};
constexpr std::array<std::uint8_t, 4> k_blue{0, 0, 255, 255};
constexpr std::array<std::uint8_t, 4> k_green{0, 255, 0, 255};

TEST(GlTextures, ReplacedInPlaceFromAWorkerThreadAndReallocatedForANewSize) {
  VANTORI_REQUIRE_DISPLAY();
  std::shared_ptr<GlTexture> texture;
  std::uintptr_t first_id = 0;
  int uploads_at_start = -1;
  std::thread worker;
  // Appended only on frames that carry a screenshot, so three entries mean one shot per step.
  std::vector<std::pair<int, std::array<std::uint8_t, 4>>> seen;  // step, centre colour
  std::atomic<int> step{0};
  test::TestWindow window;
  window.on_create = [&](CreationContext& context) {
    texture = std::dynamic_pointer_cast<GlTexture>(
        context.gui->load_texture("t", solid(64, 64, k_red), TextureOptions{}));
    first_id = texture->draw_id();  // made at once on the GUI thread
    uploads_at_start = texture->full_uploads();
  };
  bool shot_asked = false;
  const auto ran = test::run_test_window(window, [&](FrameContext& frame, int) {
    if (frame.screenshot) {
      seen.emplace_back(step.load(), test::pixel_at(*frame.screenshot, 160, 100));
      shot_asked = false;
      if (step == 0) {
        step = 1;
        // Assigning to a std::thread that is still joinable calls std::terminate, so any earlier
        // worker is joined first.
        if (worker.joinable()) worker.join();
        worker = std::thread([&, gui = frame.gui_handle] {
          texture->set_pixels(solid(64, 64, k_blue));
          gui->request_repaint();
        });
      } else if (step == 1) {
        step = 2;
        worker.join();
        worker = std::thread([&, gui = frame.gui_handle] {
          // A new size cannot be written into the old storage, so this upload should count as a
          // full one rather than an in-place one.
          texture->set_pixels(solid(32, 16, k_green));
          gui->request_repaint();
        });
      } else {
        return test::Script::Close;
      }
    }
    draw_full(frame, *texture);
    const int uploads = texture->full_uploads() + texture->in_place_uploads();
    // The start gives one upload, so step n waits for n + 1: red, then blue, then green. The shot
    // is taken only after the worker's pixels have reached GL, and shot_asked stops a second
    // request before the first is delivered.
    if (!shot_asked && uploads == step + 1) {
      frame.commands.screenshot();
      shot_asked = true;
    }
    frame.gui.request_repaint();
    return test::Script::Continue;
  });
  if (worker.joinable()) worker.join();
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_NE(first_id, 0u);
  EXPECT_EQ(uploads_at_start, 1);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(test::near_colour(seen[0].second, k_red, 2));
  EXPECT_TRUE(test::near_colour(seen[1].second, k_blue, 2));
  EXPECT_TRUE(test::near_colour(seen[2].second, k_green, 2));
  // Blue at the same size counts as in place and green at a new size as the second full upload,
  // yet the draw id stays the first one.
  EXPECT_EQ(texture->in_place_uploads(), 1);
  EXPECT_EQ(texture->full_uploads(), 2);
  EXPECT_EQ(texture->draw_id(), first_id);
  EXPECT_EQ(texture->width(), 32u);
  EXPECT_EQ(texture->height(), 16u);
}

TEST(GlTextures, MadeOnAWorkerThreadAndFreedOnTheGuiThread) {
  VANTORI_REQUIRE_DISPLAY();
  std::atomic<bool> made{false};
  std::atomic<bool> dropped{false};
  TextureHandle from_worker;
  // Starts at 1, so the check that it is 0 proves the worker wrote it.
  std::uintptr_t id_before_upload = 1;
  std::uintptr_t id = 0;
  bool deleted = false;
  std::thread worker;
  GuiHandle gui;
  test::TestWindow window;
  window.on_create = [&](CreationContext& context) { gui = context.gui; };
  const auto ran = test::run_test_window(window, [&](FrameContext& frame, int number) {
    frame.gui.request_repaint();
    if (number == 0) {
      // The GUI thread waits here while the worker makes its texture, so the frame loop cannot
      // upload it in between: what the worker sees is what the worker's own call did.
      worker = std::thread([&] {
        from_worker = gui->load_texture("w", solid(8, 8, k_green), TextureOptions{});
        id_before_upload = from_worker->draw_id();  // nothing reaches GL off the GUI thread
        made = true;
        gui->request_repaint();
      });
      EXPECT_TRUE(test::eventually([&] { return made.load(); }, std::chrono::seconds(30)))
          << "the worker did not make its texture";
    }
    // A nonzero draw id means the frame loop has uploaded the worker's texture; the last handle
    // then moves to a second worker, which drops it.
    if (made && id == 0 && from_worker && from_worker->draw_id() != 0) {
      id = from_worker->draw_id();
      worker.join();
      EXPECT_EQ(glIsTexture(static_cast<GLuint>(id)), GL_TRUE);
      worker = std::thread([&, texture = std::move(from_worker)]() mutable {
        texture.reset();  // the last handle goes on this thread
        dropped = true;
      });
    }
    // Polled each frame until GL no longer knows the name, which shows the deletion ran on this,
    // the GUI thread.
    if (dropped && id != 0) {
      deleted = glIsTexture(static_cast<GLuint>(id)) == GL_FALSE;
      if (deleted) return test::Script::Close;
    }
    // The 2000-frame cap ends a run in which the texture is never freed; deleted then stays false.
    return number > 2000 ? test::Script::Close : test::Script::Continue;
  });
  if (worker.joinable()) worker.join();
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_EQ(id_before_upload, 0u);
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(deleted);
}

TEST(GlTextures, AHandleKeptPastTheWindowIsHarmless) {
  VANTORI_REQUIRE_DISPLAY();
  TextureHandle kept;
  GuiHandle gui;
  test::TestWindow window;
  window.on_create = [&](CreationContext& context) {
    gui = context.gui;
    kept = gui->load_texture("k", solid(4, 4, k_red), TextureOptions{});
  };
  const auto ran = test::run_test_window(window, [&](FrameContext&, int number) {
    return number >= 1 ? test::Script::Close : test::Script::Continue;
  });
  ASSERT_TRUE(ran.has_value()) << ran.error();
  // All dropped quietly: the window and its GL context are gone.
  kept->set_pixels(solid(4, 4, k_blue));
  gui->request_repaint();
  gui->request_repaint_after(0.1);
  gui->copy_text("x");
  auto late = gui->load_texture("late", solid(2, 2, k_red), TextureOptions{});
  // A texture loaded after the window is gone never gets a GL name, so its draw id stays 0.
  EXPECT_EQ(late->draw_id(), 0u);
  kept.reset();
  late.reset();
}

}  // namespace
}  // namespace vantori
