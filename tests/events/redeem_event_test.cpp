// Redeeming event codes against a real local event server.
#include "events/redeem_event.hpp"

#include <atomic>
#include <chrono>
#include <memory>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "state/config.hpp"
#include "support/test_server.hpp"

namespace vantori {
namespace {

using namespace std::chrono_literals;

// The smallest answer the reader accepts: id, name and a pack with its url.
constexpr const char* k_valid_answer =
    R"({"id":"summer_25","name":"Verano","pack":{"url":"https://e.example/p/pack.toml"}})";

// Points the configuration at the local server with two 1 ms retry pauses, so a retry would not
// slow the tests. TearDown restores the default so later tests do not reach this server.
class RedeemEvent : public ::testing::Test {
 protected:
  void SetUp() override { use_server(server.url()); }
  void TearDown() override { set_config(default_config()); }

  // Static, so a test can also point the configuration at another address, as the no-server test
  // does.
  static void use_server(const std::string& base) {
    Config cfg = default_config();
    cfg.event_server = base;
    cfg.retry_pauses = {1ms, 1ms};
    set_config(cfg);
  }

  void answer(int status, std::string body, std::string type = "application/json") {
    server.answer("POST", "/v1/redeem", status, std::move(body), std::move(type));
  }

  // Returns the code member of the single request. Any other request count gives a marker such as
  // "<0 requests>", which cannot equal an expected code, so the comparison fails visibly.
  [[nodiscard]] std::string sent_code() const {
    const auto requests = server.requests();
    if (requests.size() != 1) return "<" + std::to_string(requests.size()) + " requests>";
    return nlohmann::json::parse(requests[0].body).at("code").get<std::string>();
  }

  test::TestServer server;
};

// The status decides before the body. Any 2xx is parsed, and 404 is refused even with a valid
// body. 410 and 429 have their own texts, and every other status names its number. Each case must
// cost exactly one request.
TEST_F(RedeemEvent, StatusTable) {
  struct Case {
    int status;
    std::string body;
    std::string result;  // "ok" or the failure text
  };
  const Case cases[] = {
      {200, k_valid_answer, "ok"},
      {201, k_valid_answer, "ok"},
      {299, k_valid_answer, "ok"},
      {404, k_valid_answer, "Código no válido."},
      {404, "{\"error\":\"gone\"}", "Código no válido."},
      {410, "", "Este evento ya terminó."},
      {429, "", "Demasiados intentos, espera un minuto."},
      {400, "", "Servidor de eventos: HTTP 400"},
      {401, k_valid_answer, "Servidor de eventos: HTTP 401"},
      {500, "boom", "Servidor de eventos: HTTP 500"},
      {503, "", "Servidor de eventos: HTTP 503"},
  };
  for (const auto& c : cases) {
    answer(c.status, c.body);
    // Reset before the call so the count covers only this case.
    server.reset_counts();
    const auto event = redeem_event("abcd");
    EXPECT_EQ(event ? std::string("ok") : event.error(), c.result) << c.status;
    EXPECT_EQ(server.request_count(), 1u) << "never retried";
  }
}

// Surrounding white space is trimmed before sending, and the body is compact JSON without spaces.
// The request carries the JSON content type and the launcher's user agent, and no Authorization
// header.
TEST_F(RedeemEvent, SendsTheTrimmedCodeAsCompactJson) {
  answer(200, k_valid_answer);
  const auto event = redeem_event("  abcd\t\n");
  ASSERT_TRUE(event) << event.error();
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/v1/redeem");
  EXPECT_EQ(requests[0].body, R"({"code":"abcd"})");
  EXPECT_EQ(requests[0].headers.find("Content-Type")->second, "application/json");
  EXPECT_EQ(requests[0].headers.find("User-Agent")->second, "VantoriLauncher/0.0.3");
  EXPECT_EQ(requests[0].headers.count("Authorization"), 0u);
}

TEST_F(RedeemEvent, CodeRules) {
  answer(200, k_valid_answer);
  struct Case {
    std::string typed;
    std::string sent;  // "" = refused before any request
  };
  const std::string enye_256 = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s += "ñ";
    return s;
  }();
  const Case cases[] = {
      {"abcd", "abcd"},
      {" \u3000\u00a0abcd\u2003\u0085", "abcd"},
      {"ab cd", "ab cd"},
      {"ab\u3000cd", "ab\u3000cd"},
      {"a\u3000b", ""},
      {"abc", ""},
      {"  abc  ", ""},
      {"", ""},
      {"\u3000\u3000\u3000\u3000", ""},
      {"ññññ", "ññññ"},
      {"ñññ", ""},
      {enye_256, enye_256},
      {enye_256 + "ñ", ""},
      {std::string(256, 'x'), std::string(256, 'x')},
      {std::string(257, 'x'), ""},
      {"\"\\\n1", "\"\\\n1"},
  };
  for (const auto& c : cases) {
    server.reset_counts();
    const auto event = redeem_event(c.typed);
    if (c.sent.empty()) {
      ASSERT_FALSE(event) << c.typed;
      EXPECT_EQ(event.error(), "El código debe tener entre 4 y 256 caracteres.");
      EXPECT_EQ(server.request_count(), 0u) << c.typed;
    } else {
      EXPECT_TRUE(event) << c.typed;
      EXPECT_EQ(sent_code(), c.sent);
    }
  }
}

// Only white space is stripped from both ends. A zero width space is kept, and an invalid byte
// counts as a non-space, so trimming stops before it.
TEST_F(RedeemEvent, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_event_code("\t\n\v\f\r x \u1680\u2028\u2029\u202f\u205f"), "x");
  EXPECT_EQ(trim_event_code("\u200bx\u200b"), "\u200bx\u200b");  // zero width space is no space
  EXPECT_EQ(trim_event_code("   "), "");
  EXPECT_EQ(trim_event_code("\xff "), "\xff");
}

