/*
 * Both callables capture status by reference and turn done/total into a status line, with done
 * divided by total as the fraction.
 */
#include "game/install_progress.hpp"

#include <fmt/format.h>

namespace vantori {
namespace {

float fraction(std::size_t done, std::size_t total) {
  // Both counts become float, so 3 of 4 gives 0.75.
  return static_cast<float>(done) / static_cast<float>(total);
}

}  // namespace

ProgressCallback minecraft_progress(const StatusCallback& status) {
  return [&status](std::size_t done, std::size_t total) {
    status(fmt::format("Descargando Minecraft ({}/{})", done, total), fraction(done, total));
  };
}

ProgressCallback mods_progress(const StatusCallback& status) {
  return [&status](std::size_t done, std::size_t total) {
    status(fmt::format("Actualizando mods ({}/{})", done, total), fraction(done, total));
  };
}

}  // namespace vantori
