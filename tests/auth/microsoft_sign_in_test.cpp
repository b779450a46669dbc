/*
 * Tests the Microsoft device-code sign-in against a local fake server for the identity platform
 * and game services, with a headless GUI. FakeIdentity scripts the device-code answer and a queue
 * of token-poll answers, and notes when each poll arrives and whether the shared state showed the
 * prompt during polling. Each test starts from a busy state, runs microsoft_sign_in_thread on the
 * test thread (or start_microsoft_sign_in, then waits), and checks that the state ended with no
 * prompt and the expected error text or account. The spacing test measures each gap from the first
 * repaint in units of config().second.
 */
#include <chrono>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "auth/microsoft_sign_in.hpp"
#include "support/fake_game_services.hpp"
#include "support/headless_gui.hpp"

namespace vantori {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The verification address goes to the desktop opener; keep any browser from starting.
const bool k_no_browser = [] { return ::setenv("BROWSER", "true", 1) == 0; }();

using test::k_device_code_path;
using test::k_token_path;
// The device-code answer echoes these values, and the tests look for them in the prompt and on the
// clipboard.
constexpr const char* k_user_code = "ABCD-EFGH";
constexpr const char* k_verification = "https://www.microsoft.com/link";

// A GUI that notes when the prompt's repaint came.
class TimedGui : public test::HeadlessGui {
 public:
  // Called by the sign-in code, so the time is noted under the mutex; forwarding to the base class
  // keeps its repaint counter counting.
  void request_repaint() override {
    std::lock_guard lock(mutex_);
    repaint_times.push_back(Clock::now());
    test::HeadlessGui::request_repaint();
  }
  std::mutex mutex_;
  std::vector<Clock::time_point> repaint_times;
};

// Status and JSON body of one scripted reply.
struct Answer {
  int status;
  std::string body;
};

// The identity platform: one device-code answer, then the scripted poll answers in turn
// (the last one repeats), each poll's arrival time noted.
class FakeIdentity {
 public:
  explicit FakeIdentity(test::FakeGameServices& services) : services_(services) {}

  void device_code(int status, std::string body) {
    services_.answer("POST", k_device_code_path, status, std::move(body));
  }
  // The interval member is added only when it is non-empty, so the "no interval" case leaves the
  // member out entirely. For example, R"("interval":5)" ends the body with ,"interval":5}.
  void device_code_with(const std::string& interval_member) {
    std::string body = std::string(R"({"user_code":")") + k_user_code +
                       R"(","device_code":"dev-123","verification_uri":")" + k_verification +
                       R"(","expires_in":900,"message":"To sign in...")";
    if (!interval_member.empty()) body += "," + interval_member;
    device_code(200, body + "}");
  }
  // The handler runs on the server's thread, hence the mutex. It removes the front answer only
  // while more than one is left, so {k_pending, k_token} answers pending once and then token on
  // every later poll. When a state is given, the prompt check is taken under that state's lock and
  // overwritten on each poll, so it reflects the last poll.
  void polls(std::deque<Answer> answers, SharedHandle state = nullptr) {
    answers_ = std::move(answers);
    services_.server.on("POST", k_token_path,
                        [this, state](const httplib::Request&, httplib::Response& res) {
                          std::lock_guard lock(mutex_);
                          poll_times_.push_back(Clock::now());
                          if (state) {
                            // While polling, the player sees the prompt and nothing else runs.
                            state->with_lock([&](SharedFields& s) {
                              prompt_seen_ = s.busy && s.sign_in_prompt &&
                                             s.sign_in_prompt->user_code == k_user_code &&
                                             s.sign_in_prompt->verification_uri == k_verification;
                            });
                          }
                          // Copied before any pop, which would destroy the front element.
                          const Answer a = answers_.front();
                          if (answers_.size() > 1) answers_.pop_front();
                          res.status = a.status;
                          res.set_content(a.body, "application/json");
                        });
  }
  // Returns a copy so the caller can read it without holding the lock.
  std::vector<Clock::time_point> poll_times() {
    std::lock_guard lock(mutex_);
    return poll_times_;
  }
  bool prompt_seen() {
    std::lock_guard lock(mutex_);
    return prompt_seen_;
  }

 private:
  test::FakeGameServices& services_;
  std::mutex mutex_;
  std::deque<Answer> answers_;
  std::vector<Clock::time_point> poll_times_;
  bool prompt_seen_ = false;
};

