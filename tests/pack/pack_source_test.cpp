// Pack sources and the addresses of pack paths.
#include "pack/pack_source.hpp"

#include <gtest/gtest.h>

#include "state/config.hpp"

namespace vantori {
namespace {

// Pairs an input path with the exact string that is expected from the function under test.
struct EncodeCase {
  const char* path;
  const char* encoded;
};

// Slashes stay as separators, even when doubled, leading or trailing, and the unreserved ASCII set
// A-Z a-z 0-9 - . _ ~ is kept. Every other byte, including '%' itself, becomes %XX with uppercase
// hex, one escape per UTF-8 byte. ".." is passed through without any normalising.
TEST(EncodePathSegments, EscapesEverythingButUnreservedBytesAndSeparators) {
  const EncodeCase cases[] = {
      {"mods/My Mod+1.jar", "mods/My%20Mod%2B1.jar"},
      {"a//b/", "a//b/"},
      {"", ""},
      {"/", "/"},
      {"/lead", "/lead"},
      {"x%20y", "x%2520y"},
      {"config/ñ.txt", "config/%C3%B1.txt"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a:b!c(d)e", "a%3Ab%21c%28d%29e"},
      {"q?x=1&y=2#frag", "q%3Fx%3D1%26y%3D2%23frag"},
      {"[]@$',;*", "%5B%5D%40%24%27%2C%3B%2A"},
      {"back\\slash", "back%5Cslash"},
      {"emoji/😀.png", "emoji/%F0%9F%98%80.png"},
      {"tab\there", "tab%09here"},
      {"resourcepacks/Mod Menu Helper.zip", "resourcepacks/Mod%20Menu%20Helper.zip"},
      {"..", ".."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_path_segments(c.path), c.encoded) << c.path;
  }
}

TEST(EncodePathSegments, EncodesInvalidUtf8BytesOneByOne) {
  // The explicit length 4 keeps the embedded NUL. Bytes that are not valid UTF-8 are still escaped
  // one at a time, with no rejection and no replacement.
  EXPECT_EQ(encode_path_segments(std::string("a\xff\x00z", 4)), "a%FF%00z");
}

// Exactly one slash is inserted between the base and the encoded path, so an empty path still
// gives "B/".
TEST(PackFileUrl, JoinsBaseAndEncodedPath) {
  const EncodeCase cases[] = {
      {"mods/My Mod+1.jar", "B/mods/My%20Mod%2B1.jar"},
      {"a//b/", "B/a//b/"},
      {"", "B/"},
      {"x%20y", "B/x%2520y"},
      {"config/ñ.txt", "B/config/%C3%B1.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(pack_file_url("B", c.path), c.encoded) << c.path;
}

// This test changes the global config, so it restores default_config() at the end so that later
// tests see the defaults.
TEST(DefaultPackBase, IsTheAssetServerFollowedByPack) {
  Config cfg = config();
  cfg.asset_server = "https://assets.example.net";
  set_config(cfg);
  const PackSource source = default_pack_base();
  ASSERT_TRUE(std::holds_alternative<PackSource::Url>(source.form));
  EXPECT_EQ(std::get<PackSource::Url>(source.form).base, "https://assets.example.net/pack");
  EXPECT_EQ(resolve_event_file(source, "pack.toml"), "https://assets.example.net/pack/pack.toml");
  set_config(default_config());
}

struct EventBaseCase {
  const char* url;
  const char* base;
};

// The base is the URL cut at its last slash. A trailing slash just drops that slash, a URL without
// any slash is kept whole, and a slash at position 0 leaves an empty base. The file map is ignored
// whenever a URL is set.
TEST(EventPackBase, CutsThePackAddressBeforeItsLastSlash) {
  const EventBaseCase cases[] = {
      {"https://e.example/ev/summer/pack.toml", "https://e.example/ev/summer"},
      {"https://e.example/ev/summer/", "https://e.example/ev/summer"},
      {"pack.toml", "pack.toml"},
      {"", ""},
      {"/pack.toml", ""},
  };
  for (const auto& c : cases) {
    Event event;
    event.pack.url = c.url;
    event.pack.files = {{"pack.toml", "https://ignored.example/pack.toml"}};
    const PackSource source = event_pack_base(event);
    ASSERT_TRUE(std::holds_alternative<PackSource::Url>(source.form)) << c.url;
    EXPECT_EQ(std::get<PackSource::Url>(source.form).base, c.base) << c.url;
  }
}

// With no URL, the source holds the file map. Lookups are exact and case-sensitive, and the stored
// address comes back verbatim, spaces included. A path that is absent gives std::unexpected with a
// message that begins with that path.
TEST(EventPackBase, WithoutUrlUsesTheFileMapUnchanged) {
  Event event;
  event.pack.files = {{"pack.toml", "https://cdn.example/p?sig=a b"},
                      {"mods/A.jar", "https://cdn.example/A.jar"}};
  const PackSource source = event_pack_base(event);
  ASSERT_TRUE(std::holds_alternative<PackSource::Files>(source.form));
  EXPECT_EQ(resolve_event_file(source, "pack.toml"), "https://cdn.example/p?sig=a b");
  EXPECT_EQ(resolve_event_file(source, "mods/A.jar"), "https://cdn.example/A.jar");
  EXPECT_EQ(resolve_event_file(source, "Mods/A.jar"),
            std::unexpected(std::string("Mods/A.jar falta en el pack del evento")));
  EXPECT_EQ(resolve_event_file(source, "mods/a.jar"),
            std::unexpected(std::string("mods/a.jar falta en el pack del evento")));
}

TEST(EventPackBase, EmptyFileMapFailsEveryLookup) {
  // A default Event has no URL and an empty map, so it takes the file-map form and every lookup
  // fails.
  const PackSource source = event_pack_base(Event{});
  ASSERT_TRUE(std::holds_alternative<PackSource::Files>(source.form));
  EXPECT_EQ(resolve_event_file(source, "pack.toml"),
            std::unexpected(std::string("pack.toml falta en el pack del evento")));
}

// A URL source encodes the path but does not check it: ".." passes through unchanged, and an empty
// path still gets the joining slash.
TEST(ResolveEventFile, UrlSourceGivesAnAddressForAnyPath) {
  const PackSource source{PackSource::Url{"http://h/p"}};
  EXPECT_EQ(resolve_event_file(source, "../x y"), "http://h/p/../x%20y");
  EXPECT_EQ(resolve_event_file(source, ""), "http://h/p/");
}

}  // namespace
}  // namespace vantori
