// The strict reader of the event server's answer and the id rule.
#include "events/event_answer.hpp"

#include <gtest/gtest.h>

namespace vantori {
namespace {

// A smallest valid "pack" member. Tests that only care about other fields append it, because an
// answer without "pack" is refused with "missing field `pack`".
constexpr const char* k_pack = R"("pack":{"url":"https://e.example/p/pack.toml"})";

// Always writes a comma after the name, so fields must be non-empty. For example, answer(k_pack)
// gives {"id":"summer_25","name":"Verano","pack":{"url":...}}, and the caller supplies "pack"
// itself.
std::string answer(const std::string& fields) {
  return "{\"id\":\"summer_25\",\"name\":\"Verano\"," + fields + "}";
}

// Every field is filled, so a wrong mapping of any member shows. The name carries a non-ASCII
// letter that must come back as the same UTF-8 bytes, and files is nested one level inside pack.
TEST(EventAnswer, ReadsAFullAnswer) {
  const auto event = parse_event_answer(
      R"({"id":"summer_25","name":"Verano ñ","image":"https://e.example/i.png",)"
      R"("url":"https://e.example/","ram_mb":4096,"server":"play.example:25565",)"
      R"("pack":{"url":"https://e.example/p/pack.toml","files":{"a":"b"}}})");
  ASSERT_TRUE(event) << event.error();
  EXPECT_EQ(event->id, "summer_25");
  EXPECT_EQ(event->name, "Verano ñ");
  EXPECT_EQ(event->image, "https://e.example/i.png");
  EXPECT_EQ(event->url, "https://e.example/");
  EXPECT_EQ(event->ram_mb, 4096u);
  EXPECT_EQ(event->server, "play.example:25565");
  EXPECT_EQ(event->pack.url, "https://e.example/p/pack.toml");
  EXPECT_EQ(event->pack.files.at("a"), "b");
}

// Both bodies run through the same checks. Leaving the optional members out and giving them as
// JSON null must each leave the optional empty rather than fail.
TEST(EventAnswer, AbsentAndNullOptionalFieldsAreTheSame) {
  for (const std::string& body :
       {answer(k_pack),
        answer(std::string(R"("image":null,"url":null,"ram_mb":null,"server":null,)") + k_pack)}) {
    const auto event = parse_event_answer(body);
    ASSERT_TRUE(event) << body << ": " << event.error();
    EXPECT_FALSE(event->image);
    EXPECT_FALSE(event->url);
    EXPECT_FALSE(event->ram_mb);
    EXPECT_FALSE(event->server);
  }
}

// "pack" is required but may be an empty object: its url stays unset and files stays an empty map.
TEST(EventAnswer, EmptyPackObjectHasNoUrlAndNoFiles) {
  const auto event = parse_event_answer(answer(R"("pack":{})"));
  ASSERT_TRUE(event) << event.error();
  EXPECT_FALSE(event->pack.url);
  EXPECT_TRUE(event->pack.files.empty());
}

// Duplicate struct fields are refused further down, but a key repeated inside the files map is
// accepted. The map keeps one entry per path with the value read last, so three pairs yield two
// entries.
TEST(EventAnswer, RepeatedPathInsideFilesKeepsTheLaterAddress) {
  const auto event =
      parse_event_answer(answer(R"("pack":{"files":{"a.jar":"first","b":"x","a.jar":"second"}})"));
  ASSERT_TRUE(event) << event.error();
  EXPECT_EQ(event->pack.files.size(), 2u);
  EXPECT_EQ(event->pack.files.at("a.jar"), "second");
}

// An unknown member is skipped together with its whole value, however nested. Even a key repeated
// inside a skipped value ("deep" twice) passes, and unknown keys inside pack are skipped the same
// way.
TEST(EventAnswer, UnknownKeysAreSkippedWhateverTheirValue) {
  const auto event = parse_event_answer(answer(
      std::string(R"("color":"#fff","extra":{"deep":[1,2,{"x":null}],"deep":true},"n":-1.5e3,)") +
      R"("pack":{"url":null,"other":[],"files":{}})"));
  ASSERT_TRUE(event) << event.error();
  EXPECT_FALSE(event->pack.url);
}

// An event may also be a JSON array of exactly seven values. The cases show position 0 as id, 3 as
// url, 4 as ram_mb and 6 as pack, where pack is itself an array of url then files. An object event
// may hold such an array pack.
TEST(EventAnswer, PositionalForms) {
  const auto full = parse_event_answer(
      R"(["ev","Evento",null,"https://u",512,null,["https://p/pack.toml",{"k":"v"}]])");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->id, "ev");
  EXPECT_EQ(full->url, "https://u");
  EXPECT_EQ(full->ram_mb, 512u);
  EXPECT_EQ(full->pack.url, "https://p/pack.toml");
  EXPECT_EQ(full->pack.files.at("k"), "v");

  // An array pack may stop after its url, leaving files empty. An empty array pack is refused (see
  // "invalid length 0, expected struct PackRef" below).
  const auto short_pack = parse_event_answer(R"(["ev","Evento",null,null,null,null,[null]])");
  ASSERT_TRUE(short_pack) << short_pack.error();
  EXPECT_FALSE(short_pack->pack.url);
  EXPECT_TRUE(short_pack->pack.files.empty());

  const auto mixed = parse_event_answer(R"({"id":"a","name":"b","pack":["u"]})");
  ASSERT_TRUE(mixed) << mixed.error();
  EXPECT_EQ(mixed->pack.url, "u");
}

// Only a plain JSON integer from 0 to 4294967295 is kept. 4294967296 is one past the largest
// 32-bit value. A fraction (even .0), an exponent, a string, a boolean, an array, a minus sign
// (even "-0"), a leading zero or a plus sign is refused.
TEST(EventAnswer, ReadsRamAsAnUnsigned32BitWholeNumber) {
  struct Case {
    const char* value;
    bool ok;
    std::uint32_t ram;
  };
  const Case cases[] = {
      {"0", true, 0},           {"4096", true, 4096}, {"4294967295", true, 4294967295u},
      {"4294967296", false, 0}, {"-1", false, 0},     {"4096.5", false, 0},
      {"4096.0", false, 0},     {"4e3", false, 0},    {"\"4096\"", false, 0},
      {"true", false, 0},       {"[4096]", false, 0}, {"18446744073709551616", false, 0},
      {"-0", false, 0},         {"04096", false, 0},  {"+1", false, 0},
  };
  for (const auto& c : cases) {
    const auto event =
        parse_event_answer(answer(std::string("\"ram_mb\":") + c.value + "," + k_pack));
    // The error is printed only on failure, because calling error() on an expected that holds a
    // value is not allowed.
    EXPECT_EQ(event.has_value(), c.ok) << c.value << ": " << (event ? "" : event.error());
    if (event && c.ok) {
      EXPECT_EQ(event->ram_mb, c.ram);
    }
  }
}

// Holds a body together with a piece of the expected error text. Matching a piece lets cases leave
// out the place suffix where it does not matter.
struct BadCase {
  std::string body;
  std::string message;  // the reader's message, or a part of it
};

TEST(EventAnswer, RefusesBrokenAnswersWithTheirPlace) {
  const BadCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   \n", "EOF while parsing a value at line 2 column 0"},
      {"null", "invalid type: null, expected struct Event at line 1 column 1"},
      {"5", "invalid type: integer `5`, expected struct Event"},
      {"\"x\"", "invalid type: string \"x\", expected struct Event"},
      {"{}", "missing field `id` at line 1 column 2"},
      {R"({"id":"a","pack":{}})", "missing field `name`"},
      {R"({"id":"a","name":"b"})", "missing field `pack`"},
      {R"({"name":"b","pack":{}})", "missing field `id`"},
      {R"({"id":"a","name":"b","name":"c","pack":{}})", "duplicate field `name`"},
      {R"({"id":"a","name":"b","pack":{"url":"x","url":"y"}})", "duplicate field `url`"},
      {R"({"id":"a","name":"b","color":1,"color":2,"pack":{}})", "duplicate field `color`"},
      {R"({"id":null,"name":"b","pack":{}})", "invalid type: null, expected a string"},
      {R"({"id":"a","name":"b","pack":null})", "invalid type: null, expected struct PackRef"},
      {R"({"id":"a","name":"b","pack":{"files":null}})", "invalid type: null, expected a map"},
      {R"({"id":"a","name":"b","pack":{"files":[]}})", "invalid type: sequence, expected a map"},
      {R"({"id":"a","name":"b","pack":{"files":{"a":1}}})",
       "invalid type: integer `1`, expected a string"},
      {R"({"id":"a","name":"b","pack":"u"})",
       "invalid type: string \"u\", expected struct PackRef"},
      {R"({"id":"a","name":"b","image":5,"pack":{}})", "invalid type: integer `5`"},
      {R"({"id":"a","name":"b","pack":{}} x)", "trailing characters at line 1 column 33"},
      {R"({"id":"a","name":"b","pack":{}}{})", "trailing characters"},
      {R"(["a","b",null,null,null,null])",
       "invalid length 6, expected struct Event with 7 elements"},
      {"[]", "invalid length 0, expected struct Event with 7 elements"},
      {R"(["a","b",null,null,null,null,[],1])", "invalid length 0, expected struct PackRef"},
      {R"(["a","b",null,null,null,null,{},1])", "trailing characters"},
      {R"(["a","b",null,null,null,null,["u",{},3]])", "trailing characters"},
      {R"({"id":"a","name":"b","pack":{},})", "trailing comma"},
      {R"({"id":"a" "name":"b"})", "expected `,` or `}`"},
      {R"({"id" "a"})", "expected `:`"},
      {R"({id:"a"})", "key must be a string"},
      {R"({"id":"a)", "EOF while parsing a string"},
      {R"({"id":"a","name":"b","pack":{})", "EOF while parsing an object"},
      {"{\"id\":\"a\tb\"}", "control character"},
      {R"({"id":"\q"})", "invalid escape"},
      {R"({"id":"\ud800"})", "unexpected end of hex escape"},
      {R"({"id":"\udc00"})", "lone leading surrogate"},
      {R"({"x":tru})", "expected ident"},
      {R"({"x":nul)", "EOF while parsing a value"},
      {R"({"x":1.})", "invalid number"},
      {R"({"x":-})", "invalid number"},
      {"{\"id\":\"a\",\n\"name\":\"b\",\n\"pack\":{}}\n\nz",
       "trailing characters at line 5 column 1"},
  };
  // ASSERT_FALSE ends the test at the first accepted body, so error() below is only reached on a
  // failure.
  for (const auto& c : cases) {
    const auto event = parse_event_answer(c.body);
    ASSERT_FALSE(event) << c.body;
    EXPECT_NE(event.error().find(c.message), std::string::npos)
        << c.body << "\n  got: " << event.error() << "\n  want: " << c.message;
  }
}

// Only space, tab, CR and LF may follow the value. A form feed or a NUL byte after it makes the
// answer fail.
TEST(EventAnswer, WhiteSpaceMayFollowTheAnswer) {
  EXPECT_TRUE(parse_event_answer(answer(k_pack) + " \t\r\n\n"));
  EXPECT_FALSE(parse_event_answer(answer(k_pack) + "\f"));
  EXPECT_FALSE(parse_event_answer(answer(k_pack) + std::string(1, '\0')));
}

TEST(EventAnswer, StringsAreUnescapedAndMustBeValidUtf8) {
  const auto escaped =
      parse_event_answer(R"({"id":"a","name":"\"\\\/\b\f\n\r\t\u00f1\ud83d\ude00","pack":{}})");
  ASSERT_TRUE(escaped) << escaped.error();
  EXPECT_EQ(escaped->name, "\"\\/\b\f\n\r\tñ😀");

  // These raw byte sequences are not valid UTF-8 and are placed straight inside a string value.
  // Each one must be refused with the code point error instead of being copied through.
  const std::string invalid[] = {
      "\xff", "\xc3", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80",
  };
  for (const auto& bytes : invalid) {
    const auto event = parse_event_answer(R"({"id":"a","name":")" + bytes + R"(","pack":{}})");
    ASSERT_FALSE(event) << bytes;
    EXPECT_NE(event.error().find("invalid unicode code point"), std::string::npos) << event.error();
  }
  // Invalid bytes outside strings are plain syntax errors.
  EXPECT_FALSE(parse_event_answer("\xef\xbb\xbf" + answer(k_pack)));
}

// Depth is capped by a recursion limit, so 100000 nested arrays fail with a message rather than
// exhausting the stack. Width and length are not capped in the same way: 50000 file entries and a
// 20 MiB name still read.
TEST(EventAnswer, HugeAndDeepInputsFailWithoutCrashing) {
  const std::string deep_array = std::string(100000, '[') + std::string(100000, ']');
  const auto deep = parse_event_answer(answer("\"x\":" + deep_array + "," + k_pack));
  ASSERT_FALSE(deep);
  EXPECT_NE(deep.error().find("recursion limit exceeded"), std::string::npos) << deep.error();

  const std::string deep_objects = [] {
    std::string s;
    // Builds 50000 unclosed objects. The only check is that the answer fails, whether on depth or
    // on the early end of input.
    for (int i = 0; i < 50000; ++i) s += "{\"a\":";
    return s;
  }();
  EXPECT_FALSE(parse_event_answer(deep_objects));

  // A large but ordinary answer still reads.
  std::string files;
  // Writes keys f0 to f49999, with a comma before every pair but the first, so the object stays
  // valid JSON.
  for (int i = 0; i < 50000; ++i)
    files += (i ? "," : "") + std::string("\"f") + std::to_string(i) + "\":\"u\"";
  const auto large = parse_event_answer(answer(R"("pack":{"files":{)" + files + "}}"));
  ASSERT_TRUE(large) << large.error();
  EXPECT_EQ(large->pack.files.size(), 50000u);

  const auto long_name = parse_event_answer(R"({"id":"a","name":")" +
                                            std::string(20 * 1024 * 1024, 'n') + R"(","pack":{}})");
  ASSERT_TRUE(long_name);
  EXPECT_EQ(long_name->name.size(), 20u * 1024 * 1024);
}

// The cases accept 1 to 64 characters drawn from lower-case letters, digits, '-' and '_'. They
// refuse 65 characters, the empty id, upper case, a space, '/', "..", a non-ASCII letter and an
// embedded NUL.
TEST(EventId, OnlyShortLowerCaseWordsPass) {
  struct Case {
    std::string id;
    bool valid;
  };
  const Case cases[] = {
      {"summer_2025", true},
      {"a", true},
      {"a-b_c-9", true},
      {std::string(64, 'x'), true},
      {std::string(65, 'x'), false},
      {"", false},
      {"Summer-2025", false},
      {"a b", false},
      {"a/b", false},
      {"..", false},
      {"ñ", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_event_id(c.id), c.valid) << c.id;
}

}  // namespace
}  // namespace vantori
