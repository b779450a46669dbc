/*
 * Drives login_with_ms_token against FakeGameServices, which serves the Xbox Live, XSTS, game
 * login and profile endpoints from one local server and records each request. Each step needs a
 * token from the one before it, and a bad Xbox Live answer prevents the XSTS request. Tests cover
 * the account built from a good chain, the exact request bodies and headers, and the fixed text
 * for each failure, with no token leaking into it. They also cover the cap on endless answers and
 * how the token lifetime is read. Failure cases reset the fake and override a single answer, so
 * the other steps still pass.
 */
#include <atomic>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "auth/token_chain.hpp"
#include "net/http.hpp"
#include "support/fake_game_services.hpp"

namespace vantori {
namespace {

using test::FakeGameServices;
using test::k_login_path;
using test::k_profile_path;
using test::k_xbl_path;
using test::k_xsts_path;

// A well-formed Microsoft token answer; its access and refresh tokens are among the values
// expect_no_token searches for.
const nlohmann::json k_token_answer = {
    {"token_type", "Bearer"}, {"access_token", "ms-token"}, {"refresh_token", "ms-refresh"}};

// No text of ours may carry a token into what the player sees.
void expect_no_token(const std::string& text) {
  // Each fake token the chain handles, from the Microsoft answer to the game token; finding any of
  // them as a substring fails the test.
  for (const char* secret : {"ms-token", "ms-refresh", "mc-token", "xbl-token", "xsts-token"})
    EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

TEST(TokenChain, FullChainGivesTheAccount) {
  FakeGameServices fake;
  // Bracketing the call with now_secs lets the expiry check tolerate a clock tick while still
  // pinning a lifetime of 3600 seconds.
  const std::uint64_t before = now_secs();
  const auto account = login_with_ms_token(k_token_answer);
  const std::uint64_t after = now_secs();
  ASSERT_TRUE(account) << account.error();
  EXPECT_EQ(account->name, "Steve");
  EXPECT_EQ(account->uuid, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(account->access_token, "mc-token");
  // The refresh token comes from the Microsoft answer, not from any later step.
  EXPECT_EQ(account->refresh_token, "ms-refresh");
  EXPECT_GE(account->expires_at, before + 3600);
  EXPECT_LE(account->expires_at, after + 3600);
}

TEST(TokenChain, RequestBodiesAreCompactWithKeysInByteOrder) {
  FakeGameServices fake;
  ASSERT_TRUE(login_with_ms_token(k_token_answer));
  // Bodies are compared byte for byte: no white space, and keys sorted by bytes, so Properties
  // precedes RelyingParty and TokenType; the ticket is d= followed by the Microsoft access token.
  EXPECT_EQ(fake.body_of(k_xbl_path),
            R"({"Properties":{"AuthMethod":"RPS","RpsTicket":"d=ms-token",)"
            R"("SiteName":"user.auth.xboxlive.com"},"RelyingParty":"http://auth.xboxlive.com",)"
            R"("TokenType":"JWT"})");
  // The XSTS request carries the Xbox Live token as its single user token.
  EXPECT_EQ(fake.body_of(k_xsts_path),
            R"({"Properties":{"SandboxId":"RETAIL","UserTokens":["xbl-token"]},)"
            R"("RelyingParty":"rp://api.minecraftservices.com/","TokenType":"JWT"})");
  // The user hash comes from Xbox Live, not from the XSTS answer.
  EXPECT_EQ(fake.body_of(k_login_path), R"({"identityToken":"XBL3.0 x=hash123;xsts-token"})");
}

TEST(TokenChain, RequestHeaders) {
  FakeGameServices fake;
  ASSERT_TRUE(login_with_ms_token(k_token_answer));
  for (const auto& r : fake.server.requests()) {
    if (r.path == k_profile_path) {
      EXPECT_EQ(r.method, "GET");
      // Only the profile GET carries the game token, as a bearer token; every other request is a
      // JSON POST.
      EXPECT_EQ(r.headers.find("Authorization")->second, "Bearer mc-token");
      // We add no Accept; the HTTP client's own default, if it sends one, is "*/*".
      const auto accept = r.headers.find("Accept");
      if (accept != r.headers.end()) EXPECT_EQ(accept->second, "*/*");
      EXPECT_EQ(r.headers.find("User-Agent")->second, "VantoriLauncher/0.0.3");
    } else {
      EXPECT_EQ(r.method, "POST");
      EXPECT_EQ(r.headers.find("Content-Type")->second, "application/json");
      EXPECT_EQ(r.headers.find("Accept")->second, "application/json");
    }
  }
  // Four requests in all: Xbox Live, XSTS, game login and profile.
  EXPECT_EQ(fake.server.request_count(), 4U);
}

TEST(TokenChain, MicrosoftAnswerWithoutTokenMakesNoRequest) {
  FakeGameServices fake;
  // An array, an empty object, a non-string token, a missing token and a bare string all count as
  // no token and stop before any network call.
  const nlohmann::json answers[] = {
      nlohmann::json::array({"access_token"}),
      nlohmann::json::object(),
      {{"access_token", 7}},
      {{"refresh_token", "ms-refresh"}},
      "ms-token",
  };
  for (const auto& answer : answers) {
    const auto account = login_with_ms_token(answer);
    ASSERT_FALSE(account) << answer.dump();
    EXPECT_EQ(account.error(), "Microsoft no devolvió token");
  }
  EXPECT_EQ(fake.server.request_count(), 0U);
}

TEST(TokenChain, RefreshTokenIsOptional) {
  FakeGameServices fake;
  for (const auto& answer : {nlohmann::json{{"access_token", "ms-token"}},
                             nlohmann::json{{"access_token", "ms-token"}, {"refresh_token", 5}}}) {
    const auto account = login_with_ms_token(answer);
    ASSERT_TRUE(account) << account.error();
    // A missing or non-string refresh token becomes empty rather than failing the login.
    EXPECT_EQ(account->refresh_token, "");
  }
}

// One step's answer replaced by a status and body, with the exact error text expected back.
struct FailureCase {
  const char* name;
  const char* method;
  const char* path;
  int status;
  const char* body;
  std::string expected;
};

TEST(TokenChain, EachFailureHasItsText) {
  const std::string no_xbox = "Esta cuenta no tiene perfil de Xbox. Entra una vez a minecraft.net.";
  const std::string minor = "Cuenta de menor: un adulto debe agregarla a una familia de Microsoft.";
  // Only the first xui claim is read: a first entry without uhs fails even when a later one has
  // it. For an XSTS 401, the no_xbox code is recognised even outside XErr and wins over the minor
  // code. Other codes and statuses give the step prefix, the status and the raw body, with a
  // trailing space when the body is empty.
  const FailureCase cases[] = {
      {"xbl status", "POST", k_xbl_path, 400, "bad ticket", "400 bad ticket"},
      {"xbl no token", "POST", k_xbl_path, 200, R"({"DisplayClaims":{"xui":[{"uhs":"h"}]}})",
       "Xbox Live falló"},
      {"xbl token not text", "POST", k_xbl_path, 200,
       R"({"Token":1,"DisplayClaims":{"xui":[{"uhs":"h"}]}})", "Xbox Live falló"},
      {"xbl empty xui", "POST", k_xbl_path, 200, R"({"Token":"t","DisplayClaims":{"xui":[]}})",
       "Xbox Live falló"},
      {"xbl no uhs", "POST", k_xbl_path, 200,
       R"({"Token":"t","DisplayClaims":{"xui":[{"x":"h"},{"uhs":"h"}]}})", "Xbox Live falló"},
      {"xbl claims not object", "POST", k_xbl_path, 200, R"({"Token":"t","DisplayClaims":[]})",
       "Xbox Live falló"},
      {"xsts no profile", "POST", k_xsts_path, 401,
       R"({"Identity":"0","XErr":2148916233,"Message":"","Redirect":"https://start.ui.xboxlive.com/CreateAccount"})",
       no_xbox},
      {"xsts minor", "POST", k_xsts_path, 401, R"({"Identity":"0","XErr":2148916238})", minor},
      {"xsts both codes", "POST", k_xsts_path, 401, R"({"XErr":2148916238,"Other":2148916233})",
       no_xbox},
      {"xsts other", "POST", k_xsts_path, 401, R"({"XErr":2148916235})",
       R"(XSTS: 401 {"XErr":2148916235})"},
      {"xsts empty body", "POST", k_xsts_path, 503, "", "XSTS: 503 "},
      {"xsts no token", "POST", k_xsts_path, 200, R"({"DisplayClaims":{}})", "XSTS falló"},
      {"login not approved", "POST", k_login_path, 403,
       R"({"path":"/authentication/login_with_xbox","errorMessage":"Invalid app registration, see https://aka.ms/AppRegInfo for more information"})",
       "Mojang aún no aprobó la app del launcher. Usa una cuenta no-premium mientras tanto."},
      {"login other", "POST", k_login_path, 429, R"({"error":"TOO_MANY_REQUESTS"})",
       R"(Minecraft: 429 {"error":"TOO_MANY_REQUESTS"})"},
      {"login no token", "POST", k_login_path, 200, R"({"expires_in":3600})",
       "Minecraft no devolvió token"},
      {"profile 404", "GET", k_profile_path, 404,
       R"({"path":"/minecraft/profile","errorType":"NOT_FOUND","error":"NOT_FOUND"})",
       "Esta cuenta no tiene Minecraft Java comprado."},
      {"profile 401", "GET", k_profile_path, 401, "", "The requested URL returned error: 401"},
  };
  FakeGameServices fake;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.reset();
    // Each case starts from the passing chain, and then a single step is made to fail.
    fake.answer(c.method, c.path, c.status, c.body);
    const auto account = login_with_ms_token(k_token_answer);
    ASSERT_FALSE(account);
    EXPECT_EQ(account.error(), c.expected);
    // Every failure text, including raw bodies echoed back, is checked for tokens.
    expect_no_token(account.error());
  }
}

// An answer that never ends, at any request of the chain, stops at the text limit and fails
// that step; a profile's status still decides before its body. The next sign-in on the thread
// works.
TEST(TokenChain, EndlessAnswersStopAtTheTextLimit) {
  const struct {
    const char* name;
    const char* method;
    const char* path;
    int status;
    std::string expected;
  } cases[] = {
      {"xbl", "POST", k_xbl_path, 200, "Maximum file size exceeded"},
      {"xsts", "POST", k_xsts_path, 200, "XSTS: Maximum file size exceeded"},
      {"login", "POST", k_login_path, 200, "Minecraft: Maximum file size exceeded"},
      {"login error", "POST", k_login_path, 500, "Minecraft: 500 "},
      {"profile", "GET", k_profile_path, 200, "Maximum file size exceeded"},
      {"profile 404", "GET", k_profile_path, 404, "Esta cuenta no tiene Minecraft Java comprado."},
      {"profile 401", "GET", k_profile_path, 401, "The requested URL returned error: 401"},
  };
  FakeGameServices fake;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.reset();
    auto sent = std::make_shared<std::atomic<std::size_t>>(0);
    // endless_answer replies with the case's status and keeps sending body bytes, counting them in
    // sent.
    fake.server.on(c.method, c.path, test::endless_answer(sent, c.status));
    const auto failed = login_with_ms_token(k_token_answer);
    // A success is turned into a text that matches no expectation, so it fails with a readable
    // message.
    EXPECT_EQ(failed ? "an account" : failed.error(), c.expected);
    // One request to the step means there was no retry after the cap was hit.
    EXPECT_EQ(fake.server.request_count(c.path), 1U);
    // The client stopped reading near k_text_limit; the slack allows for bytes already in socket
    // buffers.
    EXPECT_LT(sent->load(), k_text_limit + test::k_socket_slack);
    fake.reset();
    // A second login on the same thread after reset must succeed, so the capped request does not
    // break later ones.
    const auto account = login_with_ms_token(k_token_answer);
    ASSERT_TRUE(account) << account.error();
    EXPECT_EQ(account->name, "Steve");
  }
}

TEST(TokenChain, BadXboxLiveAnswerMakesNoXstsRequest) {
  FakeGameServices fake;
  // An empty xui list makes the Xbox Live step fail.
  fake.answer("POST", k_xbl_path, 200, R"({"Token":"t","DisplayClaims":{"xui":[]}})");
  ASSERT_FALSE(login_with_ms_token(k_token_answer));
  EXPECT_EQ(fake.server.request_count(k_xsts_path), 0U);
}

TEST(TokenChain, ProfileThatIsNotJsonFails) {
  FakeGameServices fake;
  fake.answer("GET", k_profile_path, 200, "<html>");
  const auto account = login_with_ms_token(k_token_answer);
  ASSERT_FALSE(account);
  // A profile that fails to parse is reported as its address followed by a colon.
  EXPECT_TRUE(account.error().starts_with(fake.server.url(k_profile_path) + ": "))
      << account.error();
  expect_no_token(account.error());
}

TEST(TokenChain, ProfileWithANulByteAfterItFails) {
  FakeGameServices fake;
  // A NUL and extra text after valid JSON make the whole profile invalid.
  fake.answer("GET", k_profile_path, 200, std::string(R"({"name":"Steve","id":"1"})") + '\0' + "x");
  const auto account = login_with_ms_token(k_token_answer);
  ASSERT_FALSE(account);
  EXPECT_TRUE(account.error().starts_with(fake.server.url(k_profile_path) + ": "))
      << account.error();
}

TEST(TokenChain, EmptyProfileIsNoFailure) {
  FakeGameServices fake;
  // An empty object is accepted, and the missing name and id just become empty strings.
  fake.answer("GET", k_profile_path, 200, "{}");
  const auto account = login_with_ms_token(k_token_answer);
  ASSERT_TRUE(account) << account.error();
  EXPECT_EQ(account->name, "");
  EXPECT_EQ(account->uuid, "");
  EXPECT_EQ(account->access_token, "mc-token");
}

TEST(TokenChain, TransportFailuresKeepTheClientText) {
  FakeGameServices fake;
  Config c = config();
  // A port that refuses connections makes the first step fail at the transport, and the error
  // keeps the client's text, which names the host.
  c.xbl_auth = "http://127.0.0.1:" + std::to_string(test::refused_port());
  set_config(c);
  const auto xbl = login_with_ms_token(k_token_answer);
  ASSERT_FALSE(xbl);
  EXPECT_NE(xbl.error().find("127.0.0.1"), std::string::npos) << xbl.error();

  // Xbox Live is pointed back at the fake so the chain reaches XSTS, whose transport error gains
  // the XSTS prefix.
  c.xbl_auth = fake.server.url();
  c.xsts = "http://127.0.0.1:" + std::to_string(test::refused_port());
  set_config(c);
  const auto xsts = login_with_ms_token(k_token_answer);
  ASSERT_FALSE(xsts);
  EXPECT_TRUE(xsts.error().starts_with("XSTS: ")) << xsts.error();
}

TEST(TokenChain, LifetimeIsAWholeNumberOrADay) {
  struct Case {
    const char* expires_in;  // JSON text of the member; null = absent
    std::uint64_t lifetime;
  };
  // Only a plain non-negative integer literal is taken as the lifetime, zero included. A negative
  // number, negative zero, a fraction, 3600.0, an exponent, a string, null or an absent member all
  // give 86400 seconds, one day.
  const Case cases[] = {{"3600", 3600},    {"0", 0},          {"-5", 86400},    {"-0", 86400},
                        {"3600.5", 86400}, {"3600.0", 86400}, {"3.6e3", 86400}, {"\"3600\"", 86400},
                        {"null", 86400},   {nullptr, 86400}};
  FakeGameServices fake;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expires_in ? c.expires_in : "absent");
    fake.reset();
    std::string body = R"({"access_token":"mc-token")";
    if (c.expires_in) body += std::string(R"(,"expires_in":)") + c.expires_in;
    fake.answer("POST", k_login_path, 200, body + "}");
    const std::uint64_t before = now_secs();
    const auto account = login_with_ms_token(k_token_answer);
    const std::uint64_t after = now_secs();
    ASSERT_TRUE(account) << account.error();
    EXPECT_GE(account->expires_at, before + c.lifetime);
    EXPECT_LE(account->expires_at, after + c.lifetime);
  }
}

TEST(TokenChain, LoginErrorText) {
  // The approval text is chosen by the exact-case phrase in the text, whatever the status;
  // anything else gets the Minecraft prefix.
  EXPECT_EQ(login_error_text("400 {\"x\":\"...Invalid app registration...\"}"),
            "Mojang aún no aprobó la app del launcher. Usa una cuenta no-premium mientras tanto.");
  EXPECT_EQ(login_error_text("500 oops"), "Minecraft: 500 oops");
  EXPECT_EQ(login_error_text("invalid app registration"), "Minecraft: invalid app registration");
}

TEST(TokenChain, NowSecsIsTheWallClock) {
  const auto wall = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
  const auto now = static_cast<std::int64_t>(now_secs());
  // Allows up to one second between the two clock reads.
  EXPECT_LE(std::abs(now - wall), 1);
}

}  // namespace
}  // namespace vantori
