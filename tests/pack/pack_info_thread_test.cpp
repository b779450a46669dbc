// Loading the options page's optional-mod list against a real local server.
#include "pack/pack_info_thread.hpp"

#include <gtest/gtest.h>

#include "support/optional_pack.hpp"
#include "support/worker_test.hpp"

namespace vantori {
namespace {

using test::keys;

// The fixture's prepare seeds the shared fields with a marker optional mod and a status line, so
// each test can tell whether the worker replaced the list and whether it touched the status text.
class PackInfoThread : public test::WorkerTest {
 protected:
  void prepare(SharedFields& s) override {
    // The marker entry under mods/old.jar must survive whenever loading fails, and it must vanish
    // whenever a pack is loaded, even when that pack has no optional mods at all.
    s.optional_mods["mods/old.jar"] = Optional{"Old", "", true};
    s.status_text = "status";
  }
};

// Each case calls fresh_state() first, so the seeded list, the repaint count and the install
// folder from the previous case cannot leak into the next one.
TEST_F(PackInfoThread, CommunityPackListReplacesTheOldOne) {
  struct Case {
    std::string name;
    std::vector<std::string> mods;  // mods served
    bool optional;                  // the mods are optional
    bool broken;                    // the index does not match its digest in pack.toml
  };
  const Case cases[] = {
      {"two optional mods", {"alpha", "beta"}, true, false},
      {"no optional mods", {"plain"}, false, false},
      {"index digest mismatch", {"alpha"}, true, true},
  };
  for (const auto& c : cases) {
    fresh_state();
    test::serve_optional_pack(server, "/pack", c.mods, c.optional);
    // Replacing index.toml after the pack is served means the index no longer matches the digest
    // that pack.toml records for it, and the whole load must be refused.
    if (c.broken) server.serve("/pack/index.toml", "hash-format = \"sha256\"\n");
    pack_info_thread(install.path(), shared, gui);
    shared->with_lock([&](SharedFields& s) {
      if (c.broken) {
        EXPECT_EQ(keys(s.optional_mods), std::vector<std::string>{"mods/old.jar"}) << c.name;
      } else {
        EXPECT_EQ(keys(s.optional_mods),
                  c.optional ? test::optional_mod_paths(c.mods) : std::vector<std::string>{})
            << c.name;
      }
      EXPECT_EQ(s.status_text, "status") << c.name;
      EXPECT_FALSE(s.error_text) << c.name;
    });
    // A loaded list asks for exactly one repaint, and a refused load asks for none.
    EXPECT_EQ(gui->repaints.load(), c.broken ? 0 : 1) << c.name;
    // The worker only reads the pack, so in every case the install folder must still be empty
    // afterwards.
    EXPECT_TRUE(std::filesystem::is_empty(install.path())) << "nothing written: " << c.name;
  }
}

TEST_F(PackInfoThread, NoServerLeavesTheListAndAsksForNothing) {
  Config c = config();
  // A port that refuses connections makes the load fail quietly: the list is unchanged, there is
  // no error text and there is no repaint.
  c.asset_server = "http://127.0.0.1:" + std::to_string(test::refused_port());
  set_config(c);
  pack_info_thread(install.path(), shared, gui);
  shared->with_lock([](SharedFields& s) {
    EXPECT_EQ(keys(s.optional_mods), std::vector<std::string>{"mods/old.jar"});
    EXPECT_FALSE(s.error_text);
  });
  EXPECT_EQ(gui->repaints.load(), 0);
}

TEST_F(PackInfoThread, ReadsTheFoldersPackStateAndLeavesItAsItWas) {
  const auto metas = test::serve_optional_pack(server, "/ev", {"alpha", "beta"});
  const auto folder = install.path() / "events" / "ev";
  // The first served meta is cached under another name, so seeing mods/cached.jar instead of alpha
  // in the list shows that the cache entry was used in place of the server.
  test::cache_meta(folder / "pack-state.json", metas[0], "cached");
  const auto before = test::read_file(folder / "pack-state.json");
  load_pack_state(*shared, *gui, PackSource{PackSource::Url{server.url("/ev")}}, folder);
  shared->with_lock([](SharedFields& s) {
    EXPECT_EQ(keys(s.optional_mods),
              (std::vector<std::string>{"mods/beta.jar", "mods/cached.jar"}));
  });
  EXPECT_EQ(server.request_count("/ev/" + metas[0].path), 0u) << "taken from the cache";
  EXPECT_EQ(server.request_count("/ev/" + metas[1].path), 1u);
  // The state file is only read, so its bytes must be identical and no sibling file may be
  // created.
  EXPECT_EQ(test::read_file(folder / "pack-state.json"), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "no new file";
}

}  // namespace
}  // namespace vantori
