// The local test world as a program: every server the launcher talks to, on 127.0.0.1.
//   vantori-test-world [--port N]
// Prints its address and the event codes it knows, then serves until it is interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unistd.h>

#include "support/test_world.hpp"

int main(int argc, char** argv) {
  using namespace vantori::test;
  WorldOptions options;
  options.pending_polls = 2;  // the sign-in prompt shows for a moment before it is accepted
  options.poll_interval = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      options.port = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--port N]\n", argv[0]);
      return 2;
    }
  }
  // Block the stop signals before the server's threads start, so that only this thread
  // takes them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  try {
    TestWorld world(options);
    std::printf("%s\n", world.base().c_str());
    std::printf("event codes: %s (accepted), %s (ended), %s (rate limited)\n", k_event_code,
                k_ended_event_code, k_limited_event_code);
    if (auto missing = TestWorld::java_missing()) std::printf("note: %s\n", missing->c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "test world: %s\n", e.what());
    return 1;
  }
  return 0;
}
