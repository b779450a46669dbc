#include "game/play.hpp"

namespace vantori {

// Placeholders until the Play road lands.
void start_play(Settings& /*settings*/, const SharedHandle& /*shared*/, const GuiHandle& /*gui*/,
                bool /*autoplay*/) {}

void play_thread(PlayRequest /*request*/) {}

std::expected<void, std::string> run_play(const PlayRequest& /*request*/) {
  return std::unexpected(std::string("Jugar no está disponible todavía"));
}

}  // namespace vantori
