// download_all against `curl --parallel --parallel-max 16` on the same files from a local
// server: 2,000 files of 4 KiB, 16 files of 8 MiB and 4 files of 128 MiB. Prints both times,
// their ratio and the downloader's peak memory (maximum resident set of a process that does
// nothing else; the server runs in a process of its own).
// Run: ./build/bench/bench_download [iterations]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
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

const FileSet k_sets[] = {
    {"small", 2000, 4 * 1024}, {"large", 16, 8 * 1024 * 1024}, {"huge", 4, 128 * 1024 * 1024}};

struct Served {
  std::string url;
  std::string digest;
};

std::string path_of(const FileSet& set, int i) {
  return fmt::format("/{}/{}", set.name, i);
}

// Bytes [from, from + n) of file `i`: different for every file, made again on both sides.
void fill(std::string& out, int i, std::size_t from, std::size_t n) {
  out.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    out[k] = static_cast<char>(((from + k) * 31 + static_cast<std::size_t>(i) * 7) & 0xFF);
  }
}

// Serves every set from a child process until the write end of `hold` closes; gives the
// server's port.
int start_server(const int (&hold)[2]) {
  int port_pipe[2];
  if (::pipe(port_pipe) != 0) std::exit(1);
  if (::fork() != 0) {
    ::close(port_pipe[1]);
    int port = 0;
    if (::read(port_pipe[0], &port, sizeof port) != sizeof port) std::exit(1);
    ::close(port_pipe[0]);
    return port;
  }
  ::close(hold[1]);
  vantori::test::TestServer server;
  for (const FileSet& set : k_sets) {
    for (int i = 0; i < set.count; ++i) {
      auto body = std::make_shared<std::string>();
      fill(*body, i, 0, set.size);
      // Handed out in pieces from the one copy: no copy per request.
      server.on("GET", path_of(set, i), [body](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(
            body->size(), "application/octet-stream",
            [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
              sink.write(body->data() + offset, std::min<std::size_t>(length, 1 << 20));
              return true;
            });
      });
    }
  }
  const int port = server.port();
  if (::write(port_pipe[1], &port, sizeof port) != sizeof port) std::_Exit(1);
  char byte = 0;
  while (::read(hold[0], &byte, 1) > 0) {
  }
  std::_Exit(0);
}

std::vector<Served> files_of(const FileSet& set, int port) {
  std::vector<Served> files;
  std::string piece;
  for (int i = 0; i < set.count; ++i) {
    vantori::DigestStream digest(vantori::DigestKind::Sha1);
    for (std::size_t from = 0; from < set.size; from += 1 << 20) {
      fill(piece, i, from, std::min<std::size_t>(set.size - from, 1 << 20));
      digest.update(piece);
    }
    files.push_back({fmt::format("http://127.0.0.1:{}{}", port, path_of(set, i)), digest.hex()});
  }
  return files;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double time_download_all(const std::vector<Served>& files) {
  vantori::test::TempDir dir;
  std::vector<vantori::DownloadItem> items;
  for (std::size_t i = 0; i < files.size(); ++i) {
    vantori::DownloadItem item;
    item.url = files[i].url;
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

struct Measured {
  double best_seconds = 0;
  long peak_kib = 0;
};

// The best of `iterations` runs (after one to warm the pool and the page cache), in a fresh
// process so that its peak memory belongs to this set alone.
Measured measure_download_all(const std::vector<Served>& files, int iterations) {
  int result_pipe[2];
  if (::pipe(result_pipe) != 0) std::exit(1);
  const pid_t pid = ::fork();
  if (pid == 0) {
    time_download_all(files);
    Measured m{1e9, 0};
    for (int i = 0; i < iterations; ++i)
      m.best_seconds = std::min(m.best_seconds, time_download_all(files));
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    m.peak_kib = usage.ru_maxrss;
    if (::write(result_pipe[1], &m, sizeof m) != sizeof m) std::_Exit(1);
    std::_Exit(0);
  }
  ::close(result_pipe[1]);
  Measured m;
  const bool got = ::read(result_pipe[0], &m, sizeof m) == sizeof m;
  ::close(result_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
  return m;
}

double time_curl(const std::vector<Served>& files) {
  vantori::test::TempDir dir;
  const fs::path config = dir.path() / "curl.cfg";
  {
    std::ofstream out(config);
    out << "parallel\nparallel-max = 16\nfail\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
      out << "url = \"" << files[i].url << "\"\n";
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

std::string size_label(std::size_t bytes) {
  return bytes >= 1024 * 1024 ? fmt::format("{} MiB", bytes / (1024 * 1024))
                              : fmt::format("{} KiB", bytes / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  int hold[2];
  if (::pipe(hold) != 0) return 1;
  const int port = start_server(hold);
  ::close(hold[0]);

  std::printf("%-20s %12s %12s %8s %12s\n", "set (best of n)", "download_all", "curl", "ratio",
              "peak memory");
  for (const FileSet& set : k_sets) {
    const auto files = files_of(set, port);
    const Measured ours = measure_download_all(files, iterations);
    double theirs = 1e9;
    for (int i = 0; i < iterations; ++i) theirs = std::min(theirs, time_curl(files));
    const std::string label = fmt::format("{} x {}", set.count, size_label(set.size));
    std::printf("%-20s %10.3f s %10.3f s %7.2fx %8.1f MiB\n", label.c_str(), ours.best_seconds,
                theirs, ours.best_seconds / theirs, static_cast<double>(ours.peak_kib) / 1024.0);
    std::fflush(stdout);
  }
  ::close(hold[1]);  // the server ends
  ::wait(nullptr);
  return 0;
}
