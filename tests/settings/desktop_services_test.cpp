/*
 * Checks vantori_install_folder against a table of chosen folders.
 */
#include <gtest/gtest.h>

#include "net/desktop_services.hpp"

namespace vantori {
namespace {

TEST(InstallFolderSuffix, JoinsVantoriUnlessAlreadyLast) {
  // A "Vantori" suffix is added unless the last part already is exactly "Vantori"; "vantori" and
  // "VantoriX" still get it.
  const std::pair<const char*, const char*> cases[] = {
      {"/Users/p/Games", "/Users/p/Games/Vantori"},
      {"/Users/p/Games/Vantori", "/Users/p/Games/Vantori"},
      {"/Users/p/Games/Vantori/", "/Users/p/Games/Vantori/"},
      {"/Users/p/vantori", "/Users/p/vantori/Vantori"},
      {"/Users/p/Games/", "/Users/p/Games/Vantori"},
      {"/", "/Vantori"},
      {"/Users/p/VantoriX", "/Users/p/VantoriX/Vantori"},
  };
  for (const auto& [chosen, expected] : cases) {
    EXPECT_EQ(vantori_install_folder(chosen), std::filesystem::path(expected)) << chosen;
  }
}

}  // namespace
}  // namespace vantori
