#include "support/child_groups.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace vantori::test {

namespace {

// Far more than a test runs at once. 0 marks a free slot.
constexpr std::size_t k_most_live_groups = 512;

constexpr std::array k_ending_signals{SIGTERM, SIGINT, SIGHUP};

// One table for the whole process: the signal handler can reach nothing else. Lock-free
// atomics only, since the handler may run on any thread at any point.
std::array<std::atomic<pid_t>, k_most_live_groups> live_groups{};
static_assert(std::atomic<pid_t>::is_always_lock_free);

// Async-signal-safe: atomics, kill, sigaction and raise only.
void end_live_groups(int signal) {
  const int saved_errno = errno;
  for (auto& slot : live_groups) {
    if (const pid_t pgid = slot.load(); pgid > 0) (void)::kill(-pgid, SIGKILL);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  (void)::sigaction(signal, &fallback, nullptr);
  // Blocked while the handler runs: it ends the program as soon as the handler returns.
  (void)::raise(signal);
  errno = saved_errno;
}

void install_handler() {
  for (const int signal : k_ending_signals) {
    struct sigaction before {};
    (void)::sigaction(signal, nullptr, &before);
    // A signal the program was told to ignore (nohup) or handles itself stays so.
    if (before.sa_handler != SIG_DFL || (before.sa_flags & SA_SIGINFO) != 0) continue;
    struct sigaction ending {};
    ending.sa_handler = end_live_groups;
    sigemptyset(&ending.sa_mask);
    for (const int other : k_ending_signals) sigaddset(&ending.sa_mask, other);
    ending.sa_flags = SA_RESTART;
    (void)::sigaction(signal, &ending, nullptr);
  }
}

}  // namespace

void note_live_group(pid_t pgid) {
  static const bool installed = (install_handler(), true);
  (void)installed;
  for (auto& slot : live_groups) {
    pid_t free = 0;
    if (slot.compare_exchange_strong(free, pgid)) return;
  }
  ADD_FAILURE() << "more than " << k_most_live_groups << " children at once: the group " << pgid
                << " would outlive a test program ended by a signal";
}

void forget_group(pid_t pgid) {
  for (auto& slot : live_groups) {
    pid_t noted = pgid;
    if (slot.compare_exchange_strong(noted, 0)) return;
  }
}

}  // namespace vantori::test
