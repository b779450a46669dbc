// The pack file synchronisation against a real local file server and a real game folder.
#include "game/pack_sync.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "game/safe_path.hpp"
#include "game/status_log.hpp"
#include "net/path_key.hpp"
#include "net/write_file.hpp"
#include "pack/pack_state.hpp"
#include "state/config.hpp"
#include "support/fast_net_config.hpp"
#include "support/fixtures.hpp"
#include "support/served_pack.hpp"
#include "support/test_server.hpp"

namespace vantori {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Files = std::map<std::string, std::string>;
using test::read_file;
using test::StatusLog;

// A pack folder with its game folder, and the server for the pack's files.
struct SyncWorld {
  // Every world borrows the suite's single server and zeroes its request counts.
  explicit SyncWorld(test::TestServer& files) : server(files) { server.reset_counts(); }

  test::TestServer& server;
  test::TempDir dir;
  // game and state are initialised from dir, so dir must stay declared before them; fresh_folder
  // reassigns both.
  fs::path game = dir.path() / "pack/game";
  fs::path state = dir.path() / "pack/pack-state.json";
  PackInfo pack;
  ModChoices choices;

  // Lists an entry whose file the server answers at `server_path` (default /f/<path>).
  Entry& add(const std::string& path, const std::string& body, std::string format = "sha1",
             std::string server_path = "") {
    // An empty server_path serves the entry under /f/ plus its own path. Tests that list one path
    // twice pass separate server paths, so each entry has its own body.
    if (server_path.empty()) server_path = "/f/" + path;
    server.serve(server_path, body);
    Entry entry;
    entry.path = path;
    entry.url = server.url(server_path);
    entry.hash_format = format;
    // The listed digest is computed from the body with the entry's format, so it matches what the
    // server sends unless a test overwrites hash afterwards.
    entry.hash = test::digest_for(format, body);
    // Returns a reference into pack.files; callers set preserve, hash or optional on it before the
    // next add grows the vector.
    return pack.files.emplace_back(std::move(entry));
  }
  Entry& add_optional(const std::string& path, const std::string& body, bool default_on) {
    Entry& entry = add(path, body);
    // default_on decides the entry only while choices has no value for its path, as the cases
    // below show.
    entry.optional = Optional{"Mod " + path, "", default_on};
    return entry;
  }
  void put(const std::string& path, const std::string& content) const {
    // A failed ASSERT here leaves only this helper, not the calling test.
    ASSERT_TRUE(write_file(game / path, std::string_view(content)));
  }
  void record(const std::map<std::string, std::string>& installed) const {
    // Writes a record as if an earlier sync had installed exactly these paths with these digests,
    // with every other field left at its default.
    State old;
    old.installed = installed;
    ASSERT_TRUE(write_file(state, pack_state_to_json(old)));
  }
  // Built anew on each call, so changes to pack, choices or the folders made by fresh_folder reach
  // the next sync.
  [[nodiscard]] PackSyncJob job() const { return {pack, choices, game, state}; }
  // Moves to a new pack folder of its own, as if nothing had been installed; gives that folder.
  fs::path fresh_folder(int round) {
    // The round number keeps folders apart, so a round never meets files or a record left by an
    // earlier one.
    const fs::path folder = dir.path() / ("round-" + std::to_string(round));
    game = folder / "game";
    state = folder / "pack-state.json";
    return folder;
  }
  [[nodiscard]] State recorded() const { return read_pack_state(state); }

  // Every regular file below the game folder with its contents.
  [[nodiscard]] Files files() const { return test::files_below(game); }
};

std::string sha1(std::string_view body) {
  return test::digest_for("sha1", body);
}

// `size` bytes that differ from `seed` to `seed`.
std::string scrambled(std::size_t size, unsigned seed) {
  // Each byte follows from its index and the seed, so a chunk written at the wrong offset or cut
  // short changes the contents the tests compare.
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i + seed) * 2654435761u >> 24);
  }
  return bytes;
}