// Each body reaches the reader and fails. The text must carry the invalid-answer prefix followed
// by the reader's message with its place.
TEST_F(RedeemEvent, InvalidAnswers) {
  const std::string prefix = "Respuesta de eventos no válida: ";
  const std::string bodies[] = {
      "",
      "not json",
      std::string(k_valid_answer) + " trailing",
      R"({"id":"a","name":"b","name":"c","pack":{}})",
      R"({"id":"a","pack":{}})",
      R"({"id":"a","name":"b","ram_mb":-1,"pack":{}})",
      R"({"id":"a","name":"b","pack":{"files":null}})",
      "[1,2,3]",
  };
  for (const auto& body : bodies) {
    answer(200, body);
    const auto event = redeem_event("abcd");
    ASSERT_FALSE(event) << body;
    EXPECT_TRUE(event.error().starts_with(prefix)) << event.error();
    EXPECT_NE(event.error().find(" at line "), std::string::npos) << event.error();
  }
}

// The answer is read up to 1 MiB: a longer one, or one that never ends, is an answer that could
// not be read; its status still decides first.
TEST_F(RedeemEvent, AnswerIsReadUpToOneMebibyte) {
  // The answer is padded with spaces to exactly 1 MiB and still reads, while one byte more exceeds
  // the bound. The octet-stream type shows the body is read whatever its content type.
  constexpr std::size_t k_mebibyte = 1024 * 1024;
  std::string whole(k_valid_answer);
  whole.resize(k_mebibyte, ' ');  // white space may follow the value
  answer(200, whole, "application/octet-stream");
  const auto exact = redeem_event("abcd");
  EXPECT_TRUE(exact) << exact.error();
  answer(200, whole + " ", "application/octet-stream");
  EXPECT_EQ(
      redeem_event("abcd"),
      std::unexpected(std::string("Respuesta de eventos no válida: Maximum file size exceeded")));

  struct Case {
    int status;
    std::string result;
  };
  const Case endless[] = {
      {200, "Respuesta de eventos no válida: Maximum file size exceeded"},
      {404, "Código no válido."},
      {500, "Servidor de eventos: HTTP 500"},
  };
  // For an answer that never ends, 404 and 500 still give their status texts rather than a read
  // failure. In every case the bytes sent stay under the bound plus socket slack.
  for (const auto& c : endless) {
    auto sent = std::make_shared<std::atomic<std::size_t>>(0);
    server.on("POST", "/v1/redeem", test::endless_answer(sent, c.status));
    server.reset_counts();
    EXPECT_EQ(redeem_event("abcd"), std::unexpected(c.result)) << c.status;
    EXPECT_EQ(server.request_count(), 1u) << c.status;
    EXPECT_LT(sent->load(), k_mebibyte + test::k_socket_slack) << c.status;
  }
}

// The id rule is checked after parsing. An id that parses but breaks the rule gets its own text
// rather than the invalid-answer prefix.
TEST_F(RedeemEvent, IdRule) {
  struct Case {
    std::string id;
    bool valid;
  };
  const Case cases[] = {{"summer_2025", true},
                        {"a", true},
                        {"Summer-2025", false},
                        {"", false},
                        {std::string(64, 'a'), true},
                        {std::string(65, 'a'), false},
                        {"../x", false}};
  for (const auto& c : cases) {
    answer(200,
           nlohmann::json{{"id", c.id}, {"name", "n"}, {"pack", nlohmann::json::object()}}.dump());
    const auto event = redeem_event("abcd");
    if (c.valid) {
      ASSERT_TRUE(event) << c.id << ": " << event.error();
      EXPECT_EQ(event->id, c.id);
    } else {
      ASSERT_FALSE(event) << c.id;
      EXPECT_EQ(event.error(), "El evento tiene un id no válido.");
    }
  }
}

// Nothing listens on the refused port. The text must be the no-connection prefix followed by a
// non-empty cause from the client.
TEST_F(RedeemEvent, NoServerMeansNoConnection) {
  use_server("http://127.0.0.1:" + std::to_string(test::refused_port()));
  const auto event = redeem_event("abcd");
  ASSERT_FALSE(event);
  EXPECT_TRUE(event.error().starts_with("Sin conexión con el servidor de eventos: "))
      << event.error();
  EXPECT_GT(event.error().size(), std::string("Sin conexión con el servidor de eventos: ").size());
}

// The unknown "color" member is skipped. A pack given only by files leaves its url unset.
TEST_F(RedeemEvent, ReadsTheWholeEvent) {
  answer(
      200,
      R"({"id":"ev-1","name":"Evento","image":"https://e/i.png","url":"https://e/",)"
      R"("ram_mb":6144,"server":"mc.example","color":"red","pack":{"files":{"pack.toml":"https://e/p"}}})");
  const auto event = redeem_event("code-123");
  ASSERT_TRUE(event) << event.error();
  EXPECT_EQ(event->name, "Evento");
  EXPECT_EQ(event->image, "https://e/i.png");
  EXPECT_EQ(event->url, "https://e/");
  EXPECT_EQ(event->ram_mb, 6144u);
  EXPECT_EQ(event->server, "mc.example");
  EXPECT_FALSE(event->pack.url);
  EXPECT_EQ(event->pack.files.at("pack.toml"), "https://e/p");
}

}  // namespace
}  // namespace vantori
