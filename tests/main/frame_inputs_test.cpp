/*
 * Tests take_frame_inputs and describe_active_event. take_frame_inputs reads SharedState under its
 * lock and builds the FrameInputs snapshot that the screens draw. It saves any handed-back
 * account, and then any event code, into the settings through the save callback, and clears those
 * one-shot signals so that the next frame does not see them. describe_active_event fills the event
 * name from an optional event and texture pair, and it adds an advertisement only when the texture
 * is non-empty. SaveLog stands in for the save callback so that each test can count the writes and
 * inspect them in order.
 */
#include "main/frame_inputs.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/headless_gui.hpp"
#include "text/drawn_text.hpp"

namespace vantori {
namespace {

// Keeps a copy of every Settings value handed to the save callback, so a test sees both how many
// writes happened and what each write contained.
struct SaveLog {
  std::vector<Settings> saved;
  SaveSettings save() {
    // The lambda captures this, so the SaveLog must outlive every call that uses the callback.
    // Each test keeps both in one scope.
    return [this](const Settings& s) { saved.push_back(s); };
  }
};

TEST(FrameInputs, AccountThenEventCodeAreStoredAndSavedUnderTheLock) {
  SharedState shared;
  shared.with_lock([](SharedFields& f) {
    f.new_account = OfflineAccount{"Kelvaran"};
    f.new_event_code = "ABC123";
    f.game_launched = true;
  });
  Settings settings;
  settings.account = MicrosoftAccount{"Old", "uuid", "a", "r", 1};
  bool popup = true;
  SaveLog log;
  // popup starts true so the test can see that a newly arrived event code clears it. settings
  // starts with a different account, so the first write shows the replacement.
  const FrameInputs in = take_frame_inputs(shared, settings, popup, log.save());
  ASSERT_EQ(log.saved.size(), 2u);
  // Account first: the first write already holds the new account but not yet the code.
  ASSERT_TRUE(log.saved[0].account.has_value());
  EXPECT_EQ(account_name(*log.saved[0].account), "Kelvaran");
  EXPECT_FALSE(log.saved[0].event_code.has_value());
  EXPECT_EQ(log.saved[1].event_code, "ABC123");
  EXPECT_FALSE(popup);
  EXPECT_TRUE(in.game_launched);

  // One-shot signals are gone for the next frame.
  const FrameInputs again = take_frame_inputs(shared, settings, popup, log.save());
  EXPECT_EQ(log.saved.size(), 2u);
  EXPECT_FALSE(again.game_launched);
}

TEST(FrameInputs, HandedBackAccountIsRewrittenEvenWhenUnchanged) {
  SharedState shared;
  const MicrosoftAccount same{"Kel", "uuid", "token", "refresh", 99};
  shared.with_lock([&](SharedFields& f) { f.new_account = same; });
  Settings settings;
  settings.account = same;
  bool popup = true;
  SaveLog log;
  (void)take_frame_inputs(shared, settings, popup, log.save());
  // One write even though the handed-back account equals the stored one: the account is saved
  // without first being compared.
  EXPECT_EQ(log.saved.size(), 1u);
  EXPECT_TRUE(popup);  // no code arrived
}

TEST(FrameInputs, ActiveEventGivesNameAndAdvertisementOnlyWithAPicture) {
  Event event;
  event.id = "e1";
  event.name = "Torneo";
  event.url = "https://example.org/torneo";
  FrameInputs in;
  describe_active_event(std::nullopt, in);
  EXPECT_FALSE(in.active_event_name);
  EXPECT_FALSE(in.event_ad);

  // An empty TextureHandle counts as no picture, so the name is set but the advertisement stays
  // empty.
  describe_active_event(std::pair{event, TextureHandle{}}, in);
  EXPECT_EQ(in.active_event_name, "Torneo");
  EXPECT_FALSE(in.event_ad);

  test::HeadlessGui gui;
  // A 1x1 opaque picture loaded through the headless GUI gives a non-empty handle.
  const TextureHandle picture = gui.load_texture("event-e1", RgbaImage{1, 1, {0, 0, 0, 255}}, {});
  event.url.reset();
  describe_active_event(std::pair{event, picture}, in);
  ASSERT_TRUE(in.event_ad);
  EXPECT_EQ(in.event_ad->texture, picture);
  EXPECT_EQ(in.event_ad->title, "Torneo");
  // An event with no url still yields an advertisement, and its url is an empty string.
  EXPECT_EQ(in.event_ad->url, "");
}

TEST(FrameInputs, CopiesWhatTheScreensShow) {
  SharedState shared;
  shared.with_lock([](SharedFields& f) {
    f.busy = true;
    f.status_text = "Descargando Minecraft (3/9)";
    f.progress = 0.25F;
    f.error_text = "fallo";
    f.sign_in_prompt = DeviceCodePrompt{"ABCD-EFGH", "https://microsoft.com/link"};
    f.ads[1] = AdSlot{nullptr, "Derecha", "https://example.org"};
  });
  Settings settings;
  bool popup = false;
  SaveLog log;
  // popup is false and no account or code is waiting, so this take copies the display fields
  // without saving anything.
  const FrameInputs in = take_frame_inputs(shared, settings, popup, log.save());
  EXPECT_TRUE(in.busy);
  EXPECT_EQ(in.status_text, "Descargando Minecraft (3/9)");
  EXPECT_FLOAT_EQ(in.progress, 0.25F);
  EXPECT_EQ(in.error_text, "fallo");
  ASSERT_TRUE(in.sign_in_prompt);
  EXPECT_EQ(in.sign_in_prompt->user_code, "ABCD-EFGH");
  // Only slot 1 was filled, so slot 0 stays empty in the snapshot.
  EXPECT_FALSE(in.ads[0]);
  ASSERT_TRUE(in.ads[1]);
  EXPECT_EQ(in.ads[1]->title, "Derecha");
  EXPECT_TRUE(log.saved.empty());
}

TEST(FrameInputs, ALongErrorIsCopiedAsFarAsItIsDrawn) {
  // 10 << 20 gives 10485760 characters, far more than any drawn line.
  const std::string body(10 << 20, 'x');
  SharedState shared;
  shared.with_lock([&](SharedFields& f) {
    f.status_text = body;
    f.error_text = "HTTP 500: " + body;
  });
  Settings settings;
  bool popup = false;
  SaveLog log;
  const FrameInputs in = take_frame_inputs(shared, settings, popup, log.save());
  EXPECT_EQ(in.status_text, within_drawing_bound(body));
  ASSERT_TRUE(in.error_text);
  EXPECT_EQ(*in.error_text, within_drawing_bound("HTTP 500: " + body));
  // Each copied text is cut to what within_drawing_bound keeps, which here is under 4096 bytes,
  // however long the shared text is.
  EXPECT_LT(in.error_text->size(), 4096u);
  // The shared field keeps the whole text.
  shared.with_lock([&](SharedFields& f) { EXPECT_EQ(f.error_text->size(), body.size() + 10); });
}

}  // namespace
}  // namespace vantori