class PackSync : public test::NetTest {
 protected:
  // One file server for the whole suite: stopping one waits for its idle connections.
  static void SetUpTestSuite() { files_ = std::make_unique<test::TestServer>(); }
  static void TearDownTestSuite() { files_.reset(); }
  void SetUp() override {
    // Shortens the configured second to 1ms, so waits that the sync measures in seconds pass
    // quickly.
    Config c = test::fast_net_config();
    c.second = 1ms;
    set_config(c);
  }
  static test::TestServer& files() { return *files_; }

 private:
  // Lives from SetUpTestSuite to TearDownTestSuite; files() must only be called in between.
  static inline std::unique_ptr<test::TestServer> files_;
};

TEST_F(PackSync, EdgeCases) {
  struct Case {
    std::string name;
    std::function<void(SyncWorld&)> arrange;
    Files files;                                   // the game folder afterwards
    std::map<std::string, std::string> installed;  // pack-state.json afterwards
    // Requests made by the sync alone, since counts are reset after arrange.
    std::size_t requests;
    // Extra checks run after the common ones; nullptr skips them.
    std::function<void(SyncWorld&)> also = nullptr;
  };
  const Case cases[] = {
      {"optional with default on and no choice is installed",
       [](SyncWorld& w) { w.add_optional("mods/a.jar", "A", true); },
       {{"mods/a.jar", "A"}},
       {{"mods/a.jar", sha1("A")}},
       1},
      {"choice off beats default on",
       [](SyncWorld& w) {
         w.add_optional("mods/a.jar", "A", true);
         w.choices["mods/a.jar"] = false;
       },
       {},
       {},
       0},
      {"choice on beats default off",
       [](SyncWorld& w) {
         w.add_optional("mods/a.jar", "A", false);
         w.choices["mods/a.jar"] = true;
       },
       {{"mods/a.jar", "A"}},
       {{"mods/a.jar", sha1("A")}},
       1},
      {"turned off after it was installed: removed",
       [](SyncWorld& w) {
         w.add_optional("mods/a.jar", "A", true);
         // The file and its record are both in place, so switching the choice off is what removes
         // it.
         w.put("mods/a.jar", "A");
         w.record({{"mods/a.jar", sha1("A")}});
         w.choices["mods/a.jar"] = false;
       },
       {},
       {},
       0,
       [](SyncWorld& w) { EXPECT_TRUE(fs::is_directory(w.game / "mods")) << "folders stay"; }},
      {"turned off but preserved: kept",
       [](SyncWorld& w) {
         // preserve keeps the player's "mine" even though the entry is off; the entry also drops
         // out of the record.
         w.add_optional("config/a.txt", "A", true).preserve = true;
         w.put("config/a.txt", "mine");
         w.record({{"config/a.txt", sha1("A")}});
         w.choices["config/a.txt"] = false;
       },
       {{"config/a.txt", "mine"}},
       {},
       0},
      {"recorded digest but deleted by hand: fetched again",
       [](SyncWorld& w) {
         w.add("mods/a.jar", "A");
         w.record({{"mods/a.jar", sha1("A")}});
       },
       {{"mods/a.jar", "A"}},
       {{"mods/a.jar", sha1("A")}},
       1},
      {"recorded digest and present: not read, not fetched",
       [](SyncWorld& w) {
         // A matching recorded digest with the file present is trusted without reading, so the
         // hand edit survives and nothing is requested.
         w.add("mods/a.jar", "A");
         w.put("mods/a.jar", "edited by hand");
         w.record({{"mods/a.jar", sha1("A")}});
       },
       {{"mods/a.jar", "edited by hand"}},
       {{"mods/a.jar", sha1("A")}},
       0},
      {"files without pack-state.json: every wanted unpreserved file is fetched again",
       [](SyncWorld& w) {
         // Without a record, every wanted file counts as unrecorded. The unpreserved one is
         // downloaded over "stale", and the preserved one keeps the player's text though the
         // pack's digest is recorded. The unlisted file stays because no record names it.
         w.add("mods/a.jar", "A");
         w.add("config/p.txt", "pack's").preserve = true;
         w.put("mods/a.jar", "stale");
         w.put("config/p.txt", "mine");
         w.put("mods/other.jar", "the player's own");
       },
       {{"mods/a.jar", "A"}, {"config/p.txt", "mine"}, {"mods/other.jar", "the player's own"}},
       {{"mods/a.jar", sha1("A")}, {"config/p.txt", sha1("pack's")}},
       1},
      {"broken pack-state.json counts as empty",
       [](SyncWorld& w) {
         w.add("mods/a.jar", "A");
         w.put("mods/a.jar", "stale");
         w.put("mods/gone.jar", "old");
         // The record is cut off mid-object and fails to parse. The sync then acts as with no
         // record, so mods/gone.jar stays because no readable record names it.
         ASSERT_TRUE(write_file(w.state, std::string_view("{\"metas\":{},\"installed\":{")));
       },
       {{"mods/a.jar", "A"}, {"mods/gone.jar", "old"}},
       {{"mods/a.jar", sha1("A")}},
       1},
      {"changed digest: replaced and recorded",
       [](SyncWorld& w) {
         w.add("mods/a.jar", "new");
         w.put("mods/a.jar", "old");
         w.record({{"mods/a.jar", sha1("old")}});
       },
       {{"mods/a.jar", "new"}},
       {{"mods/a.jar", sha1("new")}},
       1},
      {"preserved file with other contents: left alone, new digest recorded",
       [](SyncWorld& w) {
         // The file is preserved and present, so the differing recorded digest does not trigger a
         // download; only the record moves to the pack's digest.
         w.add("config/p.txt", "pack's").preserve = true;
         w.put("config/p.txt", "mine");
         w.record({{"config/p.txt", sha1("older")}});
       },
       {{"config/p.txt", "mine"}},
       {{"config/p.txt", sha1("pack's")}},
       0},
      {"recorded file no entry names: removed; one an unwanted preserved entry names: kept",
       [](SyncWorld& w) {
         // Only paths in the old record are candidates for removal. mods/gone.jar is recorded but
         // listed by no entry, so it goes. config/kept.txt is listed by an entry that is off but
         // preserved, so it stays and leaves the record.
         w.add_optional("config/kept.txt", "K", false).preserve = true;
         w.put("mods/gone.jar", "G");
         w.put("config/kept.txt", "K");
         w.record({{"mods/gone.jar", sha1("G")}, {"config/kept.txt", sha1("K")}});
       },
       {{"config/kept.txt", "K"}},
       {},
       0},
      {"unknown digest kind: taken as it comes",
       [](SyncWorld& w) { w.add("mods/x.jar", "X", "murmur2").hash = "1234"; },
       {{"mods/x.jar", "X"}},
       {{"mods/x.jar", "1234"}},
       1},
      {"digest kinds are matched exactly: SHA1 is unknown",
       [](SyncWorld& w) { w.add("mods/x.jar", "X", "SHA1").hash = "not the digest"; },
       {{"mods/x.jar", "X"}},
       {{"mods/x.jar", "not the digest"}},
       1},
      {"sha256 and sha512 are checked",
       [](SyncWorld& w) {
         w.add("a.bin", "A", "sha256");
         w.add("b.bin", "B", "sha512");
       },
       {{"a.bin", "A"}, {"b.bin", "B"}},
       {{"a.bin", test::digest_for("sha256", "A")}, {"b.bin", test::digest_for("sha512", "B")}},
       2},
      {"a recorded path that is now a folder stays",
       [](SyncWorld& w) {
         // mods/old is recorded but is now a folder. The sync drops it from the record and leaves
         // the folder and its file in place.
         w.put("mods/old/inside.txt", "I");
         w.record({{"mods/old", "ab"}});
       },
       {{"mods/old/inside.txt", "I"}},
       {},
       0},
      {"a recorded path outside the game folder is never removed",
       [](SyncWorld& w) {
         // Both recorded paths point outside the game folder; they vanish from the record while
         // the files stay, as the extra check confirms.
         ASSERT_TRUE(write_file(w.game / "../outside.txt", std::string_view("O")));
         ASSERT_TRUE(write_file(w.dir.path() / "abs.txt", std::string_view("O")));
         w.record({{"../outside.txt", "ab"}, {(w.dir.path() / "abs.txt").string(), "ab"}});
       },
       {},
       {},
       0,
       [](SyncWorld& w) {
         EXPECT_TRUE(fs::exists(w.game / "../outside.txt"));
         EXPECT_TRUE(fs::exists(w.dir.path() / "abs.txt"));
       }},
      {"the same path twice: one download, the last entry's",
       [](SyncWorld& w) {
         // Two entries name mods/a.jar but are served at /one and /two. Only the later entry is
         // downloaded, so there is one request and the body is "second".
         w.add("mods/a.jar", "first", "sha1", "/one");
         w.add("mods/a.jar", "second", "sha1", "/two");
       },
       {{"mods/a.jar", "second"}},
       {{"mods/a.jar", sha1("second")}},
       1},
      {"the same path twice, the first already in place: the last entry's replaces it",
       [](SyncWorld& w) {
         // The first entry's file and digest are already in place, yet the later entry for the
         // same path still replaces them.
         w.add("mods/a.jar", "first", "sha1", "/one");
         w.add("mods/a.jar", "second", "sha1", "/two");
         w.put("mods/a.jar", "first");
         w.record({{"mods/a.jar", sha1("first")}});
       },
       {{"mods/a.jar", "second"}},
       {{"mods/a.jar", sha1("second")}},
       1},
      {"a recorded second spelling of a wanted file does not take the file away",
       [](SyncWorld& w) {
         w.add("mods/a.jar", "A");
         w.put("mods/a.jar", "A");
         // mods/./a.jar is the same file as mods/a.jar. Its extra record is dropped without
         // removing the file, which the listed spelling still wants.
         w.record({{"mods/a.jar", sha1("A")}, {"mods/./a.jar", sha1("A")}});
       },
       {{"mods/a.jar", "A"}},
       {{"mods/a.jar", sha1("A")}},
       0},
      {"a recorded other spelling of an unwanted preserved entry's file stays",
       [](SyncWorld& w) {
         w.add_optional("config/p.txt", "P", false).preserve = true;
         w.put("config/p.txt", "mine");
         // ./config//p.txt is the same file as config/p.txt, so the unwanted preserved entry
         // protects it under either spelling.
         w.record({{"./config//p.txt", sha1("P")}});
       },
       {{"config/p.txt", "mine"}},
       {},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new temporary folder but shares the suite's server.
    SyncWorld w(files());
    c.arrange(w);
    w.server.reset_counts();
    StatusLog log;
    const auto result = sync_pack_once(w.job(), log.callback());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(w.files(), c.files);
    EXPECT_EQ(w.recorded().installed, c.installed);
    EXPECT_EQ(w.server.request_count(), c.requests);
    if (c.also) c.also(w);
  }
}

TEST_F(PackSync, OneFileUnderSeveralSpellingsIsDownloadedOnce) {
  const std::vector<std::vector<std::string>> cases = {
      {"mods/a.jar", "mods/./a.jar"}, {"mods/a.jar", "mods//a.jar"},
      {"./mods/a.jar", "mods/a.jar"}, {"mods/a.jar", "./mods//./a.jar", "mods///a.jar"},
      {"a.jar", "./a.jar"},
  };
  for (const auto& spellings : cases) {
    SCOPED_TRACE(spellings.front() + " and " + spellings.back());
    // Runs once with nothing on disk and once with an older copy in place; both must end with a
    // single download.
    for (const bool present : {false, true}) {
      SyncWorld w(files());
      std::map<std::string, std::string> installed;
      for (std::size_t i = 0; i < spellings.size(); ++i) {
        const std::string body = "body " + std::to_string(i);
        // Each spelling has its own server path and body, so the one request can be traced to the
        // last entry.
        w.add(spellings[i], body, "sha1", "/spelling/" + std::to_string(i));
        installed[spellings[i]] = sha1(body);
      }
      // The file's relative path as files() reports it, which every spelling in the group shares.
      const std::string place = place_key(spellings.front());
      if (present) w.put(place, "an older copy");
      w.server.reset_counts();
      const auto result = sync_pack_once(w.job(), StatusLog().callback());
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(w.server.request_count(), 1u);
      const std::string last = std::to_string(spellings.size() - 1);
      EXPECT_EQ(w.server.request_count("/spelling/" + last), 1u) << "the last entry's job";
      EXPECT_EQ(w.files(), (Files{{place, "body " + last}}));
      EXPECT_EQ(w.recorded().installed, installed) << "each spelling recorded as listed";
    }
  }
}

TEST_F(PackSync, ABigFileUnderSeveralSpellingsSynchronisesEveryTime) {
  // Big enough that two threads writing one ".part" would overlap.
  const std::string big = scrambled(8 << 20, 0);
  const std::vector<std::string> spellings = {"mods/big.jar", "mods/./big.jar", "mods//big.jar",
                                              "./mods/big.jar"};
  SyncWorld w(files());
  for (std::size_t i = 0; i < spellings.size(); ++i) {
    w.add(spellings[i], big, "sha1", "/big/" + std::to_string(i));
  }
  // Six more entries make the expected count 7: one big download and one per small file.
  for (int i = 0; i < 6; ++i) w.add("mods/small-" + std::to_string(i) + ".jar", "small");

  constexpr int k_rounds = 12;
  // Rounds repeat the sync in fresh folders, since jobs meeting on one partial file would not fail
  // on every run.
  for (int round = 0; round < k_rounds; ++round) {
    SCOPED_TRACE(round);
    const fs::path folder = w.fresh_folder(round);
    w.server.reset_counts();
    const auto result = sync_pack_once(w.job(), StatusLog().callback());
    ASSERT_TRUE(result) << result.error();
    // /big/3 is the last spelling's server path, the only big download the count allows.
    EXPECT_EQ(w.server.request_count("/big/3"), 1u);
    EXPECT_EQ(w.server.request_count(), 1u + 6u) << "one download per destination";
    EXPECT_TRUE(read_file(w.game / "mods/big.jar") == big);
    // No partial file may remain beside the finished one.
    EXPECT_FALSE(fs::exists(w.game / "mods/big.jar.part"));
    fs::remove_all(folder);
  }
}

TEST_F(PackSync, AFileAndOneNamedLikeItsPartialFileBothKeepTheirBytes) {
  // Bodies of a few MiB, so that one job is still writing while the other finishes.
  const Files wanted = {{"mods/a.jar", scrambled(3 << 20, 1)},
                        {"mods/a.jar.part", scrambled(3 << 20, 2)}};
  SyncWorld w(files());
  // mods/a.jar.part is both a listed file and the name checked as a partial file above, so the two
  // downloads must not share a destination.
  for (const auto& [path, bytes] : wanted) w.add(path, bytes);
  const std::map<std::string, std::string> installed = {
      {"mods/a.jar", sha1(wanted.at("mods/a.jar"))},
      {"mods/a.jar.part", sha1(wanted.at("mods/a.jar.part"))}};

  constexpr int k_rounds = 50;
  for (int round = 0; round < k_rounds; ++round) {
    SCOPED_TRACE(round);
    const fs::path folder = w.fresh_folder(round);
    const auto result = sync_pack_once(w.job(), StatusLog().callback());
    ASSERT_TRUE(result) << result.error();
    ASSERT_TRUE(w.files() == wanted) << "every listed file with its own bytes, nothing else";
    ASSERT_EQ(w.recorded().installed, installed);
    // Only the file itself is fetched again; the one named like its partial file stays.
    fs::remove(w.game / "mods/a.jar");
    ASSERT_TRUE(sync_pack_once(w.job(), StatusLog().callback()));
    ASSERT_TRUE(w.files() == wanted);
    fs::remove_all(folder);
  }
}

TEST_F(PackSync, RecordsThePacksMetasAndProgress) {
  SyncWorld w(files());
  w.add("mods/a.jar", "A");
  w.add("mods/b.jar", "B");
  w.add("mods/c.jar", "C");
  // One meta resolves to a copy of the first entry and one to no entry; the record must store both
  // as given.
  Entry resolved = w.pack.files[0];
  w.pack.metas["mods/a.pw.toml"] = {"digest-a", resolved};
  w.pack.metas["mods/server.pw.toml"] = {"digest-s", std::nullopt};
  StatusLog log;
  ASSERT_TRUE(sync_pack_once(w.job(), log.callback()));
  EXPECT_EQ(w.recorded().metas, w.pack.metas);

  auto calls = log.calls();
  ASSERT_EQ(calls.size(), 3u);
  // Progress calls may arrive in any order, so they are sorted first. With three jobs, each call
  // reports its count out of three and the matching fraction, ending at 1.
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls,
            (std::vector<std::pair<std::string, float>>{{"Actualizando mods (1/3)", 1 / 3.0F},
                                                        {"Actualizando mods (2/3)", 2 / 3.0F},
                                                        {"Actualizando mods (3/3)", 1.0F}}));
}

