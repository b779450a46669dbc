// The text helpers stand below everything that uses them: the text folder includes no other
// folder of the launcher, and the platform layer, which net builds on, takes nothing from net.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace vantori {
namespace {

namespace fs = std::filesystem;

// Each file under src/<folder>, its subfolders' too, with the folders of the launcher's headers it
// includes.
std::vector<std::pair<std::string, std::set<std::string>>> includes_of(const std::string& folder) {
  const fs::path root = fs::path(VANTORI_SOURCE_DIR) / "src";
  const std::regex project_include(R"(^\s*#\s*include\s*"([a-z_]+)/[^"]+")");
  std::vector<std::pair<std::string, std::set<std::string>>> files;
  for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".hpp") continue;
    std::ifstream in(entry.path());
    std::set<std::string> folders;
    std::smatch match;
    for (std::string line; std::getline(in, line);)
      if (std::regex_search(line, match, project_include) &&
          fs::is_directory(root / match[1].str()))
        folders.insert(match[1].str());
    files.emplace_back(fs::relative(entry.path(), root / folder).string(), std::move(folders));
  }
  return files;
}

TEST(FolderImports, TextHelpersStandBelowTheirUsers) {
  struct Case {
    std::string folder;
    std::set<std::string> refused;  // empty: every other folder
  };
  const Case cases[] = {{"text", {}}, {"platform", {"net"}}};
  for (const Case& c : cases) {
    const auto files = includes_of(c.folder);
    ASSERT_FALSE(files.empty()) << "no sources in src/" << c.folder;
    for (const auto& [file, folders] : files) {
      for (const std::string& used : folders) {
        if (used == c.folder || (!c.refused.empty() && !c.refused.contains(used))) continue;
        ADD_FAILURE() << "src/" << c.folder << "/" << file << " includes a header of src/" << used;
      }
    }
  }
}

}  // namespace
}  // namespace vantori
