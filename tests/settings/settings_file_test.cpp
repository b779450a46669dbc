/*
 * Tests the settings record in three layers: settings_to_json and parse_settings on strings, then
 * load_settings and save_settings on launcher.json under a HOME that SettingsFileTest points at a
 * temporary folder. Reading is strict, and any rule broken refuses the whole record, which
 * load_settings turns into the defaults without touching the file. Saving writes the serialized
 * record with owner-only permissions. It leaves no side file on success or failure, and keeps a
 * file that did not read as launcher.json.bad at its first save. The default record,
 * k_default_file, is the reference text many cases compare against byte for byte.
 */
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "settings/settings_file.hpp"
#include "support/file_size_limit.hpp"
#include "support/fixtures.hpp"
#include "support/non_regular_file.hpp"

namespace vantori {
namespace {

// The exact bytes settings_to_json gives for a default Settings: two-space indent, keys in this
// order, no newline after the closing brace. Changing a default, a key's name or the field order
// means changing this text too.
constexpr std::string_view k_default_file =
    "{\n"
    "  \"account\": null,\n"
    "  \"ram_mb\": 4096,\n"
    "  \"optional\": {},\n"
    "  \"install_dir\": null,\n"
    "  \"dark\": true,\n"
    "  \"video\": true,\n"
    "  \"event_code\": null\n"
    "}";

// Points HOME at a temporary folder for one test and restores it afterwards.
class SettingsFileTest : public ::testing::Test {
 protected:
  // HOME is remembered only when set, so TearDown can tell "was unset" from "was empty";
  // settings_path and settings_folder are derived from HOME on each call.
  void SetUp() override {
    if (const char* h = std::getenv("HOME")) old_home_ = h;
    ::setenv("HOME", home_.path().c_str(), 1);
  }
  // An empty old_home_ means HOME was absent when the test began, so it is removed again rather
  // than set to an empty string.
  void TearDown() override {
    if (old_home_) {
      ::setenv("HOME", old_home_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  // The folder is created first because an ofstream does not create folders; binary mode keeps
  // every byte, such as \r, NUL or invalid UTF-8, exactly as the case gives it.
  void write_settings_text(std::string_view text) {
    std::filesystem::create_directories(settings_folder());
    std::ofstream(settings_path(), std::ios::binary) << text;
  }

  test::TempDir home_;
  std::optional<std::string> old_home_;
};

TEST_F(SettingsFileTest, DefaultFileIsTheNineLineText) {
  EXPECT_EQ(settings_to_json(Settings{}), k_default_file);
  save_settings(Settings{});
  EXPECT_EQ(test::read_file(settings_path()), k_default_file);
  struct stat st {};
  ASSERT_EQ(::stat(settings_path().c_str(), &st), 0);
  // Only the owner's read and write bits may be set, since the record can hold account tokens.
  EXPECT_EQ(st.st_mode & 0777, 0600);
  // A successful save leaves no launcher.json.part beside the file it wrote.
  EXPECT_FALSE(std::filesystem::exists(settings_path().string() + ".part"));
}

TEST_F(SettingsFileTest, MissingFileGivesDefaultsAndFirstSaveCreatesFolder) {
  // Nothing exists before the first save: loading a missing file creates no folder, and
  // save_settings creates it.
  EXPECT_FALSE(std::filesystem::exists(settings_folder()));
  Settings s = load_settings();
  EXPECT_FALSE(s.account);
  EXPECT_EQ(s.ram_mb, 4096U);
  s.ram_mb = 8192;
  save_settings(s);
  EXPECT_EQ(load_settings().ram_mb, 8192U);
}

TEST_F(SettingsFileTest, SettingsFolderFollowsHome) {
  EXPECT_EQ(settings_path(),
            home_.path() / "Library/Application Support/VantoriLauncher" / "launcher.json");
  ::setenv("HOME", "/home/p/", 1);
  EXPECT_EQ(settings_folder(), "/home/p/Library/Application Support/VantoriLauncher");
  ::unsetenv("HOME");
  // With HOME unset the paths become relative, so they resolve against the working directory.
  EXPECT_EQ(settings_path(), "Library/Application Support/VantoriLauncher/launcher.json");
  // Without a chosen folder the install folder is the settings folder; an empty chosen path stays
  // empty and is not replaced by that default.
  EXPECT_EQ(install_folder(std::nullopt), "Library/Application Support/VantoriLauncher");
  EXPECT_EQ(install_folder(std::filesystem::path("")), "");
  EXPECT_EQ(install_folder(std::filesystem::path("/x/Vantori")), "/x/Vantori");
}

TEST_F(SettingsFileTest, MicrosoftAccountRoundTrips) {
  Settings s;
  // The quote in the access token checks string escaping both ways, and expires_at is a plain
  // integer count.
  s.account = MicrosoftAccount{"Steve", "0123abcd", "tok\"en", "refresh", 1700000000};
  s.ram_mb = 6144;
  s.optional = {{"mods/a.pw.toml", true}};
  s.install_dir = "/Users/p/Juegos/Vantori";
  s.dark = false;
  s.video = false;
  s.event_code = "ÑANDÚ-2026";
  const std::string text = settings_to_json(s);
  // The nested account object is indented four spaces, with kind first and the quote written as
  // \".
  EXPECT_NE(
      text.find("  \"account\": {\n    \"kind\": \"Microsoft\",\n    \"name\": \"Steve\",\n"
                "    \"uuid\": \"0123abcd\",\n    \"access_token\": \"tok\\\"en\",\n"
                "    \"refresh_token\": \"refresh\",\n    \"expires_at\": 1700000000\n  },\n"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("\"ÑANDÚ-2026\""), std::string::npos);
  auto back = parse_settings(text);
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->account);
  // std::get throws unless the variant holds a MicrosoftAccount, so this also checks the account
  // kind survived the round trip.
  const auto& ms = std::get<MicrosoftAccount>(*back->account);
  EXPECT_EQ(ms.access_token, "tok\"en");
  EXPECT_EQ(ms.expires_at, 1700000000U);
  EXPECT_EQ(back->ram_mb, 6144U);
  EXPECT_EQ(back->optional, s.optional);
  EXPECT_EQ(back->install_dir, s.install_dir);
  EXPECT_FALSE(back->dark);
  EXPECT_FALSE(back->video);
  EXPECT_EQ(back->event_code, s.event_code);
}

// One reading rule: valid tells whether parse_settings returns a value for text.
struct Case {
  const char* name;
  const char* text;
  bool valid;
};

// Every reading rule: a refused file gives nothing (the caller takes the defaults).
const Case k_cases[] = {
    {"empty object", "{}", true},
    {"surrounding white space", " \t\r\n{}\n ", true},
    {"only ram", R"({"ram_mb": 8192})", true},
    {"unknown key skipped", R"({"theme": [1, {"x": 2}], "ram_mb": 1})", true},
    {"unknown key twice", R"({"x": 1, "x": 2})", true},
    {"known key twice", R"({"ram_mb": 1, "ram_mb": 1})", false},
    {"ram float", R"({"ram_mb": 4096.5})", false},
    {"ram integral float", R"({"ram_mb": 4096.0})", false},
    {"ram negative", R"({"ram_mb": -1})", false},
    {"ram minus zero", R"({"ram_mb": -0})", false},
    {"ram too large", R"({"ram_mb": 4294967296})", false},
    {"ram max", R"({"ram_mb": 4294967295})", true},
    {"ram as text", R"({"ram_mb": "4096"})", false},
    {"ram null", R"({"ram_mb": null})", false},
    {"dark null", R"({"dark": null})", false},
    {"video number", R"({"video": 1})", false},
    {"optional non-boolean", R"({"optional": {"a": 1}})", false},
    {"optional repeated keeps last", R"({"optional": {"a": true, "a": false}})", true},
    {"optional null", R"({"optional": null})", false},
    {"install_dir number", R"({"install_dir": 3})", false},
    {"install_dir empty", R"({"install_dir": ""})", true},
    {"event_code text", R"({"event_code": "ABC"})", true},
    {"event_code bool", R"({"event_code": true})", false},
    {"account kind last", R"({"account": {"name": "a", "kind": "Offline"}})", true},
    {"account kind lower case", R"({"account": {"kind": "offline", "name": "a"}})", false},
    {"account without kind", R"({"account": {"name": "a"}})", false},
    {"offline with extras", R"({"account": {"kind": "Offline", "name": "a", "uuid": 5}})", true},
    {"offline name twice", R"({"account": {"kind": "Offline", "name": "a", "name": "b"}})", false},
    {"kind twice", R"({"account": {"kind": "Offline", "kind": "Offline", "name": "a"}})", false},
    {"microsoft without expires",
     R"({"account": {"kind": "Microsoft", "name": "a", "uuid": "u", "access_token": "t",
         "refresh_token": "r"}})",
     false},
    {"microsoft negative expires",
     R"({"account": {"kind": "Microsoft", "name": "a", "uuid": "u", "access_token": "t",
         "refresh_token": "r", "expires_at": -5}})",
     false},
    {"microsoft full",
     R"({"account": {"kind": "Microsoft", "name": "a", "uuid": "u", "access_token": "t",
         "refresh_token": "r", "expires_at": 18446744073709551615}})",
     true},
    {"account string", R"({"account": "Offline"})", false},
    {"account array form", R"({"account": ["Offline", "a"]})", true},
    {"account array too long", R"({"account": ["Offline", "a", "b"]})", false},
    {"account array microsoft", R"({"account": ["Microsoft", "a", "u", "t", "r", 5]})", true},
    {"record array form", R"([null, 2048, {}, null, false])", true},
    {"record array all", R"([null, 2048, {}, "/x", false, true, "E"])", true},
    {"record array too long", R"([null, 2048, {}, null, false, true, null, 1])", false},
    {"record array wrong type", R"(["x"])", false},
    {"top level text", R"("x")", false},
    {"trailing value", R"({} {})", false},
    {"trailing comma", R"({"ram_mb": 1,})", false},
    {"byte order mark", "\xEF\xBB\xBF{}", false},
    {"invalid utf-8 in text", "{\"event_code\": \"\xC3\x28\"}", false},
    {"invalid utf-8 in unknown key", "{\"x\xFF\": 1}", false},
    {"empty file", "", false},
};