TEST_F(PackSync, SecondRunFetchesNothingAndWritesTheSameRecord) {
  SyncWorld w(files());
  w.add("mods/a.jar", "A");
  w.add_optional("mods/o.jar", "O", true);
  w.add("config/p.txt", "P").preserve = true;
  w.pack.metas["mods/o.pw.toml"] = {"d", w.pack.files[1]};
  ASSERT_TRUE(sync_pack_once(w.job(), StatusLog().callback()));
  const State first = w.recorded();
  // The plain file, the default-on optional and the preserved file are all recorded.
  ASSERT_EQ(first.installed.size(), 3u);

  w.server.reset_counts();
  StatusLog log;
  ASSERT_TRUE(sync_pack_once(w.job(), log.callback()));
  EXPECT_EQ(w.server.request_count(), 0u);
  EXPECT_TRUE(log.calls().empty()) << "no job, no progress";
  // The second run writes a record equal to the first, so both metas and installed survive a run
  // with nothing to do.
  EXPECT_EQ(w.recorded(), first);
}

TEST_F(PackSync, RefusedPathsFailTheAttemptNamingThePath) {
  const std::pair<std::string, std::string> cases[] = {
      {"../escape.jar", "../escape.jar"},
      {"mods/../../escape.jar", "mods/../../escape.jar"},
      {"/tmp/abs.jar", "/tmp/abs.jar"},
      // The system would write "mods/b.jar", which another name may also be cut to.
      {std::string("mods/b.jar\0x", 12), "mods/b.jar\\u0000x"},
  };
  for (const auto& [path, shown] : cases) {
    SyncWorld w(files());
    w.add("mods/a.jar", "A");
    w.add(path, "bad", "sha1", "/bad");
    w.record({{"mods/a.jar", "old"}});
    // A valid entry is listed first and an old record exists, so the refusal must come before any
    // download or write: the record stays byte for byte.
    const std::string before = read_file(w.state);
    const auto result = sync_pack_once(w.job(), StatusLog().callback());
    ASSERT_FALSE(result) << shown;
    EXPECT_EQ(result.error(), "Ruta no permitida en el pack: " + shown);
    EXPECT_EQ(read_file(w.state), before);
    EXPECT_FALSE(fs::exists(w.dir.path() / "escape.jar"));
  }
}

