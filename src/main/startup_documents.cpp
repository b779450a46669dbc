/*
 * Turns the parsed latest.json and ads.json into plain values: announced_update filters the
 * announcement, and ad_entries maps the two slot keys to entries.
 */
#include "main/startup_documents.hpp"

#include "net/https_address.hpp"
#include "net/json_members.hpp"
#include "state/config.hpp"

namespace vantori {

std::optional<Announcement> announced_update(const nlohmann::json& latest) {
  const auto& version = member(latest, "version");
  const auto& address = member(latest, "macos");
  // Both members must be text; a missing member, a number or null gives no update.
  if (!version.is_string() || !address.is_string()) return std::nullopt;
  Announcement announcement{version.get<std::string>(), address.get<std::string>()};
  // A non-https address drops the whole announcement, even when the version is new.
  if (!is_https_address(announcement.address)) return std::nullopt;
  // Equality only: an older published version also replaces this one.
  if (announcement.version == k_launcher_version) return std::nullopt;
  return announcement;
}

std::array<std::optional<AdEntry>, 2> ad_entries(const nlohmann::json& ads) {
  std::array<std::optional<AdEntry>, 2> entries;
  // Index i of k_ad_keys is slot i of the result, so "left" fills entries[0].
  for (std::size_t i = 0; i < k_ad_keys.size(); ++i) {
    const auto& value = member(ads, k_ad_keys[i]);
    if (value.is_null()) continue;
    AdEntry& entry = entries[i].emplace();
    entry.image = optional_text(member(value, "image"));
    entry.title = text_or_empty(member(value, "title"));
    entry.url = text_or_empty(member(value, "url"));
  }
  return entries;
}

}  // namespace vantori
