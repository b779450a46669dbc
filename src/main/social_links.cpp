/*
 * Builds the bar's three links on each call, reading the targets from config() and pairing each
 * with its embedded icon bytes.
 */
#include "main/social_links.hpp"

#include "embedded/icon_discord_png.hpp"
#include "embedded/icon_github_png.hpp"
#include "embedded/icon_x_png.hpp"
#include "state/config.hpp"

namespace vantori {

std::array<SocialLink, 3> social_links() {
  const Config& c = config();
  return {{
      {"X", c.link_x, embedded::icon_x_png()},
      {"GitHub", c.link_github, embedded::icon_github_png()},
      {"Discord", c.link_discord, embedded::icon_discord_png()},
  }};
}

}  // namespace vantori
