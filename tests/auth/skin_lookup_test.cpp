/*
 * Tests the background skin fetch end to end against local fakes. A FakeProfiles server answers
 * the name lookup, the session profile and the picture, and fetch_skin_thread runs synchronously
 * on the test thread. The result is then read back from the SharedState under its lock and from
 * the headless GUI's recorded uploads. Offline accounts are resolved by name first, while
 * Microsoft accounts go straight to their uuid. Failures before the skin address give the default
 * skin, failures at the picture leave the stored skin as it was, and plain http addresses are
 * fetched over TLS.
 */
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "auth/skin_lookup.hpp"
#include "support/auth_fakes.hpp"
#include "support/eventually.hpp"
#include "support/headless_gui.hpp"
#include "support/png_picture.hpp"

namespace vantori {
namespace {

// Thirty-two hex digits, used both as the Microsoft account's uuid and as the session profile id
// the fake serves, so a fetch for it finds the profile without any name lookup.
constexpr const char* k_uuid = "0123456789abcdef0123456789abcdef";

// The player-name lookup, the session service and the texture host on one local server.
class FakeProfiles {
 public:
  // Points the global configuration at this server for the object's lifetime and restores the
  // default on destruction, so a test that changes the configuration must do so after constructing
  // this, and each loop iteration that builds a new one starts over from the fake's settings.
  FakeProfiles() { set_config(test::auth_config(server)); }
  ~FakeProfiles() { set_config(default_config()); }

  void name_lookup(const std::string& name, int status, const std::string& body) {
    // The status is explicit so that unknown names can be answered with 404 and a JSON error body.
    server.serve("/users/profiles/minecraft/" + name, body, "application/json", status);
  }
  void profile(const std::string& id, const std::string& body) {
    server.serve("/session/minecraft/profile/" + id, body, "application/json");
  }
  // A profile whose textures property holds `document`, base64-encoded.
  void profile_with_document(const std::string& id, const std::string& document) {
    profile_with_value(id, test::encode_base64(document));
  }
  void profile_with_value(const std::string& id, const std::string& value) {
    // The value is spliced into the JSON text unescaped, so a caller can put a JSON escape such as
    // backslash-n into it and the parsed property will hold the decoded character.
    profile(id, R"({"id":")" + id + R"(","name":"x","properties":[{"name":"textures","value":")" +
                    value + R"("}]})");
  }
  // A textures document naming `path` on this server as the skin.
  std::string document(const std::string& path, const std::string& metadata = "") {
    // The address comes from test::upper_scheme_url for path on this server; metadata, when given,
    // is inserted as raw JSON so tests can pass non-object models or non-string model values.
    std::string skin = R"("url":")" + test::upper_scheme_url(server, path) + "\"";
    if (!metadata.empty()) skin += R"(,"metadata":)" + metadata;
    return R"({"timestamp":1,"profileId":"p","textures":{"SKIN":{)" + skin + "}}}";
  }
  void picture(const std::string& path, int width, int height) {
    // Serves a generated PNG of the given size, which lets tests tell which picture was fetched
    // from the stored width and height.
    server.serve(path, test::png_picture(width, height), "image/png");
  }

  test::TestServer server;
};

