// download_all against `curl --parallel --parallel-max 16` on the same files from a local
// server: 2,000 files of 4 KiB and 16 files of 8 MiB. Prints both times and their ratio.
// Run: ./build/bench/bench_download [iterations]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "net/digest.hpp"
#include "net/download_all.hpp"
#include "support/fixtures.hpp"
#include "support/test_server.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct FileSet {
  std::string name;
  int count;
  std::size_t size;
};

struct Served {
  std::string path;
  std::string digest;
};

// Serves `set` under /<set name>/<i> with bodies that differ per file.
std::vector<Served> serve(vantori::test::TestServer& server, const FileSet& set) {
  std::vector<Served> files;
  for (int i = 0; i < set.count; ++i) {
    std::string body(set.size, '\0');
    for (std::size_t k = 0; k < body.size(); ++k) {
      body[k] = static_cast<char>((k * 31 + static_cast<std::size_t>(i) * 7) & 0xFF);
    }
    const std::string path = fmt::format("/{}/{}", set.name, i);
    files.push_back({path, vantori::digest_hex(vantori::DigestKind::Sha1, body)});
    server.serve(path, std::move(body));
  }
  return files;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double time_download_all(const vantori::test::TestServer& server,
                         const std::vector<Served>& files) {
  vantori::test::TempDir dir;
  std::vector<vantori::DownloadItem> items;
  for (std::size_t i = 0; i < files.size(); ++i) {
    vantori::DownloadItem item;
    item.url = server.url(files[i].path);
    item.path = dir.path() / std::to_string(i);
    item.digest = files[i].digest;
    items.push_back(std::move(item));
  }
  const auto start = Clock::now();
  auto result = vantori::download_all(std::move(items), {});
  const double elapsed = seconds_since(start);
  if (!result) {
    std::fprintf(stderr, "download_all failed: %s\n", result.error().c_str());
    std::exit(1);
  }
  return elapsed;
}

double time_curl(const vantori::test::TestServer& server, const std::vector<Served>& files) {
  vantori::test::TempDir dir;
  const fs::path config = dir.path() / "curl.cfg";
  {
    std::ofstream out(config);
    out << "parallel\nparallel-max = 16\nfail\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
      out << "url = \"" << server.url(files[i].path) << "\"\n";
      out << "output = \"" << (dir.path() / std::to_string(i)).string() << "\"\n";
    }
  }
  // curl 7.88 draws its parallel progress meter even when silent: keep it off the table.
  const fs::path errors = dir.path() / "curl.err";
  const std::string command =
      "curl --silent --show-error -K '" + config.string() + "' 2>'" + errors.string() + "'";
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double elapsed = seconds_since(start);
  if (status != 0) {
    std::fprintf(stderr, "curl failed with status %d: %s\n", status,
                 vantori::test::read_file(errors).c_str());
    std::exit(1);
  }
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  vantori::test::TestServer server;
  const FileSet sets[] = {{"small", 2000, 4 * 1024}, {"large", 16, 8 * 1024 * 1024}};

  std::printf("%-24s %12s %12s %8s\n", "set (best of n)", "download_all", "curl", "ratio");
  for (const FileSet& set : sets) {
    const auto files = serve(server, set);
    time_download_all(server, files);  // warm the connection pool and the page cache
    double ours = 1e9;
    double theirs = 1e9;
    for (int i = 0; i < iterations; ++i) {
      ours = std::min(ours, time_download_all(server, files));
      theirs = std::min(theirs, time_curl(server, files));
      server.reset_counts();
    }
    const std::string label = fmt::format("{} x {} KiB", set.count, set.size / 1024);
    std::printf("%-24s %10.3f s %10.3f s %7.2fx\n", label.c_str(), ours, theirs, ours / theirs);
  }
  return 0;
}
