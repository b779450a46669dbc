/*
 * Turns the exception being handled into player text by rethrowing it; bad_alloc is caught before
 * std::exception, which it derives from.
 */
#include "state/worker_guard.hpp"

#include <exception>
#include <new>

namespace vantori {

std::string escaped_text() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "No hay memoria suficiente";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Error inesperado";
  }
}

}  // namespace vantori
