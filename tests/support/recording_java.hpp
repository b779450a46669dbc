// A shell script that stands in for Java in the launch tests: it records its working folder and
// arguments, one a line, in a file written whole when it ends, and the wait for that record.
// Any thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantori::test {

// The script: `before` runs first (answers of its own, such as to "-version"), then the record
// is written to `record` with `output` (shell lines printing what the game prints) run before
// the record is moved into place.
[[nodiscard]] std::string recording_java_script(const std::filesystem::path& record,
                                                std::string_view before, std::string_view output);

// The record's lines (working folder first, then each argument) once it exists; none when it
// has not appeared within `limit`. Looks again every `pause`.
[[nodiscard]] std::optional<std::vector<std::string>> wait_for_record(
    const std::filesystem::path& record, std::chrono::milliseconds limit,
    std::chrono::milliseconds pause);

}  // namespace vantori::test
