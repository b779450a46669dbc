// The last line of every detached worker: nothing that escapes a worker's body ends the process.
// An exception (std::bad_alloc under a memory limit, say) becomes the worker's failure text, or
// is dropped where the worker reports nothing. Any thread; everything runs on the calling one.
#pragma once

#include <expected>
#include <string>

namespace vantori {

// The player's text for the exception being handled: "No hay memoria suficiente" for
// std::bad_alloc, what() for other standard exceptions, "Error inesperado" for anything else.
// Call only inside a catch block.
[[nodiscard]] std::string escaped_text();

// `body()`, an expected<T, std::string>; an exception escaping it gives its escaped_text().
template <class Body>
auto worker_result(Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (...) {
    return std::unexpected(escaped_text());
  }
}

// Runs `body` and drops whatever escapes it: around the whole of a detached thread's body, and
// around steps whose failures the worker does not report.
template <class Body>
void run_worker(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

}  // namespace vantori
