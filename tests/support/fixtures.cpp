/*
 * Creates and removes temporary folders, and writes, reads and lists files for tests, using only
 * the standard filesystem and streams.
 */
#include "support/fixtures.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vantori::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vantori-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place and creates the folder; on failure it throws rather than
  // keep an empty path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Errors go to ec, so a folder that is already gone does not throw from the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::filesystem::path& path) {
  // One read of the known size: some files (the test world's Java runtime) are megabytes.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  // The file is opened at its end (ate), so tellg gives its size.
  std::string out(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  // Shrinks the text to what was actually read, in case the file got shorter meanwhile.
  out.resize(static_cast<std::size_t>(in.gcount()));
  return out;
}

void write_sparse_file(const std::filesystem::path& path, std::uintmax_t size) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).close();
  std::filesystem::resize_file(path, size);  // truncate(2): the length without blocks
}

std::map<std::string, std::string> files_below(const std::filesystem::path& folder) {
  std::map<std::string, std::string> found;
  if (!std::filesystem::exists(folder)) return found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    // Keys are relative: folder/a/b.txt becomes "a/b.txt".
    if (e.is_regular_file()) found[e.path().lexically_relative(folder).string()] = read_file(e);
  }
  return found;
}

}  // namespace vantori::test
