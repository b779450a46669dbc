// What the start-up worker reads from latest.json and ads.json, taken from the parsed answers.
// Pure; any thread.
#pragma once

#include <array>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vantori {

struct Announcement {
  std::string version;
  std::string address;  // https address of the new program for macOS
};

// The launcher that latest.json announces, when it differs from this one and comes over https.
[[nodiscard]] std::optional<Announcement> announced_update(const nlohmann::json& latest);

// One ad of ads.json before its picture is fetched.
struct AdEntry {
  std::optional<std::string> image;  // the picture's address when "image" is a text
  std::string title;                 // empty when not a text
  std::string url;                   // empty when not a text
};

// The slot keys of ads.json, slot 0 first.
inline constexpr std::array<const char*, 2> k_ad_keys{"left", "right"};

// Per slot, the ad that replaces it; none where the key is missing or null, so the slot keeps
// what it holds. A value that is not an object still gives an ad, without picture or texts.
[[nodiscard]] std::array<std::optional<AdEntry>, 2> ad_entries(const nlohmann::json& ads);

}  // namespace vantori
