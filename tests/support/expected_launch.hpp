// The start of every Java command line the launcher writes, spelled out once for the launch
// tests: the memory options, the collector's tuning and the launcher's own path, in order.
// Pure; any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantori::test {

// The fixed options, then `rest`. `xmx` and `xms` as written ("-Xmx3001M", "-Xms1500M");
// `launcher` is the program's path.
[[nodiscard]] std::vector<std::string> expected_java_arguments(
    const std::string& xmx, const std::string& xms, const std::string& launcher,
    const std::vector<std::string>& rest);

// The paths joined with ':' as the -cp value.
[[nodiscard]] std::string expected_classpath(const std::vector<std::filesystem::path>& jars);

}  // namespace vantori::test
