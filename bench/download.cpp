// download_all against `curl --parallel --parallel-max 16` on the same files from one local
// server, over http and over https: 2,000 files of 4 KiB, 16 files of 8 MiB and 4 files of
// 128 MiB. Two measures:
// - whole process, what a player waits for: the downloader as a program of its own
//   (bench_download_tool) and curl, run in turns, each into a new folder; wall time, CPU time
//   (user + system) and peak memory of each process (wait4), given as ratios ours / curl's
//   (min / median / max of the pairs);
// - in-process, warm: download_all's best time in a process that already ran it once (its
//   connections open, its page cache warm), and that process's peak memory.
// The https server's certificate is issued by a root made for the run, which both sides trust
// beside their own (the launcher through its extra roots, curl through --cacert).
// Run: ./build/bench/bench_download [iterations [set [protocol]]], set one of small, large, huge
// and protocol http or https; all of them when not given.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "net/digest.hpp"
#include "net/download_all.hpp"
#include "state/config.hpp"
#include "support/fixtures.hpp"
#include "support/serving_thread.hpp"
#include "support/test_server.hpp"
#include "support/tls_server.hpp"

extern char** environ;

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

// The one local server of both sides, in a process of its own.
struct Servers {
  int http_port = 0;
  int https_port = 0;
  fs::path root;  // the PEM root the https server's certificate is issued by
};

// Answers from the one copy of `body`, handed out in pieces: no copy per request.
vantori::test::Handler serving(std::shared_ptr<std::string> body) {
  return [body](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(
        body->size(), "application/octet-stream",
        [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          sink.write(body->data() + offset, std::min<std::size_t>(length, 1 << 20));
          return true;
        });
  };
}

void write_all(int fd, const void* data, std::size_t size) {
  if (::write(fd, data, size) != static_cast<ssize_t>(size)) std::_Exit(1);
}

void read_all(int fd, void* data, std::size_t size) {
  if (::read(fd, data, size) != static_cast<ssize_t>(size)) std::exit(1);
}

// Serves every set over http and https from a child process until the write end of `hold`
// closes.
Servers start_servers(const int (&hold)[2]) {
  int info[2];
  if (::pipe(info) != 0) std::exit(1);
  if (::fork() != 0) {
    ::close(info[1]);
    Servers servers;
    std::size_t root_size = 0;
    read_all(info[0], &servers.http_port, sizeof servers.http_port);
    read_all(info[0], &servers.https_port, sizeof servers.https_port);
    read_all(info[0], &root_size, sizeof root_size);
    std::string root(root_size, '\0');
    read_all(info[0], root.data(), root.size());
    servers.root = root;
    ::close(info[0]);
    return servers;
  }
  ::close(hold[1]);
  // httplib's own server for http, set up as the TLS one: the test server records every request,
  // which costs more than the answer here.
  auto plain = std::make_shared<httplib::Server>();
  plain->new_task_queue = [] { return new httplib::ThreadPool(64); };
  plain->set_keep_alive_max_count(100000);
  plain->set_tcp_nodelay(true);
  auto routes = std::make_shared<std::map<std::string, vantori::test::Handler>>();
  vantori::test::TlsServer tls(vantori::test::TlsCertificate::FromTestRoot);
  for (const FileSet& set : k_sets) {
    for (int i = 0; i < set.count; ++i) {
      auto body = std::make_shared<std::string>();
      fill(*body, i, 0, set.size);
      (*routes)[path_of(set, i)] = serving(body);
      tls.on(path_of(set, i), serving(body));
    }
  }
  plain->Get(".*", [routes](const httplib::Request& req, httplib::Response& res) {
    if (const auto it = routes->find(req.path); it != routes->end()) {
      it->second(req, res);
    } else {
      res.status = 404;
    }
  });
  const auto bound = vantori::test::bind_loopback(*plain);
  if (!bound) std::_Exit(1);
  vantori::test::ServingThread serving_plain(plain, *bound);
  if (!serving_plain.wait_serving()) std::_Exit(1);
  const int http_port = bound->port;
  const std::string tls_base = tls.url();
  const int https_port = std::atoi(tls_base.substr(tls_base.rfind(':') + 1).c_str());
  const std::string root = tls.certificate().string();
  const std::size_t root_size = root.size();
  write_all(info[1], &http_port, sizeof http_port);
  write_all(info[1], &https_port, sizeof https_port);
  write_all(info[1], &root_size, sizeof root_size);
  write_all(info[1], root.data(), root.size());
  char byte = 0;
  while (::read(hold[0], &byte, 1) > 0) {
  }
  std::_Exit(0);
}