// Pending keeps the client polling, slow_down raises its period, and the token answer ends polling
// successfully.
const Answer k_pending{400, R"({"error":"authorization_pending","error_description":"..."})"};
const Answer k_slow_down{400, R"({"error":"slow_down"})"};
const Answer k_token{200, R"({"access_token":"ms-token","refresh_token":"ms-refresh"})"};

// A state as the play panel leaves it before the start.
SharedHandle started_state() {
  auto state = std::make_shared<SharedState>();
  state->with_lock([](SharedFields& s) {
    s.busy = true;
    s.error_text.reset();
  });
  return state;
}

// After any end: not busy, no prompt.
void expect_ended(const SharedHandle& state) {
  state->with_lock([](SharedFields& s) {
    EXPECT_FALSE(s.busy);
    EXPECT_FALSE(s.sign_in_prompt);
  });
}

std::optional<std::string> error_of(const SharedHandle& state) {
  return state->with_lock([](SharedFields& s) { return s.error_text; });
}

// Elapsed milliseconds divided by the count of config().second, so a gap is compared in the same
// units as the expected periods, for example 5 for an interval of 5.
double units_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count() /
         static_cast<double>(config().second.count());
}

// Interval 0 means no wait. The stored access token "mc-token" and the name come from the fake
// game services chain rather than from the identity answer, while the refresh token is the
// Microsoft one.
TEST(MicrosoftSignIn, SuccessStoresTheAccount) {
  test::FakeGameServices services;
  FakeIdentity identity(services);
  identity.device_code_with(R"("interval":0)");
  auto state = started_state();
  identity.polls({k_pending, k_token}, state);
  auto gui = std::make_shared<TimedGui>();

  microsoft_sign_in_thread(state, gui);

  expect_ended(state);
  EXPECT_TRUE(identity.prompt_seen());
  EXPECT_EQ(gui->clipboard(), std::vector<std::string>{k_user_code});
  state->with_lock([](SharedFields& s) {
    EXPECT_FALSE(s.error_text);
    ASSERT_TRUE(s.new_account);
    const auto* ms = std::get_if<MicrosoftAccount>(&*s.new_account);
    ASSERT_TRUE(ms);
    EXPECT_EQ(ms->name, "Steve");
    EXPECT_EQ(ms->access_token, "mc-token");
    EXPECT_EQ(ms->refresh_token, "ms-refresh");
  });
  EXPECT_GE(gui->repaints.load(), 2);

  const auto requests = services.server.requests();
  // At least three requests: the device-code request and the two polls (pending, then token).
  ASSERT_GE(requests.size(), 3U);
  EXPECT_EQ(requests[0].path, k_device_code_path);
  // Form-encoded body, in which the space in the scope is written as "+".
  EXPECT_EQ(requests[0].body, std::string("client_id=") + test::k_client_id +
                                  "&scope=XboxLive.signin+offline_access");
  EXPECT_EQ(requests[0].headers.find("Content-Type")->second, "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[1].path, k_token_path);
  // The grant-type URN has its colons percent-encoded as %3A.
  EXPECT_EQ(requests[1].body,
            std::string("grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code") +
                "&client_id=" + test::k_client_id + "&device_code=dev-123");
}

struct SpacingCase {
  const char* name;
  const char* interval_member;  // empty = no "interval"
  std::deque<Answer> polls;
  std::vector<double> gaps;  // expected periods: prompt to first poll, then poll to poll
  std::optional<std::string> error;
};

// The first poll waits one full period after the prompt; "slow_down" raises the period for
// good. Each gap is at least its period and well short of the next possible one (4 units of
// slack), so a loaded machine does not fail it.
TEST(MicrosoftSignIn, PollsAreSpacedByThePeriod) {
  // Trace of the first case: with interval 5 the waits are 5 before the pending poll and 5 before
  // the first slow_down. The period then becomes 10 for the second slow_down and 15 for the token
  // poll, so each slow_down adds 5. Without an interval the period defaults to 5, and
  // expired_token ends the sign-in after one poll.
  const SpacingCase cases[] = {
      {"slow down twice",
       R"("interval":5)",
       {k_pending, k_slow_down, k_slow_down, k_token},
       {5, 5, 10, 15},
       std::nullopt},
      {"interval 0",
       R"("interval":0)",
       {k_pending, k_pending, k_pending, k_token},
       {0, 0, 0, 0},
       std::nullopt},
      {"no interval",
       "",
       {{400, R"({"error":"expired_token"})"}},
       {5},
       "El código expiró, inténtalo de nuevo."},
  };
  test::FakeGameServices services;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    services.reset();
    FakeIdentity identity(services);
    identity.device_code_with(c.interval_member);
    identity.polls(c.polls);
    auto state = started_state();
    auto gui = std::make_shared<TimedGui>();

    microsoft_sign_in_thread(state, gui);

    expect_ended(state);
    EXPECT_EQ(error_of(state), c.error);
    const auto polls = identity.poll_times();
    ASSERT_EQ(polls.size(), c.gaps.size());
    ASSERT_FALSE(gui->repaint_times.empty());
    // The first repaint is taken as the moment the prompt appeared.
    Clock::time_point from = gui->repaint_times.front();
    for (std::size_t i = 0; i < polls.size(); ++i) {
      const double gap = units_between(from, polls[i]);
      EXPECT_GE(gap, c.gaps[i]) << "poll " << i;
      EXPECT_LT(gap, c.gaps[i] + 4) << "poll " << i;
      from = polls[i];
    }
  }
}

