/*
 * Starts a detached worker thread, reporting a refusal instead of throwing; report_refused_task
 * then clears busy and sets the error line in shared state.
 */
#include "ui/start_worker.hpp"

#include <system_error>
#include <thread>

namespace vantori {

bool start_detached(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void report_refused_task(const SharedHandle& shared) {
  shared->with_lock([](SharedFields& s) {
    s.busy = false;
    s.error_text = "No se pudo iniciar la tarea: el sistema no admite más hilos";
  });
}

}  // namespace vantori
