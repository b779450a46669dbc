// The three link buttons of the bottom bar: name (also the icon texture's name), target address
// (a build setting) and embedded icon. Any thread (read-only after the build settings are set).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace vantori {

struct SocialLink {
  const char* name;                    // "X", "GitHub", "Discord"
  std::string target;                  // opened on a click, shown as the hover text
  std::span<const std::uint8_t> icon;  // PNG, 96 x 96
};

// In the bar's order: X, GitHub, Discord; targets from config().
[[nodiscard]] std::array<SocialLink, 3> social_links();

}  // namespace vantori