TEST_F(PackSync, AFileToReplaceThatCannotBeRemovedFailsWithItsPath) {
  SyncWorld w(files());
  w.add("mods/a.jar", "A");
  // A folder occupies mods/a.jar, so it cannot be replaced. The error is the relative path
  // followed by the system's message, and no record is written at all.
  w.put("mods/a.jar/inside", "a folder where the file should be");
  const auto result = sync_pack_once(w.job(), StatusLog().callback());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "mods/a.jar: Is a directory");
  EXPECT_FALSE(fs::exists(w.state));
}

// Makes a folder's entries undeletable for the guard's lifetime: the immutable flag for root,
// a read-only mode for everyone else. Reports false when neither can be set.
class Undeletable {
 public:
  explicit Undeletable(fs::path folder) : folder_(std::move(folder)) {
    // Without root, removing the owner's write bit stops entries being deleted. Root is not held
    // back by that mode, so the immutable flag is tried instead.
    if (::geteuid() != 0) {
      fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
      set_ = true;
      return;
    }
    set_ = set_flag(true);
  }
  ~Undeletable() {
    // Restores full owner access or clears the flag, so the temporary folder can be removed
    // afterwards.
    if (::geteuid() != 0) {
      fs::permissions(folder_, fs::perms::owner_all);
    } else if (set_) {
      set_flag(false);
    }
  }
  [[nodiscard]] bool ok() const { return set_; }