// Known keys may not repeat while unknown ones may. ram_mb must be an integer from 0 to 4294967295
// with no fraction, exponent or minus sign, and Offline accounts ignore extra keys. Accounts and
// the whole record also read from positional arrays, while a byte order mark, trailing commas and
// invalid UTF-8 anywhere are refused.
TEST(SettingsParse, ReadingRules) {
  for (const auto& c : k_cases) {
    EXPECT_EQ(parse_settings(c.text).has_value(), c.valid) << c.name;
  }
}

TEST(SettingsParse, OnlyWhiteSpaceMayFollowTheRecord) {
  using namespace std::string_literals;
  EXPECT_TRUE(parse_settings("{} \t\r\n"s));
  // The s suffix keeps the embedded NUL bytes; as plain char pointers these texts would end at the
  // first \0 and read as valid.
  for (const std::string& text : {"{}\0"s, "{}\0{\"ram_mb\": 1}"s, "{} \n\0x"s, "{}\f"s}) {
    EXPECT_FALSE(parse_settings(text)) << text;
  }
}

TEST(SettingsParse, NestingIsLimitedTo128Levels) {
  // nested(n) builds n levels counting the outer object; for n = 128 that is "{\"x\": " then 127
  // '[' and 127 ']' then "}".
  const auto nested = [](std::size_t levels) {
    // The record's own object is the first level.
    return "{\"x\": " + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
  };
  EXPECT_TRUE(parse_settings(nested(128)));
  EXPECT_FALSE(parse_settings(nested(129)));
  // Forty thousand levels are refused like 129 are, not parsed to their depth.
  EXPECT_FALSE(parse_settings(std::string(40000, '[') + std::string(40000, ']')));
}

