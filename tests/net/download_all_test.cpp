// The parallel downloader against a real local server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "net/digest.hpp"
#include "net/download_all.hpp"
#include "net/write_file.hpp"
#include "state/config.hpp"
#include "support/eventually.hpp"
#include "support/fast_net_config.hpp"
#include "support/fixtures.hpp"
#include "support/test_server.hpp"

namespace vantori {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::read_file;
using test::TempDir;
using test::TestServer;

// Progress calls as they arrive, from any thread.
struct ProgressLog {
  std::mutex mutex;
  std::vector<std::pair<std::size_t, std::size_t>> calls;

  ProgressCallback callback() {
    return [this](std::size_t done, std::size_t total) {
      std::lock_guard lock(mutex);
      calls.emplace_back(done, total);
    };
  }
  std::vector<std::pair<std::size_t, std::size_t>> sorted() {
    std::lock_guard lock(mutex);
    auto copy = calls;
    std::ranges::sort(copy);
    return copy;
  }
};

class DownloadAll : public test::NetTest {
 protected:
  // Serves `body` at /f/<name> and gives its item, the SHA-1 digest expected.
  DownloadItem item(const std::string& name, const std::string& body) {
    server.serve("/f/" + name, body);
    DownloadItem it;
    it.url = server.url("/f/" + name);
    it.path = dir.path() / "out" / name;
    it.digest = digest_hex(DigestKind::Sha1, body);
    return it;
  }

  // `count` items /f/<prefix><i> whose answers each take `delay`.
  std::vector<DownloadItem> slow_items(const std::string& prefix, int count,
                                       std::chrono::milliseconds delay) {
    return held_items(prefix, count, [delay](int) { std::this_thread::sleep_for(delay); });
  }

  // `count` items whose answers wait until `meet` requests are inside at once (at most 10 s),
  // then all pass: a peak of concurrency that does not depend on the machine's speed.
  std::vector<DownloadItem> meeting_items(const std::string& prefix, int count, std::size_t meet) {
    struct Rendezvous {
      std::mutex mutex;
      std::condition_variable met_cv;
      std::size_t inside = 0;
      bool met = false;
    };
    auto r = std::make_shared<Rendezvous>();
    return held_items(prefix, count, [r, meet](int) {
      std::unique_lock lock(r->mutex);
      if (++r->inside >= meet) {
        r->met = true;
        r->met_cv.notify_all();
      }
      r->met_cv.wait_for(lock, 10s, [&] { return r->met; });
      --r->inside;
    });
  }

  // `hold` runs with the item's index before each of its answers.
  std::vector<DownloadItem> held_items(const std::string& prefix, int count,
                                       std::function<void(int)> hold) {
    std::vector<DownloadItem> items;
    for (int i = 0; i < count; ++i) {
      const std::string name = prefix + std::to_string(i);
      items.push_back(item(name, name));
      server.on("GET", "/f/" + name,
                [name, hold, i](const httplib::Request&, httplib::Response& res) {
                  hold(i);
                  res.set_content(name, "application/octet-stream");
                });
    }
    return items;
  }

