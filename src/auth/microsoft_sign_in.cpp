#include "auth/microsoft_sign_in.hpp"

#include <chrono>
#include <expected>
#include <limits>
#include <optional>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "auth/token_chain.hpp"
#include "net/desktop_services.hpp"
#include "net/http.hpp"
#include "net/json_members.hpp"
#include "state/config.hpp"
#include "state/worker_guard.hpp"

namespace vantori {

namespace {

constexpr std::uint64_t k_default_period = 5;  // seconds
constexpr std::uint64_t k_slow_down_step = 5;  // seconds added by each "slow_down"

// The device-code answer's fields; period is the polling interval in seconds, set from the
// answer's "interval" after construction.
struct DeviceCode {
  std::string user_code;
  std::string verification_uri;
  std::string device_code;
  std::uint64_t period = k_default_period;
};

std::expected<DeviceCode, std::string> request_device_code() {
  auto answer = post_form(
      config().ms_identity + "/consumers/oauth2/v2.0/devicecode",
      {{"client_id", config().oauth_client_id}, {"scope", "XboxLive.signin offline_access"}});
  if (!answer) return std::unexpected(answer.error());
  auto user_code = optional_text(member(*answer, "user_code"));
  auto verification_uri = optional_text(member(*answer, "verification_uri"));
  auto device_code = optional_text(member(*answer, "device_code"));
  // If any of the three texts is missing or not text, the request fails. The answer is quoted with
  // its device code masked.
  if (!user_code || !verification_uri || !device_code)
    return std::unexpected(fmt::format("Microsoft: {}", quoted_answer(*answer)));
  DeviceCode code{std::move(*user_code), std::move(*verification_uri), std::move(*device_code)};
  code.period = polling_period(member(*answer, "interval"));
  return code;
}

void show_prompt(SharedState& state, GuiContext& gui, const DeviceCode& code) {
  gui.copy_text(code.user_code);
  open_web_address(code.verification_uri);
  // The prompt is written under the lock so a reader of the shared fields sees it whole; the
  // repaint request after it lets the GUI show it.
  state.with_lock([&](SharedFields& s) {
    s.sign_in_prompt = DeviceCodePrompt{code.user_code, code.verification_uri};
  });
  gui.request_repaint();
}

// Sleeps `seconds` whole seconds of config().second against one deadline, so an early wake-up
// resumes for the rest.
void sleep_whole_seconds(std::uint64_t seconds) {
  auto deadline = std::chrono::steady_clock::now();
  for (std::uint64_t i = 0; i < seconds; ++i) {
    deadline += config().second;
    std::this_thread::sleep_until(deadline);
  }
}

std::expected<MicrosoftAccount, std::string> poll_for_token(const DeviceCode& code) {
  const std::string url = config().ms_identity + "/consumers/oauth2/v2.0/token";
  const FormPairs pairs{{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                        {"client_id", config().oauth_client_id},
                        {"device_code", code.device_code}};
  // The period starts from the answer's interval and only grows, by 5 seconds for each slow_down.
  // It saturates at the largest uint64 instead of wrapping.
  std::uint64_t period = code.period;
  for (;;) {
    // The sleep comes before every request, the first one included, so no poll is sent sooner than
    // one period after the prompt was shown.
    sleep_whole_seconds(period);
    auto answer = post_form(url, pairs);
    if (!answer) return std::unexpected(answer.error());
    const auto error = optional_text(member(*answer, "error"));
    // An answer that carries no "error" text is taken as the token answer and goes on to the Xbox
    // and game chain.
    if (!error) return login_with_ms_token(*answer);
    if (*error == "authorization_pending") continue;
    if (*error == "slow_down") {
      period = period > std::numeric_limits<std::uint64_t>::max() - k_slow_down_step
                   ? std::numeric_limits<std::uint64_t>::max()
                   : period + k_slow_down_step;
      continue;
    }
    if (*error == "expired_token") return std::unexpected("El código expiró, inténtalo de nuevo.");
    if (*error == "authorization_declined") return std::unexpected("Inicio de sesión cancelado.");
    return std::unexpected(fmt::format("Microsoft: {}", *error));
  }
}

std::expected<MicrosoftAccount, std::string> sign_in(SharedState& state, GuiContext& gui) {
  auto code = request_device_code();
  if (!code) return std::unexpected(code.error());
  show_prompt(state, gui, *code);
  return poll_for_token(*code);
}

}  // namespace

std::uint64_t polling_period(const nlohmann::json& interval) {
  // When whole_number gives none, the default of 5 is used. A period of 0 makes
  // sleep_whole_seconds return at once, so polls then follow each other without pause.
  return whole_number(interval).value_or(k_default_period);
}

std::string quoted_answer(const nlohmann::json& answer) {
  nlohmann::json shown = answer;
  // Only the top-level device_code member is masked, and only in a copy. The replace handler makes
  // dump substitute invalid UTF-8 instead of throwing.
  if (shown.is_object() && shown.contains("device_code")) shown["device_code"] = "***";
  return shown.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void microsoft_sign_in_thread(SharedHandle state, GuiHandle gui) {
  run_worker([&] {
    // The end below must run whatever escapes the sign-in, or busy would stay set for good.
    auto result = worker_result([&] { return sign_in(*state, *gui); });
    // For each sign-in, exactly one of new_account and error_text is set here, together with
    // clearing busy and the prompt.
    state->with_lock([&](SharedFields& s) {
      s.busy = false;
      s.sign_in_prompt.reset();
      if (result)
        s.new_account = Account{std::move(*result)};
      else
        s.error_text = std::move(result.error());
      gui->request_repaint();
    });
  });
}

void start_microsoft_sign_in(SharedHandle state, GuiHandle gui) {
  std::thread(microsoft_sign_in_thread, std::move(state), std::move(gui)).detach();
}

}  // namespace vantori