struct Protocol {
  const char* name;
  const char* scheme;
  bool tls;
};

const Protocol k_protocols[] = {{"http", "http", false}, {"https", "https", true}};

std::vector<Served> files_of(const FileSet& set, const Protocol& protocol, int port) {
  std::vector<Served> files;
  std::string piece;
  for (int i = 0; i < set.count; ++i) {
    vantori::DigestStream digest(vantori::DigestKind::Sha1);
    for (std::size_t from = 0; from < set.size; from += 1 << 20) {
      fill(piece, i, from, std::min<std::size_t>(set.size - from, 1 << 20));
      digest.update(piece);
    }
    files.push_back(
        {fmt::format("{}://127.0.0.1:{}{}", protocol.scheme, port, path_of(set, i)), digest.hex()});
  }
  return files;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// --- In-process, warm ------------------------------------------------------------------------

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
Measured measure_download_all(const std::vector<Served>& files, const fs::path& root,
                              int iterations) {
  int result_pipe[2];
  if (::pipe(result_pipe) != 0) std::exit(1);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!root.empty()) {
      vantori::Config config = vantori::default_config();
      config.extra_roots = vantori::test::read_file(root);
      vantori::set_config(std::move(config));
    }
    time_download_all(files);
    Measured m{1e9, 0};
    for (int i = 0; i < iterations; ++i)
      m.best_seconds = std::min(m.best_seconds, time_download_all(files));
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    m.peak_kib = usage.ru_maxrss;
    write_all(result_pipe[1], &m, sizeof m);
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

// --- Whole process ---------------------------------------------------------------------------

struct Run {
  double wall = 0;  // seconds
  double cpu = 0;   // seconds, user + system
  double peak = 0;  // MiB, maximum resident set
};

double seconds_of(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs `args` with its error output in `errors` and gives what it cost. posix_spawn shares this
// process's memory until the program starts, so the peak is the program's own.
Run run_program(const std::vector<std::string>& args, const fs::path& errors) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto start = Clock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "%s: cannot start: %s\n", argv[0], std::strerror(spawned));
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Run run{seconds_since(start), seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime),
          static_cast<double>(usage.ru_maxrss) / 1024.0};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed with status %d: %s\n", argv[0], status,
                 vantori::test::read_file(errors).c_str());
    std::exit(1);
  }
  return run;
}

Run run_tool(const std::vector<Served>& files, const fs::path& root) {
  vantori::test::TempDir dir;
  const fs::path list = dir.path() / "files.tsv";
  {
    std::ofstream out(list);
    for (std::size_t i = 0; i < files.size(); ++i) {
      out << files[i].url << '\t' << (dir.path() / std::to_string(i)).string() << '\t'
          << files[i].digest << '\n';
    }
  }
  std::vector<std::string> args{VANTORI_DOWNLOAD_TOOL, list.string()};
  if (!root.empty()) args.push_back(root.string());
  return run_program(args, dir.path() / "tool.err");
}

Run run_curl(const std::vector<Served>& files, const fs::path& root) {
  vantori::test::TempDir dir;
  const fs::path config = dir.path() / "curl.cfg";
  {
    std::ofstream out(config);
    // No proxy, as the launcher: every address is 127.0.0.1.
    out << "parallel\nparallel-max = 16\nfail\nsilent\nshow-error\nnoproxy = \"*\"\n";
    if (!root.empty()) out << "cacert = \"" << root.string() << "\"\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
      out << "url = \"" << files[i].url << "\"\n";
      out << "output = \"" << (dir.path() / std::to_string(i)).string() << "\"\n";
    }
  }
  // curl 7.88 draws its parallel progress meter even when silent: it goes to the error file.
  return run_program({"curl", "-q", "-K", config.string()}, dir.path() / "curl.err");
}

struct Spread {
  double min = 0;
  double median = 0;
  double max = 0;
};

Spread spread_of(std::vector<double> values) {
  std::ranges::sort(values);
  const std::size_t n = values.size();
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {values.front(), median, values.back()};
}

struct Pairing {
  Spread wall, cpu, peak;  // ratios ours / curl's
  Run ours, theirs;        // medians
};

