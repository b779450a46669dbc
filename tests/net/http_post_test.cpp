// get_json, post_form and post_json against a real local server.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

#include "net/http.hpp"
#include "state/config.hpp"
#include "support/fast_net_config.hpp"
#include "support/test_server.hpp"
#include "text/utf8.hpp"

namespace vantori {
namespace {

using nlohmann::json;
using test::TestServer;

// Each test gets a fresh fixture, so the routes and recorded requests on this server never carry
// over from one test to the next.
class HttpJson : public test::NetTest {
 protected:
  TestServer server;
};

// A newline after the value is accepted, but a second value after the first is refused.
TEST_F(HttpJson, GetJsonAllowsTrailingWhiteSpaceOnly) {
  server.serve("/one", "{}\n", "application/json");
  server.serve("/two", "{}{}", "application/json");
  EXPECT_EQ(get_json(server.url("/one")), json::object());
  auto two = get_json(server.url("/two"));
  ASSERT_FALSE(two);
  // The expected text comes from the JSON library parsing the same bytes. This checks that
  // get_json passes the parser's own message through unchanged, after the address and ": ".
  std::string parser_message;
  try {
    (void)json::parse("{}{}");
  } catch (const json::exception& e) {
    parser_message = e.what();
  }
  EXPECT_EQ(two.error(), server.url("/two") + ": " + parser_message);
}

TEST_F(HttpJson, ANulByteAfterTheValueIsRefusedByEveryJsonRequest) {
  using namespace std::string_literals;
  // The s suffix makes each body a std::string that keeps the NUL and every byte after it. A plain
  // literal would stop at the NUL.
  for (const std::string& body : {"{}\0"s, "{}\0 trailing"s, "{} \n\0{}"s}) {
    // The GET route and the POST route serve the same body, so all three request functions read
    // identical bytes.
    server.serve("/doc", body, "application/json");
    server.on("POST", "/doc", [body](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "application/json");
    });
    const auto got = get_json(server.url("/doc"));
    ASSERT_FALSE(got) << body;
    EXPECT_TRUE(got.error().starts_with(server.url("/doc") + ": ")) << got.error();
    // Whatever else the reader reports, the message has to name the NUL.
    EXPECT_NE(got.error().find("NUL"), std::string::npos) << got.error();
    EXPECT_FALSE(post_json(server.url("/doc"), json::object())) << body;
    EXPECT_FALSE(post_form(server.url("/doc"), {})) << body;
  }
}

TEST_F(HttpJson, NestingBeyond128LevelsIsRefusedAtTheFirstBracketTooDeep) {
  // Builds levels copies of open, then inner, then levels copies of close. For example, nested(2,
  // "[", "", "]") gives "[[]]".
  const auto nested = [](std::size_t levels, const std::string& open, const std::string& inner,
                         const std::string& close) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) text += open;
    text += inner;
    for (std::size_t i = 0; i < levels; ++i) text += close;
    return text;
  };
  // The braces are line and column placeholders, filled at run time with fmt::runtime because the
  // format text is not a literal.
  const std::string refusal =
      "[json.exception.parse_error.101] parse error at line {}, column {}: syntax error while "
      "parsing value - nesting deeper than 128 levels";
  const auto refused_at = [&](int line, int column) {
    return fmt::format(fmt::runtime(refusal), line, column);
  };
  const struct {
    const char* name;
    std::string body;
    std::optional<std::string> error;  // after the address; none = the value is given
  } cases[] = {
      {"128 arrays", nested(128, "[", "", "]"), std::nullopt},
      {"128 objects and arrays", nested(64, "{\"a\":[", "1", "]}"), std::nullopt},
      {"129 arrays", nested(129, "[", "", "]"), refused_at(1, 129)},
      {"129 objects", nested(129, "{\"k\":", "1", "}"), refused_at(1, 129 * 5 - 4)},
      {"129th level on line 129", nested(129, "[\n", "", "]"), refused_at(129, 1)},
      {"brackets inside strings do not count", "[\"" + std::string(300, '[') + "\\\"{{{\"]",
       std::nullopt},
      {"10 MiB of opening brackets", std::string(10 * 1024 * 1024, '['), refused_at(1, 129)},
  };
  for (const auto& c : cases) {
    // The body is served under any method as octet-stream. The passing cases show the body is read
    // as JSON whatever its content type.
    server.on("*", "/doc", [body = c.body](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "application/octet-stream");
    });
    const auto got = get_json(server.url("/doc"));
    if (!c.error) {
      EXPECT_TRUE(got) << c.name << ": " << got.error();
      continue;
    }
    ASSERT_FALSE(got) << c.name;
    // get_json's error begins with the address and ": ". The post_form check below expects the
    // bare parser text with no address.
    EXPECT_EQ(got.error(), server.url("/doc") + ": " + *c.error) << c.name;
    // The POST requests read their answers the same way.
    EXPECT_EQ(post_form(server.url("/doc"), {}), std::unexpected(*c.error)) << c.name;
  }
}