 private:
  bool set_flag(bool on) {
    // Reads the folder's flags and writes them back with only the immutable bit changed. If either
    // ioctl fails, for example on a file system without these flags, the result stays false.
    const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }
  fs::path folder_;
  bool set_ = false;
};

TEST_F(PackSync, AFileThatLeftAndCannotBeRemovedFailsWithTheRecordedPath) {
  SyncWorld w(files());
  w.put("mods/gone.jar", "G");
  w.record({{"mods/gone.jar", sha1("G")}});
  const std::string before = read_file(w.state);
  std::expected<void, std::string> result;
  {
    // The guard lives only around the sync, so the folder is writable again before the checks and
    // before the world's cleanup.
    Undeletable guard(w.game / "mods");
    // GTEST_SKIP returns from the test body, and the guard's destructor still runs on the way out.
    if (!guard.ok()) GTEST_SKIP() << "cannot make a folder undeletable here";
    result = sync_pack_once(w.job(), StatusLog().callback());
  }
  ASSERT_FALSE(result);
  // The immutable flag gives EPERM under root, while a read-only folder gives EACCES to other
  // users.
  EXPECT_TRUE(result.error() == "mods/gone.jar: Operation not permitted" ||
              result.error() == "mods/gone.jar: Permission denied")
      << result.error();
  EXPECT_EQ(read_file(w.state), before);
}