  TestServer server;
  TempDir dir;
  ProgressLog log;
};

TEST_F(DownloadAll, ThreeFilesReportThreeProgressCalls) {
  std::vector<DownloadItem> items{item("a", "1"), item("b", "22"), item("c", "333")};
  ASSERT_TRUE(download_all(items, log.callback()));
  EXPECT_EQ(log.sorted(),
            (std::vector<std::pair<std::size_t, std::size_t>>{{1, 3}, {2, 3}, {3, 3}}));
  EXPECT_EQ(read_file(dir.path() / "out" / "a"), "1");
  EXPECT_EQ(read_file(dir.path() / "out" / "b"), "22");
  EXPECT_EQ(read_file(dir.path() / "out" / "c"), "333");
}

TEST_F(DownloadAll, TwoHundredFilesAndExecutables) {
  std::vector<DownloadItem> items;
  for (int i = 0; i < 200; ++i) {
    const std::string body(100 + i, static_cast<char>('a' + i % 26));
    DownloadItem it = item("n" + std::to_string(i), body);
    it.executable = i % 50 == 0;
    it.digest_kind = static_cast<DigestKind>(i % 3);
    it.digest = digest_hex(it.digest_kind, body);
    items.push_back(std::move(it));
  }
  ASSERT_TRUE(download_all(items, log.callback()));
  EXPECT_EQ(log.sorted().size(), 200U);
  EXPECT_EQ(log.sorted().back(), (std::pair<std::size_t, std::size_t>{200, 200}));
  for (int i = 0; i < 200; ++i) {
    const fs::path path = dir.path() / "out" / ("n" + std::to_string(i));
    EXPECT_EQ(fs::file_size(path), 100U + i);
    struct stat st {};
    ::stat(path.c_str(), &st);
    if (i % 50 == 0) {
      EXPECT_EQ(st.st_mode & 0777, 0755U);
    }
  }
}

TEST_F(DownloadAll, UpperCaseDigestMatches) {
  DownloadItem it = item("u", "upper");
  std::ranges::transform(*it.digest, it.digest->begin(), ::toupper);
  ASSERT_TRUE(download_all({it}, {}));
  EXPECT_EQ(read_file(it.path), "upper");
}

TEST_F(DownloadAll, WrongLengthDigestFailsAfterThreeAttempts) {
  DownloadItem it = item("w", "body");
  it.digest->pop_back();
  EXPECT_EQ(download_all({it}, log.callback()),
            std::unexpected(it.url + ": hash mismatch for " + it.url));
  EXPECT_EQ(server.request_count("/f/w"), 3U);
  EXPECT_FALSE(fs::exists(it.path));
  EXPECT_FALSE(fs::exists(it.path.string() + ".part"));  // the refused body is not left behind
  EXPECT_TRUE(test::files_below(dir.path() / "out").empty());
  EXPECT_TRUE(log.sorted().empty());
}

TEST_F(DownloadAll, BodyThatBreaksOffIsFetchedAgainFromTheStart) {
  const std::string body(100'000, 'b');
  DownloadItem it = item("again", body);
  auto calls = std::make_shared<std::atomic<int>>(0);
  const auto broken = test::broken_off_answer(200);
  server.on("GET", "/f/again",
            [calls, broken, body](const httplib::Request& req, httplib::Response& res) {
              if ((*calls)++ == 0) return broken(req, res);
              res.set_content(body, "application/octet-stream");
            });
  ASSERT_TRUE(download_all({it}, {}));
  EXPECT_EQ(read_file(it.path), body);
  EXPECT_EQ(calls->load(), 2);
}

TEST_F(DownloadAll, LinkPlantedAtThePartFileIsNotWrittenThrough) {
  DownloadItem it = item("planted", "download");
  const fs::path victim = dir.path() / "victim";
  std::ofstream(victim) << "victim";
  fs::create_directories(it.path.parent_path());
  fs::create_symlink(victim, it.path.string() + ".part");
  ASSERT_TRUE(download_all({it}, {}));
  EXPECT_EQ(read_file(victim), "victim");
  EXPECT_EQ(read_file(it.path), "download");
  EXPECT_FALSE(fs::is_symlink(it.path));
}

TEST_F(DownloadAll, AFileStillArrivingKeepsItsBytesBesideOneNamedLikeItsPartialFile) {
  // "a.jar" sends half its body, then waits while "a.jar.part" is answered whole and put in
  // place: a partial file named "a.jar.part" would be replaced under the first download.
  const std::string slow(1 << 20, 's');
  const std::string quick = "the other entry";
  struct Start {
    std::mutex mutex;
    std::condition_variable cv;
    bool sent = false;
  };
  const auto wanted = std::map<std::string, std::string>{{"a.jar", slow}, {"a.jar.part", quick}};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    auto start = std::make_shared<Start>();
    server.on("GET", "/slow", [start, slow](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider(
          "application/octet-stream", [start, slow](std::size_t offset, httplib::DataSink& sink) {
            const std::size_t half = slow.size() / 2;
            if (offset == 0) {
              sink.write(slow.data(), half);
              {
                std::lock_guard lock(start->mutex);
                start->sent = true;
              }
              start->cv.notify_all();
              std::this_thread::sleep_for(300ms);  // the other file's time to land
              return true;
            }
            sink.write(slow.data() + half, slow.size() - half);
            sink.done();
            return true;
          });
    });
    server.on("GET", "/quick", [start, quick](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(start->mutex);
      start->cv.wait_for(lock, 10s, [&] { return start->sent; });
      res.set_content(quick, "application/octet-stream");
    });
    const fs::path out = dir.path() / ("round-" + std::to_string(round));
    DownloadItem a{server.url("/slow"),
                   out / "a.jar",
                   {},
                   DigestKind::Sha1,
                   digest_hex(DigestKind::Sha1, slow)};
    DownloadItem b{server.url("/quick"),
                   out / "a.jar.part",
                   {},
                   DigestKind::Sha1,
                   digest_hex(DigestKind::Sha1, quick)};
    const auto result = download_all({a, b}, {});
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(test::files_below(out) == wanted) << "each file with its own bytes, no leftover";
  }
}

TEST_F(DownloadAll, PartialFilesTakeNoListedName) {
  constexpr const char* k_stale = ".x.0123456789abcdef.part";  // the form of a partial file
  struct Case {
    const char* name;
    std::vector<std::string> listed;            // served with "new <name>"
    std::map<std::string, std::string> before;  // in the folder beforehand
    std::map<std::string, std::string> after;   // the whole folder afterwards
  };
  const Case cases[] = {
      {"a chain of names, all missing",
       {"x", "x.part", "x.part.part"},
       {},
       {{"x", "new x"}, {"x.part", "new x.part"}, {"x.part.part", "new x.part.part"}}},
      {"a present file named like the partial file of a missing one",
       {"x", "x.part"},
       {{"x.part", "kept"}},
       {{"x", "new x"}, {"x.part", "kept"}}},
      {"the same under another spelling",
       {"x", "./x.part"},
       {{"x.part", "kept"}},
       {{"x", "new x"}, {"x.part", "kept"}}},
      {"a listed file in the partial files' own form",
       {"x", k_stale},
       {{k_stale, "kept"}},
       {{"x", "new x"}, {k_stale, "kept"}}},
      {"a name near the longest a file may have",
       {std::string(250, 'n')},
       {},
       {{std::string(250, 'n'), "new " + std::string(250, 'n')}}},
      {"a partial file that an ended run left goes",
       {"x"},
       {{k_stale, "stale"}, {".y.0123456789abcdef.part", "another file's"}},
       {{"x", "new x"}, {".y.0123456789abcdef.part", "another file's"}}},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir.path() / ("case-" + std::to_string(round++));
    fs::create_directories(out);
    for (const auto& [name, content] : c.before) std::ofstream(out / name) << content;
    std::vector<DownloadItem> items;
    for (const auto& name : c.listed) {
      const std::string body = "new " + fs::path(name).filename().string();
      server.serve("/c/" + std::to_string(round) + "/" + name, body);
      items.push_back({server.url("/c/" + std::to_string(round) + "/" + name),
                       out / name,
                       {},
                       DigestKind::Sha1,
                       digest_hex(DigestKind::Sha1, body)});
    }
    const auto result = download_all(items, {});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(test::files_below(out), c.after);
  }
}

// Two calls (two launchers) fetch one list into one folder at once. The second one's clean-up of
// leftover partial files runs while every file of the first is half written and paused there,
// and removes none of them: both calls succeed, each file with its own bytes.
TEST_F(DownloadAll, TwoCallsIntoOneFolderAtOnceBothSucceed) {
  constexpr int k_files = 8;
  constexpr std::size_t k_size = 256 * 1024;
  struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    int answers = 0;  // the gate opens when both calls have asked for every file
  };
  auto gate = std::make_shared<Gate>();
  std::vector<DownloadItem> items;
  std::map<std::string, std::string> wanted;
  const fs::path out = dir.path() / "shared";
  for (int i = 0; i < k_files; ++i) {
    const std::string name = "f" + std::to_string(i);
    const std::string body(k_size, static_cast<char>('a' + i));
    wanted[name] = body;
    items.push_back({server.url("/two/" + name),
                     out / name,
                     {},
                     DigestKind::Sha1,
                     digest_hex(DigestKind::Sha1, body)});
    server.on("GET", "/two/" + name, [gate, body](const httplib::Request&, httplib::Response& res) {
      {
        std::lock_guard lock(gate->mutex);
        ++gate->answers;
      }
      gate->cv.notify_all();
      res.set_chunked_content_provider(
          "application/octet-stream", [gate, body](std::size_t offset, httplib::DataSink& sink) {
            const std::size_t half = body.size() / 2;
            if (offset == 0) {
              sink.write(body.data(), half);
              return true;
            }
            std::unique_lock lock(gate->mutex);
            gate->cv.wait_for(lock, 5s, [&] { return gate->answers >= 2 * k_files; });
            lock.unlock();
            sink.write(body.data() + half, body.size() - half);
            sink.done();
            return true;
          });
    });
  }
  std::expected<void, std::string> first;
  std::thread first_call([&] { first = download_all(items, {}); });
  // Half-way: every file of the first call asked for, its first half on its way (its partial
  // file may have no name to look for).
  const bool half_written = test::eventually([&] {
    std::lock_guard lock(gate->mutex);
    return gate->answers >= k_files;
  });
  const auto second = download_all(items, {});
  first_call.join();
  ASSERT_TRUE(half_written) << "the first call's files never arrived half-way";
  EXPECT_TRUE(first) << first.error();
  EXPECT_TRUE(second) << second.error();
  EXPECT_EQ(test::files_below(out), wanted) << "each file with its own bytes, no leftover";
}