// Only a non-negative JSON integer that fits in 64 bits is taken as is. Floats, even whole ones
// like 3.0 and 1e1, negatives, strings, null, arrays and 2^64 (one past the largest value) all
// give the default of 5.
TEST(MicrosoftSignIn, PollingPeriodRule) {
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"0", 0},
      {"7", 7},
      {"2.5", 5},
      {"3.0", 5},
      {"1e1", 5},
      {"-1", 5},
      {"\"10\"", 5},
      {"null", 5},
      {"[]", 5},
      {"18446744073709551615", 18446744073709551615ULL},
      {"18446744073709551616", 5},
  };
  for (const auto& [text, period] : cases)
    EXPECT_EQ(polling_period(nlohmann::json::parse(text)), period) << text;
}

struct EndCase {
  const char* name;
  Answer poll;
  std::string expected;
};

// Each case polls pending once and then its ending answer, so there are exactly two polls and no
// account is stored. Only a textual "error" member is quoted after "Microsoft: "; a non-text error
// or a body that is not an object gives the generic text.
TEST(MicrosoftSignIn, EveryPollEndHasItsText) {
  const EndCase cases[] = {
      {"expired", {400, R"({"error":"expired_token"})"}, "El código expiró, inténtalo de nuevo."},
      {"declined", {400, R"({"error":"authorization_declined"})"}, "Inicio de sesión cancelado."},
      {"other error",
       {400, R"({"error":"bad_verification_code","error_description":"x"})"},
       "Microsoft: bad_verification_code"},
      {"error not text", {400, R"({"error":7})"}, "Microsoft no devolvió token"},
      {"not an object", {200, "[1,2]"}, "Microsoft no devolvió token"},
      {"chain failure", {200, R"({"access_token":"ms-token"})"}, "XSTS falló"},
  };
  test::FakeGameServices services;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    services.reset();
    // An empty XSTS answer makes a chain that reaches that step fail there, which gives "XSTS
    // falló".
    services.answer("POST", test::k_xsts_path, 200, "{}");
    FakeIdentity identity(services);
    identity.device_code_with(R"("interval":0)");
    identity.polls({k_pending, c.poll});
    auto state = started_state();
    microsoft_sign_in_thread(state, std::make_shared<TimedGui>());
    expect_ended(state);
    EXPECT_EQ(error_of(state), c.expected);
    EXPECT_EQ(identity.poll_times().size(), 2U);
    state->with_lock([](SharedFields& s) { EXPECT_FALSE(s.new_account); });
  }
}

// A 502 with an HTML body is not JSON, so the sign-in ends after one poll with a non-empty error
// text that does not start with "Microsoft".
TEST(MicrosoftSignIn, PollThatIsNotJsonEndsWithTheClientText) {
  test::FakeGameServices services;
  FakeIdentity identity(services);
  identity.device_code_with(R"("interval":0)");
  identity.polls({{502, "<html>Bad gateway</html>"}});
  auto state = started_state();
  microsoft_sign_in_thread(state, std::make_shared<TimedGui>());
  expect_ended(state);
  const auto error = error_of(state);
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->empty());
  EXPECT_FALSE(error->starts_with("Microsoft"));
  EXPECT_EQ(identity.poll_times().size(), 1U);
}