TEST(SettingsParse, PositionalRecordFillsFieldsInOrder) {
  // The positional order is account, ram_mb, optional, install_dir, dark, video, event_code, the
  // same as the keys in k_default_file; the account itself is in its array form.
  auto s = parse_settings(R"([["Offline", "Alex"], 2048, {"m": false}, "/x", false])");
  ASSERT_TRUE(s);
  EXPECT_EQ(account_name(*s->account), "Alex");
  EXPECT_EQ(s->ram_mb, 2048U);
  EXPECT_EQ(s->optional.at("m"), false);
  EXPECT_EQ(s->install_dir, std::filesystem::path("/x"));
  EXPECT_FALSE(s->dark);
  EXPECT_TRUE(s->video);  // missing trailing values keep their defaults
  EXPECT_FALSE(s->event_code);
}

TEST(SettingsParse, RepeatedOptionalKeyKeepsTheLastValue) {
  // Inside optional a later repeat overrides an earlier one, unlike a repeated known top-level
  // key, which refuses the record.
  auto s = parse_settings(R"({"optional": {"a": true, "a": false}})");
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->optional.at("a"));
}

TEST_F(SettingsFileTest, BrokenFileGivesDefaultsAndStaysUntouched) {
  // The lower-case kind breaks the account, so the valid ram_mb of 8192 is dropped along with it.
  const std::string broken = R"({"account": {"kind": "offline", "name": "a"}, "ram_mb": 8192})";
  write_settings_text(broken);
  const Settings s = load_settings();
  EXPECT_FALSE(s.account);
  EXPECT_EQ(s.ram_mb, 4096U);  // one bad field discards everything
  // Loading never rewrites a file it refused.
  EXPECT_EQ(test::read_file(settings_path()), broken);
}

