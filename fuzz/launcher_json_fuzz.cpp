// Feeds arbitrary bytes to the launcher.json reader: it must give settings or nothing, never
// crash, hang or read out of bounds; what it accepts must be written and read back as the same
// record. Records, not texts, are compared: the optional-mod map is unordered, so two saves of
// one record may list it in different orders.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/settings_file.hpp"

namespace {

bool same_account(const vantori::Account& a, const vantori::Account& b) {
  if (a.index() != b.index()) return false;
  if (const auto* offline = std::get_if<vantori::OfflineAccount>(&a)) {
    return offline->name == std::get<vantori::OfflineAccount>(b).name;
  }
  const auto& x = std::get<vantori::MicrosoftAccount>(a);
  const auto& y = std::get<vantori::MicrosoftAccount>(b);
  return x.name == y.name && x.uuid == y.uuid && x.access_token == y.access_token &&
         x.refresh_token == y.refresh_token && x.expires_at == y.expires_at;
}

bool same_settings(const vantori::Settings& a, const vantori::Settings& b) {
  if (a.account.has_value() != b.account.has_value()) return false;
  if (a.account && !same_account(*a.account, *b.account)) return false;
  return a.ram_mb == b.ram_mb && a.optional == b.optional && a.install_dir == b.install_dir &&
         a.dark == b.dark && a.video == b.video && a.event_code == b.event_code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto settings = vantori::parse_settings(text);
  if (!settings) return 0;
  const auto again = vantori::parse_settings(vantori::settings_to_json(*settings));
  if (!again || !same_settings(*again, *settings)) std::abort();
  return 0;
}
