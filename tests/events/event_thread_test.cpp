// The event-code thread and the application of an event, against a real local event server.
#include "events/event_thread.hpp"

#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/eventually.hpp"
#include "support/optional_pack.hpp"
#include "support/png_picture.hpp"
#include "support/worker_test.hpp"

namespace vantori {
namespace {

using test::keys;

// Sets only id and name; every other Event field keeps its default value.
Event named_event(std::string id, std::string name) {
  Event e;
  e.id = std::move(id);
  e.name = std::move(name);
  return e;
}

class EventThread : public test::WorkerTest {
 protected:
  // The state as the play panel leaves it when it starts the thread, with an older list.
  void prepare(SharedFields& s) override {
    s.busy = true;
    s.status_text = "Verificando código...";
    s.optional_mods["mods/old.jar"] = Optional{"Old", "", true};
  }

  // Stores the body as serialized JSON for POST /v1/redeem on the local server, so the next run
  // gets this status and body.
  void answer_redeem(int status, const nlohmann::json& body) {
    server.answer("POST", "/v1/redeem", status, body.dump());
  }

  // Builds a minimal summer_25 event whose pack address points at the local server. The image
  // member is added only when given, so the "no image" case leaves it out instead of sending null.
  [[nodiscard]] nlohmann::json event_json(const std::optional<std::string>& image) const {
    nlohmann::json e = {{"id", "summer_25"},
                        {"name", "Verano"},
                        {"pack", {{"url", server.url("/ev/summer/pack.toml")}}}};
    if (image) e["image"] = *image;
    return e;
  }

