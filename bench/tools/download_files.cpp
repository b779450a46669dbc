// The downloader as a program of its own, for bench_download's whole-process pairing with curl:
// download_all on the files a list names, as the launcher runs it.
// Run: bench_download_tool LIST [ROOTS]
// LIST holds one file a line: address, destination and SHA-1, separated by tabs. ROOTS is a PEM
// file trusted beside the built-in roots (a local TLS server's root).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net/download_all.hpp"
#include "state/config.hpp"

namespace {

std::string read_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<vantori::DownloadItem> read_list(const char* path) {
  std::vector<vantori::DownloadItem> items;
  std::istringstream lines(read_text(path));
  for (std::string line; std::getline(lines, line);) {
    const auto first = line.find('\t');
    const auto second = line.find('\t', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    vantori::DownloadItem item;
    item.url = line.substr(0, first);
    item.path = line.substr(first + 1, second - first - 1);
    item.digest = line.substr(second + 1);
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s LIST [ROOTS]\n", argv[0]);
    return 2;
  }
  if (argc > 2) {
    vantori::Config config = vantori::default_config();
    config.extra_roots = read_text(argv[2]);
    vantori::set_config(std::move(config));
  }
  auto items = read_list(argv[1]);
  if (items.empty()) {
    std::fprintf(stderr, "%s: no files listed\n", argv[1]);
    return 2;
  }
  const auto result = vantori::download_all(std::move(items), {});
  if (!result) {
    std::fprintf(stderr, "download_all failed: %s\n", result.error().c_str());
    return 1;
  }
  return 0;
}