TEST_F(SettingsFileTest, UnreadableFileGivesDefaults) {
  // A folder in the file's place opens but cannot be read.
  std::filesystem::create_directories(settings_path());
  const Settings s = load_settings();
  EXPECT_FALSE(s.account);
  EXPECT_EQ(s.ram_mb, 4096U);
  EXPECT_TRUE(s.dark);
}

TEST_F(SettingsFileTest, APipeSocketOrDeviceInTheFilesPlaceGivesDefaultsAtOnce) {
  using test::NonRegularFile;
  // Each kind is created in launcher.json's place; a kind this system cannot make is skipped.
  for (const auto kind : NonRegularFile::kinds()) {
    SCOPED_TRACE(NonRegularFile::name(kind));
    std::filesystem::remove_all(settings_folder());
    NonRegularFile file(kind, settings_path());
    if (!file.made()) continue;
    Settings loaded;
    // A value no default has, so a load_settings that never assigned would show.
    loaded.ram_mb = 1;
    // If load_settings blocks past ten seconds, file.release() is run so the test can go on
    // instead of hanging.
    EXPECT_TRUE(test::returns_within(
        std::chrono::seconds(10), [&] { loaded = load_settings(); }, [&] { file.release(); }));
    EXPECT_EQ(settings_to_json(loaded), k_default_file);
    // The folder kind is only checked for loading; the other kinds also check the next save.
    if (kind == NonRegularFile::Kind::folder) continue;
    // The next save takes the place back with a file.
    Settings changed;
    changed.ram_mb = 8192;
    // The save puts a regular file where the pipe, socket or device was.
    save_settings(changed);
    EXPECT_EQ(load_settings().ram_mb, 8192U);
  }
}

// launcher.json is read up to its bound and counts as unreadable beyond it: the defaults, and
// the file left as it is, a 30 GiB sparse one too.
TEST_F(SettingsFileTest, AFileBeyondItsBoundGivesDefaultsAndStaysUntouched) {
  const std::string record = R"({"ram_mb": 8192})";
  // Padding with spaces keeps the record valid, since white space may follow it; size must be at
  // least record.size(), so padded(n) is exactly n bytes.
  const auto padded = [&](std::size_t size) {
    return record + std::string(size - record.size(), ' ');
  };
  struct Case {
    const char* name;
    std::optional<std::string> text;  // none = a sparse file of 30 GiB
    std::uintmax_t size;
    std::uint32_t ram_mb;
  };
  // At k_settings_file_limit bytes the record still reads and gives 8192; one byte more gives the
  // default 4096, as does a sparse file of 30 << 30 bytes.
  const Case cases[] = {
      {"at the bound", padded(k_settings_file_limit), k_settings_file_limit, 8192},
      {"one byte beyond", padded(k_settings_file_limit + 1), k_settings_file_limit + 1, 4096},
      {"30 GiB", std::nullopt, std::uintmax_t{30} << 30, 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.text) {
      write_settings_text(*c.text);
    } else {
      test::write_sparse_file(settings_path(), c.size);
    }
    const Settings s = load_settings();
    EXPECT_EQ(s.ram_mb, c.ram_mb);
    // The size is unchanged, so loading neither truncated nor rewrote the file.
    EXPECT_EQ(std::filesystem::file_size(settings_path()), c.size);
  }
}