// `iterations` pairs after one pair not counted, the side that runs first alternating.
Pairing measure_pairs(const std::vector<Served>& files, const fs::path& root, int iterations) {
  std::vector<double> wall, cpu, peak;
  std::vector<Run> ours, theirs;
  for (int i = -1; i < iterations; ++i) {
    Run a;
    Run b;
    if (i % 2 == 0) {
      a = run_tool(files, root);
      b = run_curl(files, root);
    } else {
      b = run_curl(files, root);
      a = run_tool(files, root);
    }
    if (i < 0) continue;
    ours.push_back(a);
    theirs.push_back(b);
    wall.push_back(a.wall / b.wall);
    cpu.push_back(a.cpu / b.cpu);
    peak.push_back(a.peak / b.peak);
  }
  const auto median_run = [](const std::vector<Run>& runs) {
    std::vector<double> w, c, p;
    for (const Run& r : runs) {
      w.push_back(r.wall);
      c.push_back(r.cpu);
      p.push_back(r.peak);
    }
    return Run{spread_of(w).median, spread_of(c).median, spread_of(p).median};
  };
  return {spread_of(wall), spread_of(cpu), spread_of(peak), median_run(ours), median_run(theirs)};
}

std::string size_label(std::size_t bytes) {
  return bytes >= 1024 * 1024 ? fmt::format("{} MiB", bytes / (1024 * 1024))
                              : fmt::format("{} KiB", bytes / 1024);
}

std::string spread_label(const Spread& s) {
  return fmt::format("{:.2f} / {:.2f} / {:.2f}", s.min, s.median, s.max);
}

std::string run_label(const Run& r) {
  return fmt::format("{:.3f} s {:.3f} s {:.1f} MiB", r.wall, r.cpu, r.peak);
}

}  // namespace

int main(int argc, char** argv) {
  const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string only_set = argc > 2 ? argv[2] : "";
  const std::string only_protocol = argc > 3 ? argv[3] : "";
  int hold[2];
  if (::pipe(hold) != 0) return 1;
  const Servers servers = start_servers(hold);
  ::close(hold[0]);

  std::printf(
      "whole process: bench_download_tool / curl --parallel --parallel-max 16, %d alternated "
      "pairs (ratios min / median / max; medians as wall, CPU, peak memory)\n",
      iterations);
  std::printf("%-14s %-6s %-20s %-20s %-20s %-28s %-28s\n", "set", "proto", "wall ratio",
              "CPU ratio", "peak memory ratio", "ours (median)", "curl (median)");
  struct Warm {
    std::string label;
    const char* protocol;
    Measured measured;
  };
  std::vector<Warm> warm;
  for (const Protocol& protocol : k_protocols) {
    if (!only_protocol.empty() && only_protocol != protocol.name) continue;
    const int port = protocol.tls ? servers.https_port : servers.http_port;
    const fs::path root = protocol.tls ? servers.root : fs::path();
    for (const FileSet& set : k_sets) {
      if (!only_set.empty() && only_set != set.name) continue;
      const auto files = files_of(set, protocol, port);
      const std::string label = fmt::format("{} x {}", set.count, size_label(set.size));
      const Pairing p = measure_pairs(files, root, iterations);
      std::printf("%-14s %-6s %-20s %-20s %-20s %-28s %-28s\n", label.c_str(), protocol.name,
                  spread_label(p.wall).c_str(), spread_label(p.cpu).c_str(),
                  spread_label(p.peak).c_str(), run_label(p.ours).c_str(),
                  run_label(p.theirs).c_str());
      std::fflush(stdout);
      warm.push_back({label, protocol.name, measure_download_all(files, root, iterations)});
    }
  }
  std::printf(
      "\nin-process, warm: download_all's best of %d after one run, peak memory of that "
      "process\n",
      iterations);
  std::printf("%-14s %-6s %12s %12s\n", "set", "proto", "best", "peak memory");
  for (const Warm& w : warm) {
    std::printf("%-14s %-6s %10.3f s %8.1f MiB\n", w.label.c_str(), w.protocol,
                w.measured.best_seconds, static_cast<double>(w.measured.peak_kib) / 1024.0);
  }
  ::close(hold[1]);  // the server ends
  ::wait(nullptr);
  std::error_code ignored;
  fs::remove_all(servers.root.parent_path(), ignored);  // the server's certificates
  return 0;
}