// A listed file in the partial files' own form is never taken for a leftover, however the list
// spells its folder and the folder of the file fetched beside it: from the root, from the
// working folder, or through a linked folder.
TEST_F(DownloadAll, AListedFileStaysWhateverItsFoldersSpelling) {
  constexpr const char* k_part = ".a.jar.0123456789abcdef.part";
  enum class Spelling { absolute, relative, linked };
  struct Case {
    const char* name;
    Spelling fetched;  // the folder of "a.jar", to fetch
    Spelling present;  // the folder of k_part, present
  };
  const Case cases[] = {
      {"from the root, then from the working folder", Spelling::absolute, Spelling::relative},
      {"from the working folder, then from the root", Spelling::relative, Spelling::absolute},
      {"the folder, then a link to it", Spelling::absolute, Spelling::linked},
      {"a link, then the folder", Spelling::linked, Spelling::absolute},
  };
  server.serve("/s2/a.jar", "new a.jar");
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path base = dir.path() / ("case-" + std::to_string(round++));
    const fs::path s2 = base / "s2";
    fs::create_directories(s2);
    fs::create_directory_symlink(s2, base / "link");
    std::ofstream(s2 / k_part) << "kept";
    const auto spelt = [&](Spelling spelling) {
      switch (spelling) {
        case Spelling::absolute:
          return s2;
        case Spelling::relative:
          return fs::relative(s2, fs::current_path());
        case Spelling::linked:
          break;
      }
      return base / "link";
    };
    const std::vector<DownloadItem> items{
        {server.url("/s2/a.jar"),
         spelt(c.fetched) / "a.jar",
         {},
         DigestKind::Sha1,
         digest_hex(DigestKind::Sha1, "new a.jar")},
        {server.url("/s2/a.jar"), spelt(c.present) / k_part, {}, DigestKind::Sha1, {}},
    };
    ASSERT_NE(items[0].path.parent_path().native(), items[1].path.parent_path().native());
    const auto result = download_all(items, {});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(test::files_below(s2),
              (std::map<std::string, std::string>{{"a.jar", "new a.jar"}, {k_part, "kept"}}));
  }
}