// Copy of the stored skin taken under the state's lock; texture_name, width and height stay empty
// and zero when a skin is stored without a texture.
struct Fetched {
  std::optional<std::string> name;  // none = no skin stored
  bool slim = false;
  std::string texture_name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Reads the shared skin inside with_lock so the copy is consistent with whatever the fetch wrote,
// and returns an empty Fetched when no skin is stored.
Fetched stored_skin(const SharedHandle& state) {
  return state->with_lock([](SharedFields& s) {
    Fetched f;
    if (!s.skin) return f;
    f.name = s.skin->name;
    f.slim = s.skin->slim;
    if (s.skin->texture) {
      f.texture_name = s.skin->texture->name();
      f.width = s.skin->texture->width();
      f.height = s.skin->texture->height();
    }
    return f;
  });
}

// Runs the fetch on the calling thread with a throwaway headless GUI, then reads the result back;
// a fresh SharedState is used unless the caller passes one to seed or inspect.
Fetched fetch(const Account& account, SharedHandle state = std::make_shared<SharedState>()) {
  fetch_skin_thread(account, std::make_shared<test::HeadlessGui>(), state);
  return stored_skin(state);
}

// Only the name, the uuid and a fixed game token are set; the skin lookup for this account type
// uses the uuid.
MicrosoftAccount microsoft(const std::string& name, const std::string& uuid) {
  MicrosoftAccount a;
  a.name = name;
  a.uuid = uuid;
  a.access_token = "mc-token";
  return a;
}

// One skin stored for `name` and uploaded once, `width` by `height`, with nearest filtering.
void expect_uploaded(const test::HeadlessGui& gui, const SharedHandle& state,
                     const std::string& name, bool slim, std::uint32_t width,
                     std::uint32_t height) {
  const Fetched skin = stored_skin(state);
  EXPECT_EQ(skin.name, name);
  EXPECT_EQ(skin.slim, slim);
  EXPECT_EQ(skin.texture_name, "skin-" + name);
  EXPECT_EQ(skin.width, width);
  EXPECT_EQ(skin.height, height);
  // The GUI records each texture upload: exactly one is expected, with nearest filtering, followed
  // by at least one repaint request.
  const auto textures = gui.textures();
  ASSERT_EQ(textures.size(), 1U);
  EXPECT_EQ(textures[0].filter, TextureFilter::Nearest);
  EXPECT_GE(gui.repaints.load(), 1);
}

TEST(SkinLookup, MicrosoftAccountUsesItsUuid) {
  FakeProfiles fake;
  fake.profile_with_document(k_uuid, fake.document("/skins/steve.png"));
  fake.picture("/skins/steve.png", 64, 64);
  auto gui = std::make_shared<test::HeadlessGui>();
  auto state = std::make_shared<SharedState>();

  fetch_skin_thread(microsoft("Steve", k_uuid), gui, state);

  expect_uploaded(*gui, state, "Steve", false, 64, 64);
  // No request reached the name lookup, so the Microsoft account went straight to its uuid.
  EXPECT_EQ(fake.server.request_count("/users/profiles/minecraft/Steve"), 0U);
}

TEST(SkinLookup, OfflineNameIsLookedUpAndLegacySkinsUpload) {
  FakeProfiles fake;
  fake.name_lookup("Alex_2", 200, R"({"id":"alexid","name":"Alex_2"})");
  fake.profile_with_document("alexid", fake.document("/skins/alex.png", R"({"model":"slim"})"));
  // The 64 by 32 picture must be stored at its own size, and the slim model from the metadata must
  // be kept.
  fake.picture("/skins/alex.png", 64, 32);
  auto gui = std::make_shared<test::HeadlessGui>();
  auto state = std::make_shared<SharedState>();

  fetch_skin_thread(OfflineAccount{"Alex_2"}, gui, state);

  expect_uploaded(*gui, state, "Alex_2", true, 64, 32);
}

// One scripted failure: script installs the fake answers, and slim is the model flag expected to
// survive alongside the default picture.
struct DefaultCase {
  const char* name;
  std::function<void(FakeProfiles&)> script;
  bool slim;
};

// Every failure before the skin's address falls back to the default skin.
TEST(SkinLookup, FailuresBeforeTheAddressGiveTheDefaultSkin) {
  // Served as a 64 by 32 picture in every case, so any case that followed the document's address
  // would store a height of 32 and leave a non-zero request count.
  const std::string slim_doc_url = "/skins/slim.png";
  const DefaultCase cases[] = {
      {"unknown offline name",
       [](FakeProfiles& f) {
         f.name_lookup("Nobody", 404, R"({"errorMessage":"Couldn't find any profile"})");
       },
       false},
      {"lookup id not text", [](FakeProfiles& f) { f.name_lookup("Nobody", 200, R"({"id":5})"); },
       false},
      {"no session profile", [](FakeProfiles& f) { f.name_lookup("Nobody", 200, R"({"id":"n"})"); },
       false},
      {"empty properties",
       [](FakeProfiles& f) {
         f.name_lookup("Nobody", 200, R"({"id":"n"})");
         f.profile("n", R"({"id":"n","properties":[]})");
       },
       false},
      {"property without value",
       [](FakeProfiles& f) {
         f.name_lookup("Nobody", 200, R"({"id":"n"})");
         // Neither the textures entry that lacks a value nor the value that has no name is taken.
         f.profile("n", R"({"id":"n","properties":[{"name":"textures"},{"value":"e30="}]})");
       },
       false},
      {"final = removed",
       [&](FakeProfiles& f) {
         f.name_lookup("Nobody", 200, R"({"id":"n"})");
         // Trailing white space is allowed after the document: pad it to need one "=".
         std::string doc = f.document(slim_doc_url, R"({"model":"slim"})");
         while (doc.size() % 3 != 2) doc += ' ';
         // Base64 of a length with remainder 2 mod 3 ends in exactly one =. For example, 101 bytes
         // encode to 33 full groups plus one padded group, 136 characters ending in =, which
         // pop_back then drops.
         std::string v = test::encode_base64(doc);
         v.pop_back();
         f.profile_with_value("n", v);
       },
       false},
      {"line breaks",
       [&](FakeProfiles& f) {
         f.name_lookup("Nobody", 200, R"({"id":"n"})");
         std::string v = test::encode_base64(f.document(slim_doc_url, R"({"model":"slim"})"));
         // The C++ text backslash-n is two characters in the JSON, which the JSON parser turns
         // into a real line break at position 76 of the property value.
         f.profile_with_value("n", v.substr(0, 76) + "\\n" + v.substr(76));
       },
       false},
      {"non-zero trailing bits",
       [&](FakeProfiles& f) {
         f.name_lookup("Nobody", 200, R"({"id":"n"})");
         // One byte "{" is "ew=="; "ex==" carries stray bits.
         f.profile_with_value("n", "ex==");
       },
       false},
      {"not json",
       [&](FakeProfiles& f) {
         f.name_lookup("Nobody", 200, R"({"id":"n"})");
         f.profile_with_document("n", "{\"textures\":");
       },
       false},
      {"slim without url",
       [](FakeProfiles& f) {
         f.name_lookup("Nobody", 200, R"({"id":"n"})");
         // The slim flag is read even though the entry has no url, so this is the one case that
         // expects a slim default skin.
         f.profile_with_document("n", R"({"textures":{"SKIN":{"metadata":{"model":"slim"}}}})");
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProfiles fake;
    // Each iteration builds a new fake, so answers and request counts from earlier cases cannot
    // leak in; /texture/default is where the default picture is fetched from here.
    fake.picture("/texture/default", 64, 64);
    fake.picture(slim_doc_url, 64, 32);
    c.script(fake);
    const Fetched skin = fetch(OfflineAccount{"Nobody"});
    EXPECT_EQ(skin.name, "Nobody");
    EXPECT_EQ(skin.slim, c.slim);
    EXPECT_EQ(skin.width, 64U);
    EXPECT_EQ(skin.height, 64U);  // the default, never the 64x32 of the document
    // The default picture is fetched exactly once for each failed lookup.
    EXPECT_EQ(fake.server.request_count("/texture/default"), 1U);
    EXPECT_EQ(fake.server.request_count(slim_doc_url), 0U);
  }
}

TEST(SkinLookup, OnlyExactSlimIsSlim) {
  FakeProfiles fake;
  fake.picture("/skins/a.png", 64, 64);
  // The same fake is reused and its profile answer registered again on each pass, while each fetch
  // gets a fresh state, so nothing from the previous model carries over.
  for (const char* model : {R"({"model":"SLIM"})", R"({"model":"slim "})", R"({"model":1})"}) {
    SCOPED_TRACE(model);
    fake.profile_with_document(k_uuid, fake.document("/skins/a.png", model));
    const Fetched skin = fetch(microsoft("Steve", k_uuid));
    EXPECT_EQ(skin.name, "Steve");
    EXPECT_FALSE(skin.slim);
  }
}

TEST(SkinLookup, PictureFailureKeepsThePreviousSkin) {
  FakeProfiles fake;
  fake.profile_with_document(k_uuid, fake.document("/skins/missing.png"));
  // Served with an image content type but bytes that are not a PNG, so the download succeeds and
  // decoding fails; missing.png is never served at all.
  fake.server.serve("/skins/broken.png", "not a picture", "image/png");
  for (const char* path : {"/skins/missing.png", "/skins/broken.png"}) {
    SCOPED_TRACE(path);
    fake.profile_with_document(k_uuid, fake.document(path));
    auto state = std::make_shared<SharedState>();
    // Seeds a previous slim skin with no texture; both failures must leave it, its slim flag, the
    // empty upload list and the zero repaint count as they were.
    state->with_lock([](SharedFields& s) { s.skin = SkinTexture{nullptr, "Old", true}; });
    auto gui = std::make_shared<test::HeadlessGui>();
    fetch_skin_thread(microsoft("Steve", k_uuid), gui, state);
    const Fetched skin = stored_skin(state);
    EXPECT_EQ(skin.name, "Old");
    EXPECT_TRUE(skin.slim);
    EXPECT_TRUE(gui->textures().empty());
    EXPECT_EQ(gui->repaints.load(), 0);
  }
}

// A skin picture that never ends stops at the picture bound, like any failed picture.
TEST(SkinLookup, EndlessPictureStopsAtThePictureBound) {
  FakeProfiles fake;
  Config c = config();
  // Set only after FakeProfiles exists, because constructing it replaces the configuration and
  // would drop this one-mebibyte cap.
  c.picture_limit = 1024 * 1024;
  set_config(c);
  auto sent = std::make_shared<std::atomic<std::size_t>>(0);
  // endless_answer keeps sending bytes and counts them in sent, so the test can check how much was
  // pushed before the client gave up.
  fake.server.on("GET", "/skins/endless.png", test::endless_answer(sent));
  fake.profile_with_document(k_uuid, fake.document("/skins/endless.png"));
  auto state = std::make_shared<SharedState>();
  state->with_lock([](SharedFields& s) { s.skin = SkinTexture{nullptr, "Old", true}; });
  auto gui = std::make_shared<test::HeadlessGui>();
  fetch_skin_thread(microsoft("Steve", k_uuid), gui, state);
  EXPECT_EQ(stored_skin(state).name, "Old");
  EXPECT_TRUE(gui->textures().empty());
  EXPECT_EQ(fake.server.request_count("/skins/endless.png"), 1U);
  // The slack allows for bytes already accepted into socket buffers past the cap; the single
  // request above shows there was no retry.
  EXPECT_LT(sent->load(), c.picture_limit + test::k_socket_slack);
}

TEST(SkinLookup, HttpBecomesHttpsEverywhere) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://host/texture/abc", "https://host/texture/abc"},
      {"https://host/texture/abc", "https://host/texture/abc"},
      {"http://a/?next=http://b", "https://a/?next=https://b"},
      {"HTTP://host/x", "HTTP://host/x"},
      {"", ""},
      {"http:/", "http:/"},
  };
  for (const auto& [from, to] : cases) EXPECT_EQ(with_https(from), to) << from;
}

// A listener that notes the first byte of every connection and closes it.
class FirstByteProbe {
 public:
  FirstByteProbe() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // A zeroed address means port 0, so bind takes any free loopback port and getsockname then
    // reads back which one was given.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("probe: cannot listen");
    port_ = ntohs(addr.sin_port);
    // The accept loop ends when accept fails. Each connection contributes at most its first byte,
    // and recording happens under mutex_ because the test reads the list from another thread.
    thread_ = std::thread([this] {
      for (;;) {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        unsigned char first = 0;
        if (::recv(client, &first, 1, 0) == 1) {
          std::lock_guard lock(mutex_);
          first_bytes_.push_back(first);
        }
        ::close(client);
      }
    });
  }
  ~FirstByteProbe() {
    ::shutdown(fd_, SHUT_RDWR);  // wakes the accept
    // Joined before the descriptor is closed, so the thread never calls accept on a closed
    // descriptor.
    thread_.join();
    ::close(fd_);
  }
  [[nodiscard]] int port() const { return port_; }
  // Returns a copy taken under the lock, so callers can iterate while connections keep arriving.
  [[nodiscard]] std::vector<unsigned char> first_bytes() {
    std::lock_guard lock(mutex_);
    return first_bytes_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<unsigned char> first_bytes_;
};

TEST(SkinLookup, PlainHttpSkinAddressIsFetchedOverTls) {
  FakeProfiles fake;
  FirstByteProbe probe;
  const std::string address = "http://127.0.0.1:" + std::to_string(probe.port()) + "/texture/abc";
  // A bare textures document holding only the url, pointing at the probe over plain http.
  fake.profile_with_document(k_uuid, R"({"textures":{"SKIN":{"url":")" + address + "\"}}}");
  auto state = std::make_shared<SharedState>();
  const Fetched skin = fetch(microsoft("Steve", k_uuid), state);
  EXPECT_EQ(skin.name, std::nullopt);  // no TLS server there: nothing stored
  const auto bytes = probe.first_bytes();
  // At least one connection must have been made, and every one, retries included, is checked.
  ASSERT_FALSE(bytes.empty());
  for (unsigned char b : bytes) EXPECT_EQ(b, 0x16) << "not a TLS handshake";  // never "G"ET
}

TEST(SkinLookup, DetachedStartReleasesItsHandles) {
  FakeProfiles fake;
  fake.profile_with_document(k_uuid, fake.document("/skins/steve.png"));
  fake.picture("/skins/steve.png", 64, 64);
  auto state = std::make_shared<SharedState>();
  auto gui = std::make_shared<test::HeadlessGui>();
  // Returns at once, while the fetch runs elsewhere holding its own references to state and gui.
  start_fetch_skin(microsoft("Steve", k_uuid), gui, state);
  (void)test::eventually([&] { return state.use_count() <= 1 && gui.use_count() <= 1; },
                         std::chrono::seconds(30), std::chrono::milliseconds(10));
  // eventually polls every 10 ms for up to 30 s until the test holds the only references. Its
  // result is ignored and the exact count is asserted here, so a handle kept by the finished fetch
  // fails the test.
  EXPECT_EQ(state.use_count(), 1);
  EXPECT_EQ(stored_skin(state).name, "Steve");
}

}  // namespace
}  // namespace vantori