TEST_F(PackSync, AFailedAttemptLeavesThePreviousRecordWholeAndTheNextOneConverges) {
  SyncWorld w(files());
  w.add("mods/a.jar", "A1", "sha1", "/a1");
  w.add("mods/b.jar", "B1", "sha1", "/b1");
  ASSERT_TRUE(sync_pack_once(w.job(), StatusLog().callback()));
  const std::string before = read_file(w.state);

  // The next pack changes both files; one of them cannot be fetched.
  w.pack.files.clear();
  w.add("mods/a.jar", "A2", "sha1", "/a2");
  Entry& b = w.add("mods/b.jar", "B2", "sha1", "/b2");
  // Serving /b2 again with 404 overrides the body that add has just set up.
  w.server.serve("/b2", "missing", "text/plain", 404);
  const auto failed = sync_pack_once(w.job(), StatusLog().callback());
  ASSERT_FALSE(failed);
  // The failure must name the URL that could not be fetched.
  EXPECT_NE(failed.error().find(b.url), std::string::npos) << failed.error();
  // The record stays as after the first run, so the next attempt still sees both files as changed;
  // it succeeds once /b2 is served.
  EXPECT_EQ(read_file(w.state), before);
  EXPECT_FALSE(fs::exists(w.game / "mods/b.jar")) << "removed before its download";

  w.server.serve("/b2", "B2");
  ASSERT_TRUE(sync_pack_once(w.job(), StatusLog().callback()));
  EXPECT_EQ(w.files(), (Files{{"mods/a.jar", "A2"}, {"mods/b.jar", "B2"}}));
  EXPECT_EQ(w.recorded().installed, (std::map<std::string, std::string>{
                                        {"mods/a.jar", sha1("A2")}, {"mods/b.jar", sha1("B2")}}));
}