TEST_F(DownloadAll, StatusFailureIsTheItemsTextAfterThreeAttempts) {
  DownloadItem it = item("gone", "x");
  server.serve("/f/gone", "no such file", "text/plain", 404);
  EXPECT_EQ(download_all({it}, {}), std::unexpected(it.url + ": HTTP 404: no such file"));
  EXPECT_EQ(server.request_count("/f/gone"), 3U);
}

// The address comes once in a failure's text, also when the client's own text names it.
TEST_F(DownloadAll, AFailureNamesTheAddressOnce) {
  struct Case {
    const char* name;
    std::string url;
    std::string cause;  // the text after "<address>: "
  };
  server.on("GET", "/f/broken", test::broken_off_answer(200));
  const std::string refused =
      "http://127.0.0.1:" + std::to_string(test::refused_port()) + "/f/refused";
  const Case cases[] = {
      {"a connection refused", refused, "Failed to connect to 127.0.0.1 port "},
      {"an answer that broke off", server.url("/f/broken"), "transfer closed with "},
      {"an error status", server.url("/f/missing"), "HTTP 404: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadItem it;
    it.url = c.url;
    it.path = dir.path() / "out" / "failing";
    const auto result = download_all({it}, {});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with(c.url + ": " + c.cause)) << result.error();
    EXPECT_EQ(result.error().find(c.url, 1), std::string::npos) << result.error();
  }
}

