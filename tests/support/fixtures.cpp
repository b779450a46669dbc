#include "support/fixtures.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vantori::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vantori-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace vantori::test
