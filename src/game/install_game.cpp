/*
 * Turns one Minecraft version and Fabric loader into an installed folder in a fixed order. It
 * loads the version document and the Fabric profile, then plans Fabric libraries, version
 * libraries, the client jar, the asset objects and the Java runtime into one InstallPlan. It then
 * downloads everything, makes the runtime links and runs the Java check. Each step returns the
 * first failure's text at once, so later steps never run on a partial plan. The plan's classpath
 * and both documents move into the result.
 */
#include "game/install_game.hpp"

#include <system_error>

#include <fmt/format.h>

#include "game/cached_json.hpp"
#include "game/install_items.hpp"
#include "game/install_progress.hpp"
#include "game/java_check.hpp"
#include "game/runtime_paths.hpp"
#include "net/download_all.hpp"
#include "net/http.hpp"
#include "net/json_members.hpp"
#include "state/config.hpp"

namespace vantori {
namespace {

using nlohmann::json;

constexpr std::string_view k_manifest_path = "/mc/game/version_manifest_v2.json";
constexpr std::string_view k_runtime_list_path =
    "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";

// The address of version `mc` in the version manifest.
std::expected<std::string, std::string> version_url(std::string_view mc) {
  // The manifest is fetched on every call and never cached; load_version calls this only when the
  // version document is not readable from its cache.
  auto manifest = get_json(config().version_manifest + std::string(k_manifest_path));
  if (!manifest) return std::unexpected(manifest.error());
  const json& versions = member(*manifest, "versions");
  if (versions.is_array()) {
    for (const auto& entry : versions) {
      const json& id = member(entry, "id");
      // Only the first entry whose id equals mc counts. If that entry's url is not text, the loop
      // stops and the version is reported as absent rather than searching further.
      if (!id.is_string() || id.get_ref<const std::string&>() != mc) continue;
      const json& url = member(entry, "url");
      if (url.is_string()) return url.get<std::string>();
      break;
    }
  }
  return std::unexpected(fmt::format("Minecraft {} no existe", mc));
}

// The cached version document, or else the one the manifest names. A cache that does not read
// (broken, or too long to be a version document) is looked up again, so it mends itself.
std::expected<json, std::string> load_version(const std::filesystem::path& install,
                                              std::string_view mc) {
  auto cache = version_document_path(install, mc);
  if (!cache) return std::unexpected(cache.error());
  // A readable cache wins without touching the network. Any read failure falls through to a fresh
  // lookup that is fetched into the same cache path.
  if (auto cached = read_cached_json(*cache)) return std::move(*cached);
  auto url = version_url(mc);
  if (!url) return std::unexpected(url.error());
  return fetch_json_into_cache(*url, *cache);
}

// The runtime's files and links into the plan; gives the runtime folder.
std::expected<std::filesystem::path, std::string> plan_runtime(const std::filesystem::path& install,
                                                               const json& version,
                                                               InstallPlan& plan) {
  const std::string component = runtime_component(version);
  auto list = get_json(config().runtime_meta + std::string(k_runtime_list_path));
  if (!list) return std::unexpected(list.error());
  auto manifest_url = runtime_manifest_url(*list, component);
  if (!manifest_url) return std::unexpected(manifest_url.error());
  auto folder = runtime_folder(install, component);
  if (!folder) return std::unexpected(folder.error());
  auto manifest = get_json(*manifest_url);
  if (!manifest) return std::unexpected(manifest.error());
  // Remembers where the runtime's items begin, so the check below gets only what add_runtime_files
  // appended, not the libraries, client or assets planned before.
  const std::size_t first_file = plan.items.size();
  if (auto added = add_runtime_files(*manifest, *folder, plan); !added) {
    return std::unexpected(added.error());
  }
  const std::span<const DownloadItem> files(plan.items.begin() + first_file, plan.items.end());
  if (auto checked = check_runtime_paths(*folder, plan.links, files); !checked) {
    return std::unexpected(checked.error());
  }
  return folder;
}

}  // namespace

std::expected<InstallResult, std::string> install_game(const std::filesystem::path& install,
                                                       std::string_view mc, std::string_view loader,
                                                       const StatusCallback& status) {
  const Config& servers = config();
  status("Buscando versión...", 0.0F);

  auto version = load_version(install, mc);
  if (!version) return std::unexpected(version.error());

  auto profile_cache = fabric_profile_path(install, mc, loader);
  if (!profile_cache) return std::unexpected(profile_cache.error());
  auto profile = load_or_fetch_json(
      servers.fabric_meta + fmt::format("/v2/versions/loader/{}/{}/profile/json", mc, loader),
      *profile_cache);
  if (!profile) return std::unexpected(profile.error());

  InstallPlan plan;
  {
    // Filled by the Fabric pass and read by the version pass, so the Fabric libraries must be
    // planned first; the braces drop the set once both passes are done.
    std::set<std::string> fabric_keys;
    if (auto added =
            add_fabric_libraries(*profile, install, servers.fabric_maven, plan, fabric_keys);
        !added) {
      return std::unexpected(added.error());
    }
    if (auto added = add_version_libraries(*version, install, fabric_keys, plan); !added) {
      return std::unexpected(added.error());
    }
  }
  add_client(*version, install, mc, plan);

  const AssetIndexRef index_ref = asset_index_ref(*version);
  auto index_cache = asset_index_path(install, index_ref.id);
  if (!index_cache) return std::unexpected(index_cache.error());
  {
    auto index = load_or_fetch_asset_index(index_ref.url, *index_cache);
    if (!index) return std::unexpected(index.error());
    if (auto added = add_asset_objects(*index, install, servers.asset_objects, plan); !added) {
      return std::unexpected(added.error());
    }
  }

  // Planned last, so its items follow the assets; the folder it gives is needed again after the
  // download to locate java.
  auto runtime_dir = plan_runtime(install, *version, plan);
  if (!runtime_dir) return std::unexpected(runtime_dir.error());

  status("Descargando Minecraft...", 0.0F);
  // Items with a repeated destination are dropped before downloading. The progress callable
  // borrows status, which outlives this call.
  if (auto downloaded =
          download_all(unique_destinations(std::move(plan.items)), minecraft_progress(status));
      !downloaded) {
    return std::unexpected(downloaded.error());
  }
  // Links are made only once every download has succeeded, so the files they point to are already
  // written.
  for (const RuntimeLink& link : plan.links) {
    // An existing link or a missing folder is no reason to stop.
    std::error_code ignored;
    std::filesystem::create_symlink(link.target, link.link, ignored);
  }
  plan.links.clear();

  const std::filesystem::path java = runtime_java(*runtime_dir);
  status("Verificando Java...", 1.0F);
  // Status shows 1.0 here because all downloads are done. A Java that will not start fails the
  // whole install, though its files stay.
  if (auto checked = check_java(java); !checked) return std::unexpected(checked.error());

  return InstallResult{java, std::move(plan.classpath), std::move(*version), std::move(*profile)};
}

}  // namespace vantori