// A listed size bounds the body: an answer that never ends is cut off just past it, once, instead
// of filling the disk at every attempt; nothing of it is left.
TEST_F(DownloadAll, AnAnswerThatNeverEndsStopsAtTheListedSize) {
  auto sent = std::make_shared<std::atomic<std::size_t>>(0);
  server.on("GET", "/f/endless", test::endless_answer(sent));
  DownloadItem it;
  it.url = server.url("/f/endless");
  it.path = dir.path() / "out" / "endless";
  it.size = 1000;
  it.digest = digest_hex(DigestKind::Sha1, std::string(1000, '\0'));
  const auto result = download_all({it}, log.callback());
  EXPECT_EQ(result, std::unexpected(it.url + ": la respuesta pasa de los 1000 bytes esperados"));
  EXPECT_EQ(server.request_count("/f/endless"), 1U) << "no further attempt";
  EXPECT_LE(sent->load(), 1000 + test::k_socket_slack);
  EXPECT_TRUE(test::files_below(dir.path()).empty());
  EXPECT_TRUE(log.sorted().empty());
}

TEST_F(DownloadAll, OneFailureStopsNewItemsAndKeepsWrittenFiles) {
  // The items before the failing one answer at once; those after it are held until the failing
  // item has had its third answer (at most 10 s). So the failure is final while every thread
  // still holds an item, whatever the machine's speed, and no thread may take a new one after.
  constexpr int k_failing = 20;
  struct Gate {
    std::mutex mutex;
    std::condition_variable open_cv;
    int failing_answers = 0;
  };
  auto gate = std::make_shared<Gate>();
  std::vector<DownloadItem> items = held_items("s", 100, [gate](int index) {
    std::unique_lock lock(gate->mutex);
    if (index == k_failing) {
      if (++gate->failing_answers >= 3) gate->open_cv.notify_all();
    } else if (index > k_failing) {
      gate->open_cv.wait_for(lock, 10s, [&] { return gate->failing_answers >= 3; });
      lock.unlock();
      std::this_thread::sleep_for(100ms);  // the client's time to see its failure
    }
  });
  items[k_failing].digest = std::string(40, '0');
  auto result = download_all(items, log.callback());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), items[k_failing].url + ": hash mismatch for " + items[k_failing].url);
  EXPECT_LT(server.request_count(), 80U);
  std::size_t written = 0;
  for (const auto& it : items) written += fs::exists(it.path) ? 1 : 0;
  EXPECT_EQ(written, log.sorted().size());
  EXPECT_GT(written, 0U);
  EXPECT_EQ(read_file(items[0].path), "s0");
}