// A launcher.json that did not read gives the defaults silently, but the first save keeps it
// as launcher.json.bad (replacing an older one) instead of writing over the player's sign-in,
// folder and memory choice; later saves leave that copy alone.
TEST_F(SettingsFileTest, AFileThatDidNotReadIsKeptAsBadAtTheFirstSave) {
  const std::string record =
      R"({"account": {"kind": "Microsoft", "name": "Steve", "uuid": "0123abcd",
          "access_token": "access", "refresh_token": "M.C507_refresh", "expires_at": 1700000000},
          "ram_mb": 12288, "install_dir": "/home/p/Juegos/Vantori", "event_code": "ÑANDÚ-2026"})";
  // Exactly k_settings_file_limit + 1 bytes: valid JSON that is refused only for its size.
  const std::string over_bound =
      record + std::string(k_settings_file_limit + 1 - record.size(), ' ');
  const std::string bad_path = settings_path().string() + ".bad";
  struct Case {
    const char* name;
    std::optional<std::string> text;     // none = no file
    std::optional<std::string> old_bad;  // a launcher.json.bad from an earlier run
    std::optional<std::string> kept;     // launcher.json.bad afterwards; none = no such file
  };
  // The last case gives no new copy, since a file that reads is simply written over, so the older
  // launcher.json.bad stays as it was.
  const Case cases[] = {
      {"one byte over the bound", over_bound, std::nullopt, over_bound},
      {"not valid JSON", record.substr(0, record.size() - 1), std::nullopt,
       record.substr(0, record.size() - 1)},
      {"an older copy is replaced", "{\"ram_mb\": -1}", "older", "{\"ram_mb\": -1}"},
      {"a missing file has nothing to keep", std::nullopt, std::nullopt, std::nullopt},
      {"a file that reads is written over", record, "older", "older"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(settings_folder());
    if (c.text) write_settings_text(*c.text);
    if (c.old_bad) std::ofstream(bad_path, std::ios::binary) << *c.old_bad;
    Settings s = load_settings();
    // Only the case whose file is the intact record reads it; every other case starts from the
    // defaults.
    EXPECT_EQ(s.ram_mb, c.text == record ? 12288U : 4096U);
    s.video = false;  // one click on the video toggle
    save_settings(s);
    // Whatever was there before, launcher.json afterwards holds exactly the serialized settings.
    EXPECT_EQ(test::read_file(settings_path()), settings_to_json(s));
    // Compared whole, but not printed: the file over the bound is a mebibyte long.
    if (c.kept) {
      EXPECT_TRUE(test::read_file(bad_path) == *c.kept) << "launcher.json.bad holds the old bytes";
    } else {
      EXPECT_FALSE(std::filesystem::exists(bad_path));
    }
    // This file was written by the first save and reads, so the second save must not touch
    // launcher.json.bad.
    s.dark = false;  // the next save finds the launcher's own file
    save_settings(s);
    EXPECT_EQ(test::read_file(settings_path()), settings_to_json(s));
    if (c.kept) EXPECT_TRUE(test::read_file(bad_path) == *c.kept) << "and still does";
  }
}

TEST_F(SettingsFileTest, UnknownKeyIsGoneAfterTheNextSave) {
  // The unknown theme key and the uuid inside the Offline account are both accepted when reading.
  write_settings_text(R"({"theme": "x", "ram_mb": 3000, "account": {"kind": "Offline",
                          "name": "a", "uuid": "zz"}})");
  // Only known fields are kept after loading, so the save writes neither of them back.
  save_settings(load_settings());
  const std::string text = test::read_file(settings_path());
  EXPECT_EQ(text.find("theme"), std::string::npos);
  EXPECT_EQ(text.find("uuid"), std::string::npos);
  EXPECT_NE(text.find("\"ram_mb\": 3000"), std::string::npos);
}

TEST_F(SettingsFileTest, FailedSaveKeepsTheOldFileAndLeavesNothingBesideIt) {
  // A good default file to check that a failed save leaves intact.
  save_settings(Settings{});
  Settings changed;
  changed.ram_mb = 1234;
  changed.account = OfflineAccount{"jugador"};
  {
    const test::FileSizeLimit full_disk(8);  // the write fails after its first bytes
    save_settings(changed);
  }
  // files_below maps each file name to its contents: the old default text is the only file, with
  // no .part or other leftover beside it.
  EXPECT_EQ(test::files_below(settings_folder()),
            (std::map<std::string, std::string>{{"launcher.json", std::string(k_default_file)}}));
}

TEST(SettingsWrite, NonUtf8InstallFolderIsStoredAsUnset) {
  Settings s;
  // The byte 0xFF cannot appear in UTF-8, so this folder cannot be written as JSON text.
  s.install_dir = std::filesystem::path("/tmp/\xFF");
  s.ram_mb = 5000;
  const auto back = parse_settings(settings_to_json(s));
  ASSERT_TRUE(back);
  // The folder comes back unset while the other fields survive, so the text the serializer wrote
  // still parses.
  EXPECT_FALSE(back->install_dir);
  EXPECT_EQ(back->ram_mb, 5000U);
}

}  // namespace
}  // namespace vantori
