/*
 * Builds a shell script that writes its working folder and then each argument to a temporary file
 * beside the record and renames it into place, and polls for that record. The rename makes the
 * record appear only once it is complete, so the reader can read it whole as soon as it exists.
 */
#include "support/recording_java.hpp"

#include <sstream>

#include "support/eventually.hpp"
#include "support/fixtures.hpp"

namespace vantori::test {

std::string recording_java_script(const std::filesystem::path& record, std::string_view before,
                                  std::string_view output) {
  // `before` runs ahead of any recording, so it can answer and exit without leaving a record;
  // `output` runs after the arguments are written but before the mv.
  return "#!/bin/sh\n" + std::string(before) + "out='" + record.string() +
         "'\n"
         "pwd > \"$out.tmp\"\n"
         "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n" +
         std::string(output) + "mv \"$out.tmp\" \"$out\"\n";
}

std::optional<std::vector<std::string>> wait_for_record(const std::filesystem::path& record,
                                                        std::chrono::milliseconds limit,
                                                        std::chrono::milliseconds pause) {
  if (!eventually([&] { return std::filesystem::exists(record); }, limit, pause)) {
    return std::nullopt;
  }
  std::vector<std::string> lines;
  std::istringstream in(read_file(record));
  // Splits on newlines, so an argument that holds a newline comes back as several lines.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace vantori::test