TEST_F(DownloadAll, SkipRule) {
  fs::create_directories(dir.path() / "out");
  const auto put = [&](const std::string& name, const std::string& body) {
    std::ofstream(dir.path() / "out" / name) << body;
  };
  DownloadItem no_size = item("no_size", "fresh");
  put("no_size", "stale contents");
  DownloadItem wrong_size = item("wrong_size", "fresh");
  wrong_size.size = 5;
  put("wrong_size", "stale contents");
  DownloadItem right_size = item("right_size", "fresh");
  right_size.size = 5;
  put("right_size", "STALE");
  DownloadItem dangling = item("dangling", "fresh");
  fs::create_symlink(dir.path() / "nowhere", dangling.path);
  DownloadItem missing = item("missing", "fresh");

  ASSERT_TRUE(download_all({no_size, wrong_size, right_size, dangling, missing}, log.callback()));
  EXPECT_EQ(read_file(no_size.path), "stale contents");
  EXPECT_EQ(read_file(wrong_size.path), "fresh");
  EXPECT_EQ(read_file(right_size.path), "STALE");
  EXPECT_EQ(read_file(dangling.path), "fresh");
  EXPECT_EQ(read_file(missing.path), "fresh");
  EXPECT_EQ(server.request_count("/f/no_size"), 0U);
  EXPECT_EQ(server.request_count("/f/right_size"), 0U);
  EXPECT_EQ(log.sorted(),
            (std::vector<std::pair<std::size_t, std::size_t>>{{1, 3}, {2, 3}, {3, 3}}));
}

TEST_F(DownloadAll, AllPresentMakesNoRequestAndNoProgressCall) {
  std::vector<DownloadItem> items{item("p1", "x"), item("p2", "y")};
  fs::create_directories(dir.path() / "out");
  for (const auto& it : items) std::ofstream(it.path) << "here";
  ASSERT_TRUE(download_all(items, log.callback()));
  EXPECT_EQ(server.request_count(), 0U);
  EXPECT_TRUE(log.sorted().empty());
  EXPECT_TRUE(download_all({}, log.callback()));
}

TEST_F(DownloadAll, WriteFailureIsTheItemsFailure) {
  DownloadItem it = item("d", "x");
  fs::create_directories(it.path / "sub");  // the destination is a folder: the rename fails
  it.size = 1;                              // a folder's size differs, so the item is fetched
  EXPECT_EQ(download_all({it}, {}), std::unexpected(it.path.string() + ": Is a directory"));
  EXPECT_EQ(server.request_count("/f/d"), 1U);
}

TEST_F(DownloadAll, NeverMoreThanSixteenAtOnce) {
  const auto items = meeting_items("c", 200, 16);
  ASSERT_TRUE(download_all(items, {}));
  EXPECT_EQ(server.peak_concurrency(), 16U);
}

TEST_F(DownloadAll, FewItemsStartFewThreads) {
  const auto items = meeting_items("t", 3, 3);
  ASSERT_TRUE(download_all(items, {}));
  EXPECT_EQ(server.peak_concurrency(), 3U);  // three threads, all at once
}

}  // namespace
}  // namespace vantori