// The whole error object is quoted with its keys in sorted order, so correlation_id comes first
// even though trace_id was sent first. Nothing reaches the clipboard and no token poll is made.
TEST(MicrosoftSignIn, OAuthErrorForTheDeviceCodeIsQuotedSorted) {
  test::FakeGameServices services;
  FakeIdentity identity(services);
  identity.device_code(
      400, R"({"error":"unauthorized_client","trace_id":"t-1",)"
           R"("error_description":"AADSTS700016: app not found","error_codes":[700016],)"
           R"("correlation_id":"c-1","timestamp":"2026-01-01 00:00:00Z"})");
  auto state = started_state();
  auto gui = std::make_shared<TimedGui>();
  microsoft_sign_in_thread(state, gui);
  expect_ended(state);
  EXPECT_EQ(error_of(state),
            R"(Microsoft: {"correlation_id":"c-1","error":"unauthorized_client",)"
            R"("error_codes":[700016],"error_description":"AADSTS700016: app not found",)"
            R"("timestamp":"2026-01-01 00:00:00Z","trace_id":"t-1"})");
  EXPECT_TRUE(gui->clipboard().empty());
  EXPECT_EQ(services.server.request_count(k_token_path), 0U);
}

TEST(MicrosoftSignIn, IncompleteDeviceCodeAnswerHidesTheDeviceCode) {
  test::FakeGameServices services;
  FakeIdentity identity(services);
  // No verification_uri, so the answer is incomplete and is quoted with the device_code value
  // masked as "***".
  identity.device_code(200, R"({"user_code":"ABCD","device_code":"dev-secret","interval":5})");
  auto state = started_state();
  microsoft_sign_in_thread(state, std::make_shared<TimedGui>());
  expect_ended(state);
  EXPECT_EQ(error_of(state), R"(Microsoft: {"device_code":"***","interval":5,"user_code":"ABCD"})");
}

TEST(MicrosoftSignIn, DeviceCodeFieldsMustBeTexts) {
  test::FakeGameServices services;
  FakeIdentity identity(services);
  // A numeric user_code fails the check; the number is quoted as it came, and the device code is
  // still masked.
  identity.device_code(200, R"({"user_code":1,"device_code":"d","verification_uri":"v"})");
  auto state = started_state();
  microsoft_sign_in_thread(state, std::make_shared<TimedGui>());
  expect_ended(state);
  EXPECT_EQ(error_of(state),
            R"(Microsoft: {"device_code":"***","user_code":1,"verification_uri":"v"})");
}

TEST(MicrosoftSignIn, UnreachableIdentityPlatformEnds) {
  test::FakeGameServices services;
  Config c = config();
  // Points the identity platform at a refused loopback port, and the error text must name the
  // host.
  c.ms_identity = "http://127.0.0.1:" + std::to_string(test::refused_port());
  set_config(c);
  auto state = started_state();
  auto gui = std::make_shared<TimedGui>();
  microsoft_sign_in_thread(state, gui);
  expect_ended(state);
  const auto error = error_of(state);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("127.0.0.1"), std::string::npos) << *error;
  EXPECT_TRUE(gui->clipboard().empty());
}

TEST(MicrosoftSignIn, DetachedStartReportsTheSameWay) {
  test::FakeGameServices services;
  FakeIdentity identity(services);
  identity.device_code_with(R"("interval":0)");
  identity.polls({{400, R"({"error":"authorization_declined"})"}});
  auto state = started_state();
  start_microsoft_sign_in(state, std::make_shared<TimedGui>());
  // Polls every 10 ms for up to 30 s until busy clears, then waits for the thread to drop its copy
  // of the shared handle.
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (state->with_lock([](SharedFields& s) { return s.busy; }) && Clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(10));
  expect_ended(state);
  EXPECT_EQ(error_of(state), "Inicio de sesión cancelado.");
  EXPECT_EQ(identity.poll_times().size(), 1U);
  // The thread releases its handle as its last act.
  while (state.use_count() > 1 && Clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(10));
  // A count of 1 means only the test's own handle remains.
  EXPECT_EQ(state.use_count(), 1);
}

}  // namespace
}  // namespace vantori
