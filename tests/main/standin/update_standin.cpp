// A launcher stand-in for the self-update tests: runs the start-up worker as the launcher does
// right after its window opens, against the servers its environment names. It ends with the
// worker's exit status when the worker ends the process; otherwise it prints the status line
// and ends with 3.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <thread>

#include "main/startup_worker.hpp"
#include "platform/process/program_arguments.hpp"
#include "settings/settings_file.hpp"
#include "support/fast_net_config.hpp"
#include "support/fixtures.hpp"
#include "support/headless_gui.hpp"

int main(int argc, char** argv) {
  using namespace vantori;
  set_program_arguments(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
  const char* server = std::getenv("VANTORI_STANDIN_SERVER");
  const char* roots = std::getenv("VANTORI_STANDIN_ROOTS");
  if (server == nullptr || roots == nullptr) return 2;
  Config c = test::fast_net_config();
  c.asset_server = server;
  c.event_server = server;
  c.extra_roots = test::read_file(roots);
  set_config(c);

  auto shared = std::make_shared<SharedState>();
  auto gui = std::make_shared<test::HeadlessGui>();
  std::thread worker(startup_worker, StartupInput{settings_folder(), std::nullopt, shared, gui});
  worker.join();
  const auto status = shared->with_lock([](SharedFields& s) { return s.status_text; });
  std::fputs(status.c_str(), stdout);
  return 3;
}
