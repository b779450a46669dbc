#include "auth/skin_lookup.hpp"

#include <thread>
#include <utility>

#include "images/decode_image.hpp"
#include "images/fetch_texture.hpp"
#include "net/json_members.hpp"
#include "state/config.hpp"
#include "state/worker_guard.hpp"

namespace vantori {

namespace {

// The player id: a Microsoft account's stored UUID, or the name looked up for an offline one.
std::optional<std::string> player_id(const Account& account) {
  if (const auto* ms = std::get_if<MicrosoftAccount>(&account)) return ms->uuid;
  // Offline names hold only letters, digits and "_", so they go into the path as they are.
  auto answer =
      get_json(config().mojang_api + "/users/profiles/minecraft/" + account_name(account));
  if (!answer) return std::nullopt;
  return optional_text(member(*answer, "id"));
}

// The base64 "value" of the first property of the session profile.
std::optional<std::string> textures_value(const std::string& id) {
  auto profile = get_json(config().session_server + "/session/minecraft/profile/" + id);
  if (!profile) return std::nullopt;
  return optional_text(member(first_element(member(*profile, "properties")), "value"));
}

}  // namespace

SkinEntry find_skin_entry(const Account& account) {
  const auto id = player_id(account);
  if (!id) return {};
  const auto value = textures_value(*id);
  if (!value) return {};
  return read_textures_property(*value);
}

std::string with_https(std::string_view address) {
  constexpr std::string_view from = "http://";
  std::string out;
  out.reserve(address.size() + 8);
  std::size_t pos = 0;
  for (auto hit = address.find(from); hit != std::string_view::npos;
       hit = address.find(from, pos)) {
    out.append(address.substr(pos, hit - pos)).append("https://");
    pos = hit + from.size();
  }
  out.append(address.substr(pos));
  return out;
}

namespace {

// The lookup itself; the thread's body guards it.
void fetch_skin(const Account& account, GuiContext& gui, SharedState& state) {
  const std::string name = account_name(account);
  const SkinEntry entry = find_skin_entry(account);
  const auto bytes = fetch_picture(with_https(entry.url.value_or(config().default_skin)));
  if (!bytes) return;
  auto picture = decode_image(*bytes);
  if (!picture) return;
  TextureHandle texture =
      gui.load_texture("skin-" + name, std::move(*picture), TextureOptions{TextureFilter::Nearest});
  if (!texture) return;
  state.with_lock([&](SharedFields& s) {
    s.skin = SkinTexture{std::move(texture), name, entry.slim};
  });
  gui.request_repaint();
}

}  // namespace

void fetch_skin_thread(Account account, GuiHandle gui, SharedHandle state) {
  // Nothing of the lookup is reported, not even what escapes it.
  run_worker([&] { fetch_skin(account, *gui, *state); });
}

void start_fetch_skin(Account account, GuiHandle gui, SharedHandle state) {
  std::thread(fetch_skin_thread, std::move(account), std::move(gui), std::move(state)).detach();
}

}  // namespace vantori
