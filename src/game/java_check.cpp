/*
 * Runs the runtime's java with -version under a time limit and maps the outcome to a player
 * message: not runnable, over time, or failed with the first line of its error output.
 */
#include "game/java_check.hpp"

#include <sys/wait.h>

#include <chrono>
#include <string_view>

#include <fmt/format.h>

#include "platform/process/bounded_run.hpp"
#include "state/config.hpp"
#include "text/system_error_text.hpp"
#include "text/utf8.hpp"

namespace vantori {
namespace {

std::string first_line(std::string_view bytes) {
  std::string text = to_valid_utf8(bytes);
  // The text is made valid UTF-8 first, then cut at its first newline with a trailing carriage
  // return dropped, so "x\r\ny" gives "x".
  if (const auto end = text.find('\n'); end != std::string::npos) {
    text.resize(end);
    if (!text.empty() && text.back() == '\r') text.pop_back();
  }
  return text;
}

}  // namespace

std::expected<void, std::string> check_java(const std::filesystem::path& java) {
  // Only the file name is replaced, so the check runs the java in the given path's folder.
  const std::string program = std::filesystem::path(java).replace_filename("java").string();
  BoundedRunOptions options;
  options.time_limit = config().java_check_limit;
  // A chatty Java that starts is no failure: only the first line of its errors is ever shown.
  options.past_limit = PastLimit::is_dropped;
  auto outcome = run_bounded(program, {"-version"}, options);
  if (!outcome) {
    return std::unexpected(
        fmt::format("Java no encontrado ({}): {}. Borra la carpeta runtime y vuelve a Jugar.",
                    program, system_error_text(outcome.error())));
  }
  if (outcome->end == RunEnd::over_time) {
    return std::unexpected(fmt::format(
        "Java no responde: no terminó en {} s. Borra la carpeta runtime y vuelve a Jugar.",
        std::chrono::ceil<std::chrono::seconds>(config().java_check_limit).count()));
  }
  // A process ended by a signal fails WIFEXITED, so it is reported as not starting.
  if (WIFEXITED(outcome->status) && WEXITSTATUS(outcome->status) == 0) return {};
  return std::unexpected(fmt::format("Java no arranca: {}", first_line(outcome->error)));
}

}  // namespace vantori