// A 410 status is not parsed. The error is "HTTP ", then the status, ": " and the body text.
TEST_F(HttpJson, GetJsonPassesStatusFailuresThrough) {
  server.serve("/gone", "nope", "text/plain", 410);
  EXPECT_EQ(get_json(server.url("/gone")), std::unexpected(std::string("HTTP 410: nope")));
}

// Pairs are joined by '&' with '=' between key and value. A space becomes '+' and '%' becomes %25.
// Letters, digits and *-._ pass unchanged, while '~' is escaped. An empty list gives an empty
// body, and one empty pair gives "=".
TEST(FormUrlencode, EncodesAsTheWhatwgFormRules) {
  const struct {
    FormPairs pairs;
    std::string body;
  } cases[] = {
      {{{"a", "1"}, {"b", "x y"}}, "a=1&b=x+y"},
      {{{"c", "50%"}}, "c=50%25"},
      {{{"k", "AZaz09*-._"}}, "k=AZaz09*-._"},
      {{{"ñ", "ü&="}}, "%C3%B1=%C3%BC%26%3D"},
      {{{"scope", "XboxLive.signin offline_access"}}, "scope=XboxLive.signin+offline_access"},
      {{{"u", "~!/:"}}, "u=%7E%21%2F%3A"},
      {{}, ""},
      {{{"", ""}}, "="},
  };
  for (const auto& c : cases) EXPECT_EQ(form_urlencode(c.pairs), c.body);
}

// The one recorded request shows the body is the same encoding form_urlencode produces, sent with
// the form content type.
TEST_F(HttpJson, PostFormSendsTheEncodedBody) {
  server.on("POST", "/token", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"ok":true})", "application/json");
  });
  auto value = post_form(server.url("/token"), {{"a", "1"}, {"b", "x y"}, {"c", "50%"}});
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(*value, json({{"ok", true}}));
  const auto recorded = server.requests();
  ASSERT_EQ(recorded.size(), 1U);
  EXPECT_EQ(recorded[0].method, "POST");
  EXPECT_EQ(recorded[0].body, "a=1&b=x+y&c=50%25");
  EXPECT_EQ(recorded[0].headers.find("Content-Type")->second, "application/x-www-form-urlencoded");
}

// A 400 status with a JSON body comes back as a value, not an error, so the caller reads the
// answer's own error field. One request is made.
TEST_F(HttpJson, PostFormGivesAnErrorAnswerAsAValue) {
  server.on("POST", "/token", [](const httplib::Request&, httplib::Response& res) {
    res.status = 400;
    res.set_content(R"({"error":"authorization_pending"})", "application/json");
  });
  EXPECT_EQ(post_form(server.url("/token"), {{"a", "1"}}),
            json({{"error", "authorization_pending"}}));
  EXPECT_EQ(server.request_count(), 1U);
}

// Even with status 500, post_form parses the body as JSON, so text that is not JSON fails with the
// parser's message.
TEST_F(HttpJson, PostFormFailsOnABodyThatIsNotJson) {
  server.on("POST", "/token", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content("oops", "text/plain");
  });
  auto value = post_form(server.url("/token"), {});
  ASSERT_FALSE(value);
  EXPECT_NE(value.error().find("parse error"), std::string::npos) << value.error();
}

// The keys are given as b then a but arrive as a then b. The default json object keeps its keys
// sorted, and the body is written with no spaces.
TEST_F(HttpJson, PostJsonSendsCompactJsonWithItsHeaders) {
  server.on("POST", "/auth", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"Token":"t"})", "application/json");
  });
  const json body = {{"b", {1, 2}}, {"a", "x y"}};
  EXPECT_EQ(post_json(server.url("/auth"), body), json({{"Token", "t"}}));
  const auto recorded = server.requests();
  ASSERT_EQ(recorded.size(), 1U);
  EXPECT_EQ(recorded[0].body, R"({"a":"x y","b":[1,2]})");
  EXPECT_EQ(recorded[0].headers.find("Accept")->second, "application/json");
  EXPECT_EQ(recorded[0].headers.find("Content-Type")->second, "application/json");
  EXPECT_EQ(recorded[0].headers.find("User-Agent")->second, "VantoriLauncher/0.0.3");
}

// Unlike post_form, post_json turns an error status into the code, a space and the raw body. With
// no body the text still ends in that space, as "401 " shows.
TEST_F(HttpJson, PostJsonErrorStatusGivesCodeAndBody) {
  const struct {
    int status;
    std::string body;
    std::string text;
  } cases[] = {
      {401, "", "401 "},
      {400, R"({"XErr":2148916233})", R"(400 {"XErr":2148916233})"},
      {503, "busy", "503 busy"},
  };
  for (const auto& c : cases) {
    // The handler captures c by copy, so it holds its own status and body.
    server.on("POST", "/auth", [c](const httplib::Request&, httplib::Response& res) {
      res.status = c.status;
      if (!c.body.empty()) res.set_content(c.body, "application/json");
    });
    EXPECT_EQ(post_json(server.url("/auth"), json::object()), std::unexpected(c.text));
  }
  EXPECT_EQ(server.request_count(), 3U);  // never retried
}