  // Calls the thread function directly on the test's own thread, so the shared state can be
  // checked as soon as it returns.
  void run(const std::string& code) {
    redeem_event_thread(RedeemEventInput{code, install.path(), shared, gui});
  }
};

// A refused code must leave the earlier active event, its mod list and the install folder
// untouched, while clearing busy and status, setting the error text and still asking for a
// repaint.
TEST_F(EventThread, RefusedCodeSetsTheErrorAndChangesNoEvent) {
  shared->with_lock(
      [](SharedFields& s) { s.active_event.emplace(named_event("old", "Antes"), nullptr); });
  answer_redeem(404, {{"error", "unknown"}});
  run("abcd");
  shared->with_lock([](SharedFields& s) {
    EXPECT_FALSE(s.busy);
    EXPECT_EQ(s.status_text, "");
    EXPECT_EQ(s.error_text, "Código no válido.");
    EXPECT_FALSE(s.new_event_code);
    ASSERT_TRUE(s.active_event);
    EXPECT_EQ(s.active_event->first.id, "old");
    EXPECT_EQ(keys(s.optional_mods), std::vector<std::string>{"mods/old.jar"});
  });
  EXPECT_GE(gui->repaints.load(), 1);
  EXPECT_TRUE(std::filesystem::is_empty(install.path()));
}

// Any trouble with the picture (no image, a 404, or a body that is not a PNG) must not fail the
// event. The event becomes active with a null texture and the pack's list. Only a decoded picture
// gives a texture, named "event-" plus the id and 3 pixels wide as served.
TEST_F(EventThread, AcceptedCodeAppliesTheEventWithOrWithoutItsPicture) {
  server.serve("/ev.png", test::png_picture(3, 2), "image/png");
  server.serve("/not-a-picture.png", "<html>", "text/html");
  const auto metas = test::serve_optional_pack(server, "/ev/summer", {"alpha", "beta"});
  struct Case {
    std::string name;
    std::optional<std::string> image;  // path on the server
    bool texture;
  };
  const Case cases[] = {
      {"picture", "/ev.png", true},
      {"no image", std::nullopt, false},
      {"picture missing", "/missing.png", false},
      {"not a picture", "/not-a-picture.png", false},
  };
  for (const auto& c : cases) {
    fresh_state();
    answer_redeem(200, event_json(c.image ? std::optional(server.url(*c.image)) : std::nullopt));
    run("abcd");
    shared->with_lock([&](SharedFields& s) {
      EXPECT_FALSE(s.busy) << c.name;
      EXPECT_EQ(s.status_text, "") << c.name;
      EXPECT_FALSE(s.error_text) << c.name;
      EXPECT_EQ(s.new_event_code, "abcd") << c.name;
      ASSERT_TRUE(s.active_event) << c.name;
      EXPECT_EQ(s.active_event->first.name, "Verano");
      EXPECT_EQ(s.active_event->second != nullptr, c.texture) << c.name;
      if (s.active_event->second) {
        EXPECT_EQ(s.active_event->second->name(), "event-summer_25");
        EXPECT_EQ(s.active_event->second->width(), 3u);
      }
      EXPECT_EQ(keys(s.optional_mods), test::optional_mod_paths({"alpha", "beta"})) << c.name;
    });
    // Only a decoded picture is uploaded to the GUI, so each case leaves one texture or none.
    EXPECT_EQ(gui->textures().size(), c.texture ? 1u : 0u) << c.name;
  }
}

// The event's pack state is kept at install/events/<id>/pack-state.json. A cached entry there for
// the second mod is used in place of a download, so its file is never requested and the cached
// name shows in the list.
TEST_F(EventThread, EventPackUsesItsOwnFolderUnderEvents) {
  const auto metas = test::serve_optional_pack(server, "/ev/summer", {"alpha", "beta"});
  test::cache_meta(install.path() / "events" / "summer_25" / "pack-state.json", metas[1], "cached");
  answer_redeem(200, event_json(std::nullopt));
  run("abcd");
  shared->with_lock([](SharedFields& s) {
    EXPECT_EQ(keys(s.optional_mods),
              (std::vector<std::string>{"mods/alpha.jar", "mods/cached.jar"}));
  });
  EXPECT_EQ(server.request_count("/ev/summer/" + metas[1].path), 0u);
}

// When the pack cannot be resolved, the code still counts as accepted: the event is active, the
// code is recorded and no error is set. The older mod list stays in place.
TEST_F(EventThread, UnresolvablePackKeepsTheOldListButTheEventIsActive) {
  answer_redeem(200, event_json(std::nullopt));  // nothing served under /ev/summer
  run("abcd");
  shared->with_lock([](SharedFields& s) {
    ASSERT_TRUE(s.active_event);
    EXPECT_EQ(s.active_event->first.id, "summer_25");
    EXPECT_EQ(s.new_event_code, "abcd");
    EXPECT_FALSE(s.error_text);
    EXPECT_EQ(keys(s.optional_mods), std::vector<std::string>{"mods/old.jar"});
  });
}

// An answer that never ends is an answer that could not be read, and the panel is free again.
TEST_F(EventThread, EndlessAnswerIsARefusedCode) {
  // Counts the bytes the endless handler has written. It is shared so that the server thread
  // writing it and the test reading it keep it alive.
  auto sent = std::make_shared<std::atomic<std::size_t>>(0);
  server.on("POST", "/v1/redeem", test::endless_answer(sent));
  run("abcd");
  shared->with_lock([](SharedFields& s) {
    EXPECT_FALSE(s.busy);
    EXPECT_EQ(s.status_text, "");
    // The read stops at the answer's size bound, and the failure gets the invalid-answer prefix
    // like any body that cannot be read.
    EXPECT_EQ(s.error_text, "Respuesta de eventos no válida: Maximum file size exceeded");
    EXPECT_FALSE(s.new_event_code);
    EXPECT_FALSE(s.active_event);
  });
  EXPECT_LT(sent->load(), 1024 * 1024 + test::k_socket_slack);  // the answer's bound: 1 MiB
}

// An event picture that never ends stops at the picture bound: the event is active without it.
TEST_F(EventThread, EndlessPictureStopsAtThePictureBound) {
  // Returns a byte counter for the endless picture, read after the run to check how far the
  // download went.
  const auto sent = serve_endless_picture("/endless.png");
  test::serve_optional_pack(server, "/ev/summer", {"alpha"});
  answer_redeem(200, event_json(server.url("/endless.png")));
  run("abcd");
  shared->with_lock([](SharedFields& s) {
    ASSERT_TRUE(s.active_event);
    EXPECT_EQ(s.active_event->second, nullptr);
    EXPECT_FALSE(s.error_text);
    EXPECT_EQ(keys(s.optional_mods), std::vector<std::string>{"mods/alpha.jar"});
  });
  // One request shows the oversized picture is not retried.
  EXPECT_EQ(server.request_count("/endless.png"), 1u);
  EXPECT_LT(sent->load(), config().picture_limit + test::k_socket_slack);
}

// Applying an event is silent about its failures, also about running out of memory in a
// detached thread: the code is accepted, busy clears and the process lives on.
TEST_F(EventThread, OutOfMemoryWhileApplyingEndsTheThreadQuietly) {
  server.serve("/ev.png", test::png_picture(2, 2), "image/png");
  answer_redeem(200, event_json(server.url("/ev.png")));
  // Replaces the fixture's GUI with one built to run out of memory, per the inline note on the
  // picture's upload. The thread below is handed this one.
  gui = std::make_shared<test::OutOfMemoryGui>(1);  // the picture's upload
  // Detached, the thread cannot be joined. Instead, the test waits until it holds the only
  // references to shared and gui, which shows the thread has released its copies.
  std::thread(redeem_event_thread, RedeemEventInput{"abcd", install.path(), shared, gui}).detach();
  ASSERT_TRUE(test::eventually([&] { return shared.use_count() == 1 && gui.use_count() == 1; }));
  shared->with_lock([](SharedFields& s) {
    EXPECT_FALSE(s.busy);
    EXPECT_EQ(s.new_event_code, "abcd");
    EXPECT_FALSE(s.error_text);
  });
  EXPECT_GE(gui->repaints.load(), 1);
}

TEST_F(EventThread, ApplyEventReplacesTheActiveEventAndItsPicture) {
  server.serve("/a.png", test::png_picture(2, 2), "image/png");
  test::serve_optional_pack(server, "/files", {"gamma"});
  Event first = named_event("first", "Uno");
  first.image = server.url("/a.png");
  first.pack.url = server.url("/nowhere/pack.toml");
  // First's pack address points where nothing is served, so only the picture matters here.
  apply_event(shared, *gui, first, install.path());
  TextureHandle first_picture;
  shared->with_lock([&](SharedFields& s) { first_picture = s.active_event->second; });
  ASSERT_TRUE(first_picture);
  EXPECT_EQ(first_picture->name(), "event-first");

  // A file map instead of a pack address, and no picture.
  Event second = named_event("second", "Dos");
  for (const auto& path : {"pack.toml", "index.toml", "mods/gamma.pw.toml"}) {
    second.pack.files[path] = server.url(std::string("/files/") + path);
  }
  // The weak pointer observes the first texture without owning it. After the local reset, only the
  // shared state keeps it alive, so expiry after the second apply proves the replacement dropped
  // it.
  std::weak_ptr<Texture> old = first_picture;
  first_picture.reset();
  apply_event(shared, *gui, second, install.path());
  shared->with_lock([](SharedFields& s) {
    EXPECT_EQ(s.active_event->first.id, "second");
    EXPECT_EQ(s.active_event->second, nullptr);
    EXPECT_EQ(keys(s.optional_mods), std::vector<std::string>{"mods/gamma.jar"});
  });
  EXPECT_TRUE(old.expired()) << "the previous picture is released";
}

}  // namespace
}  // namespace vantori