TEST_F(PackSync, OneAttemptWithoutAutoplay) {
  SyncWorld w(files());
  Entry& a = w.add("mods/a.jar", "A");
  w.server.serve("/f/mods/a.jar", "gone", "text/plain", 404);
  StatusLog log;
  // An attempt count of 1 means no retry, so no waiting status is reported, and the error starts
  // with the URL and the HTTP status.
  const auto result = sync_pack(w.job(), 1, log.callback());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().rfind(a.url + ": HTTP 404", 0), 0u) << result.error();
  for (const auto& text : log.texts()) EXPECT_NE(text, "Esperando a que se cierre el juego...");
}

TEST_F(PackSync, ThirtyAttemptsTwoSecondsApartUnderAutoplay) {
  Config c = config();
  // One second is 5ms here, so 29 waits of two seconds take at least 290ms.
  c.second = 5ms;
  set_config(c);
  SyncWorld w(files());
  w.add("mods/a.jar", "A");
  std::atomic<int> asked{0};
  w.server.on("GET", "/f/mods/a.jar", [&](const httplib::Request&, httplib::Response& res) {
    ++asked;
    res.status = 404;
    res.set_content("gone", "text/plain");
  });
  StatusLog log;
  const auto start = std::chrono::steady_clock::now();
  const auto result = sync_pack(w.job(), 30, log.callback());
  const auto spent = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("HTTP 404"), std::string::npos) << result.error();

  const auto calls = log.calls();
  EXPECT_EQ(
      std::count(calls.begin(), calls.end(),
                 std::pair<std::string, float>{"Esperando a que se cierre el juego...", 0.0F}),
      29);
  // The downloader's own retries multiply each attempt's requests, so the total is checked only as
  // a multiple of the 30 attempts.
  EXPECT_EQ(asked.load() % 30, 0) << "every attempt asks as often as the first";
  EXPECT_GE(spent, 29 * 2 * 5ms);
}

TEST_F(PackSync, AutoplayRetryReadsTheRecordAgainAndSucceeds) {
  SyncWorld w(files());
  w.add("mods/a.jar", "A");
  w.add("mods/b.jar", "B");
  std::atomic<int> asked{0};
  w.server.on("GET", "/f/mods/b.jar", [&](const httplib::Request&, httplib::Response& res) {
    if (++asked <= 3) {  // the whole first attempt (the downloader tries three times)
      res.status = 500;
      return;
    }
    res.set_content("B", "application/octet-stream");
  });
  StatusLog log;
  // The first attempt fails on b.jar, and the second succeeds with one wait reported between them.
  const auto result = sync_pack(w.job(), 30, log.callback());
  ASSERT_TRUE(result) << result.error();
  const auto texts = log.texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Esperando a que se cierre el juego..."), 1);
  EXPECT_EQ(w.files(), (Files{{"mods/a.jar", "A"}, {"mods/b.jar", "B"}}));
}

}  // namespace
}  // namespace vantori
