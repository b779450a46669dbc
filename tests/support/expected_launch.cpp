/*
 * Spells out the Java command line and class path that the launch tests expect. The command line
 * is the two memory options, then a fixed list of collector options, then the launcher's path as a
 * system property, then the caller's arguments.
 */
#include "support/expected_launch.hpp"

namespace vantori::test {

std::vector<std::string> expected_java_arguments(const std::string& xmx, const std::string& xms,
                                                 const std::string& launcher,
                                                 const std::vector<std::string>& rest) {
  // The memory options come first, exactly as given; the last fixed entry carries `launcher`.
  std::vector<std::string> arguments = {xmx,
                                        xms,
                                        "-XX:+UseG1GC",
                                        "-XX:+ParallelRefProcEnabled",
                                        "-XX:MaxGCPauseMillis=50",
                                        "-XX:+UnlockExperimentalVMOptions",
                                        "-XX:G1NewSizePercent=30",
                                        "-XX:G1ReservePercent=20",
                                        "-XX:G1HeapRegionSize=16M",
                                        "-XX:+UseStringDeduplication",
                                        "-Dvantori.launcher=" + launcher};
  arguments.insert(arguments.end(), rest.begin(), rest.end());
  return arguments;
}

std::string expected_classpath(const std::vector<std::filesystem::path>& jars) {
  std::string joined;
  // A separator goes only between entries: {a.jar, b.jar} gives "a.jar:b.jar", and no jars give
  // empty text.
  for (const auto& jar : jars) joined += (joined.empty() ? "" : ":") + jar.string();
  return joined;
}

}  // namespace vantori::test