// An error body that is cut off mid-transfer gives the same text as an empty body.
TEST_F(HttpJson, PostJsonErrorBodyThatBreaksOffCountsAsEmpty) {
  server.on("POST", "/auth", test::broken_off_answer(404));
  EXPECT_EQ(post_json(server.url("/auth"), json::object()), std::unexpected(std::string("404 ")));
  EXPECT_EQ(server.request_count(), 1U);
}

// A sign-in answer that never ends stops at the text limit, after one request, whatever its
// status: post_form reads every answer as JSON, post_json an error answer as its text (empty
// when it cannot be read). The next request on the thread works as before.
TEST_F(HttpJson, EndlessAnswersStopAtTheTextLimit) {
  using Post = std::function<std::expected<json, std::string>(const std::string&)>;
  // Both functions are wrapped in one signature so each case can run either.
  const Post form = [](const std::string& url) { return post_form(url, {{"a", "1"}}); };
  const Post posted = [](const std::string& url) { return post_json(url, json::object()); };
  const struct {
    const char* name;
    int status;
    Post post;
    std::string text;
  } cases[] = {
      {"form", 200, form, "Maximum file size exceeded"},
      {"form error", 400, form, "Maximum file size exceeded"},
      {"json", 200, posted, "Maximum file size exceeded"},
      {"json error", 500, posted, "500 "},
  };
  server.on("POST", "/ok", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"ok":true})", "application/json");
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This counter is shared between the test and the handler, which adds the bytes it writes.
    auto sent = std::make_shared<std::atomic<std::size_t>>(0);
    server.on("POST", "/endless", test::endless_answer(sent, c.status));
    // Resetting the counts makes request_count("/endless") count only this case's request.
    server.reset_counts();
    const auto got = c.post(server.url("/endless"));
    // Either outcome becomes one string, so a returned value shows up as a mismatch instead of
    // being missed.
    EXPECT_EQ(got ? "a value: " + got->dump() : got.error(), c.text);
    EXPECT_EQ(server.request_count("/endless"), 1U);
    // The handler wrote fewer bytes than the text limit plus the socket slack, so the reading
    // stopped early rather than draining the stream.
    EXPECT_LT(sent->load(), k_text_limit + test::k_socket_slack);
    // A normal request right afterwards still succeeds, so the aborted transfer leaves later
    // requests working.
    EXPECT_EQ(c.post(server.url("/ok")), json({{"ok", true}}));
  }
}

// Both functions put the address and ": " before the transport's text.
TEST_F(HttpJson, PostTransportFailureHasTheAddressInFront) {
  const std::string url = "http://127.0.0.1:" + std::to_string(test::refused_port()) + "/p";
  auto form = post_form(url, {});
  ASSERT_FALSE(form);
  EXPECT_TRUE(form.error().starts_with(url + ": Failed to connect to 127.0.0.1 port "))
      << form.error();
  auto posted = post_json(url, json::object());
  ASSERT_FALSE(posted);
  EXPECT_TRUE(posted.error().starts_with(url + ": Failed to connect")) << posted.error();
}

// For 301, 302 and 303 the follow-up request is a GET with an empty body. For 307 and 308 the POST
// is repeated with the same body. The "*" route on /to accepts either method.
TEST_F(HttpJson, RedirectedPostBecomesGetExceptOn307And308) {
  const struct {
    int status;
    std::string method;
    std::string body;
  } cases[] = {{301, "GET", ""},
               {302, "GET", ""},
               {303, "GET", ""},
               {307, "POST", "a=1"},
               {308, "POST", "a=1"}};
  for (const auto& c : cases) {
    // This clears what the server recorded, so requests() holds just this case's two requests.
    server.reset_counts();
    server.on("POST", "/from", [c](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/to", c.status);
    });
    server.on("*", "/to", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{}", "application/json");
    });
    EXPECT_EQ(post_form(server.url("/from"), {{"a", "1"}}), json::object()) << c.status;
    const auto recorded = server.requests();
    ASSERT_EQ(recorded.size(), 2U);
    EXPECT_EQ(recorded[1].method, c.method) << c.status;
    EXPECT_EQ(recorded[1].body, c.body) << c.status;
  }
}

// Each ill-formed part gets one replacement. A cut-off sequence becomes a single replacement,
// while each byte of a surrogate, an over-long form or an out-of-range sequence is replaced on its
// own.
TEST(ValidUtf8, ReplacesEachMaximalIllFormedPart) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"\xC3\xB1", "\xC3\xB1"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},  // truncated sequence: one replacement
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // over-long form
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_valid_utf8(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vantori
