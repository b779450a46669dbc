/*
 * Builds the download list, classpath and runtime links from the version document, the Fabric
 * profile, the asset index and the runtime manifest. Each name is checked with stays_below before
 * it is joined, so nothing is placed outside its folder. The two library passes share a set of
 * Fabric keys, which lets the version pass skip libraries that Fabric replaces. Only the asset
 * pass touches the disk: it checks each object below the objects folder on up to four threads and
 * plans just those the downloader would fetch. unique_destinations then keeps the first item for
 * each destination.
 */
#include "game/install_items.hpp"

#include <fcntl.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <unordered_set>

#include <fmt/format.h>

#include "game/rules.hpp"
#include "game/safe_path.hpp"
#include "net/json_members.hpp"
#include "net/path_key.hpp"
#include "platform/files/unique_fd.hpp"

namespace vantori {
namespace {

using nlohmann::json;

// Keeps empty parts and always gives at least one: "g::1" gives {"g", "", "1"} and "" gives {""}.
// For the last part substr gets npos, which means up to the end.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// `folder` joined with `relative`, or the refusal naming the entry that `what` describes (only
// made on refusal: the asset pass calls this thousands of times).
template <typename Describe>
std::expected<std::filesystem::path, std::string> below(const std::filesystem::path& folder,
                                                        const std::string& relative,
                                                        Describe&& what) {
  if (!stays_below(relative)) return std::unexpected(path_refusal(what(), relative));
  return folder / relative;
}

// "P/hash": an asset object's place below the objects folder, P the hash's first two bytes.
// Written into `path`, so a loop over thousands of objects reuses one buffer.
void object_path(std::string_view hash, std::string& path) {
  // For hash "abcd" this writes "ab/abcd"; assign replaces the old contents, so the buffer needs
  // no clearing between objects.
  path.assign(hash.substr(0, 2)).append(1, '/').append(hash);
}

// A repeated Play finds thousands of asset objects in place, one stat call each; a few threads
// share them, as the system serves such calls side by side.
constexpr std::size_t k_presence_threads = 4;
constexpr std::size_t k_objects_per_thread = 1024;  // fewer: checked on the calling thread

// For each object of the index (hashes already checked), 1 when the downloader's rule fetches
// its file: missing, or another length. Judged below the open folder by "P/hash" alone; a
// folder that cannot be opened leaves the judgement to the downloader.
std::vector<char> missing_objects(const AssetIndex& index, const std::filesystem::path& folder) {
  // Starts as all 1, so an early return leaves every object to the downloader. char rather than
  // bool gives each index its own byte, so threads writing neighbouring indices never share a
  // packed word.
  std::vector<char> missing(index.size(), 1);
  // A path-only handle of the folder, against which needs_download resolves each "P/hash".
  const UniqueFd folder_fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder_fd.get() < 0) return missing;
  const auto check = [&index, &missing, fd = folder_fd.get()](std::size_t from, std::size_t to) {
    std::string relative;
    for (std::size_t i = from; i < to; ++i) {
      const AssetIndex::Object object = index[i];
      object_path(*object.hash, relative);
      missing[i] = needs_download(fd, relative.c_str(), object.size) ? 1 : 0;
    }
  };
  const std::size_t n = index.size();
  // One thread per 1024 objects, at least one and at most four: 500 objects give 0, clamped to 1;
  // 3000 give 2; 10000 give 9, clamped to 4.
  const std::size_t threads =
      std::clamp<std::size_t>(n / k_objects_per_thread, 1, k_presence_threads);
  {
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) {
      // Each share covers [n*t/threads, n*(t+1)/threads). With n = 3000 and two threads, the
      // helper takes [1500, 3000) and the caller takes [0, 1500), so shares never overlap and each
      // index is written by one thread only.
      const std::size_t from = n * t / threads;
      const std::size_t to = n * (t + 1) / threads;
      try {
        helpers.emplace_back(check, from, to);
      } catch (const std::system_error&) {
        check(from, to);  // no thread to spare: this one does that share too
      }
    }
    // The calling thread checks the first share while the helpers run theirs.
    check(0, n / threads);
  }  // joined here
  return missing;
}

}  // namespace

DownloadItem download_item(std::string url, std::filesystem::path path, const json& sha1,
                           const json& size) {
  // The digest stays empty when sha1 is not text; the size is whatever whole_number makes of the
  // member.
  DownloadItem item;
  item.url = std::move(url);
  item.path = std::move(path);
  item.size = whole_number(size);
  item.digest_kind = DigestKind::Sha1;
  if (sha1.is_string()) item.digest = sha1.get<std::string>();
  return item;
}

std::expected<std::filesystem::path, std::string> version_document_path(
    const std::filesystem::path& install, std::string_view mc) {
  // Joined as paths, so an empty version names versions/.json rather than a path from the root.
  const std::string relative = (std::filesystem::path(mc) / fmt::format("{}.json", mc)).string();
  // For mc "1.20" the relative path is "1.20/1.20.json", checked by stays_below before it is
  // joined to versions.
  return below(install / "versions", relative, [&] { return fmt::format("la versión {}", mc); });
}

std::expected<std::filesystem::path, std::string> fabric_profile_path(
    const std::filesystem::path& install, std::string_view mc, std::string_view loader) {
  // The profile sits beside the version folders, as versions/fabric-1.20-0.15.json. The whole file
  // name goes through stays_below, so a "/" or ".." in mc or loader is judged as part of a path.
  return below(install / "versions", fmt::format("fabric-{}-{}.json", mc, loader),
               [&] { return fmt::format("Fabric {} para {}", loader, mc); });
}

std::expected<std::filesystem::path, std::string> asset_index_path(
    const std::filesystem::path& install, std::string_view index_id) {
  return below(install / "assets" / "indexes", fmt::format("{}.json", index_id),
               [&] { return fmt::format("el índice de assets {}", index_id); });
}

std::expected<std::filesystem::path, std::string> runtime_folder(
    const std::filesystem::path& install, std::string_view component) {
  // The component name is the whole relative path, as in runtime/java-runtime-delta.
  return below(install / "runtime", std::string(component),
               [&] { return fmt::format("el Java {}", component); });
}

std::expected<void, std::string> add_fabric_libraries(const json& profile,
                                                      const std::filesystem::path& install,
                                                      std::string_view maven_base,
                                                      InstallPlan& plan,
                                                      std::set<std::string>& fabric_keys) {
  const json& libraries = member(profile, "libraries");
  if (!libraries.is_array()) return {};
  const auto folder = install / "libraries";
  for (const auto& library : libraries) {
    const std::string name = text_or_empty(member(library, "name"));
    const auto last_colon = name.rfind(':');
    // The key is recorded before the name is validated. "g:a:1" gives "g:a", a four-part "g:a:1:c"
    // gives "g:a:1", and a name without a colon is its own key.
    fabric_keys.insert(last_colon == std::string::npos ? name : name.substr(0, last_colon));

    const auto parts = split(name, ':');
    // Fewer than three parts is refused outright; parts past the fourth are ignored.
    if (parts.size() < 3) {
      return std::unexpected(
          fmt::format("Biblioteca de Fabric sin grupo, nombre y versión: \"{}\"", name));
    }
    std::string group = parts[0];
    std::ranges::replace(group, '.', '/');
    const std::string jar = parts.size() == 3
                                ? fmt::format("{}-{}.jar", parts[1], parts[2])
                                : fmt::format("{}-{}-{}.jar", parts[1], parts[2], parts[3]);
    // Maven layout: "g.h:a:1" maps to g/h/a/1/a-1.jar, and "g.h:a:1:c" maps to g/h/a/1/a-1-c.jar.
    const std::string path = fmt::format("{}/{}/{}/{}", group, parts[1], parts[2], jar);
    auto destination = below(folder, path, [&] { return fmt::format("la biblioteca {}", name); });
    if (!destination) return std::unexpected(destination.error());

    const json& url = member(library, "url");
    // A library's own url wins over maven_base. Trailing slashes are stripped, so "base/" and
    // "base" both give base/path with a single slash.
    std::string base = url.is_string() ? url.get<std::string>() : std::string(maven_base);
    while (!base.empty() && base.back() == '/') base.pop_back();
    // The classpath takes a copy before the destination is moved into the item, so both hold the
    // same path, in Fabric order.
    plan.classpath.push_back(*destination);
    plan.items.push_back(download_item(fmt::format("{}/{}", base, path), std::move(*destination),
                                       member(library, "sha1"), member(library, "size")));
  }
  return {};
}

std::expected<void, std::string> add_version_libraries(const json& version,
                                                       const std::filesystem::path& install,
                                                       const std::set<std::string>& fabric_keys,
                                                       InstallPlan& plan) {
  const json& libraries = member(version, "libraries");
  if (!libraries.is_array()) return {};
  const auto folder = install / "libraries";
  for (const auto& library : libraries) {
    // Only an object with a "rules" member is filtered; a library without one always applies.
    if (library.is_object() && library.contains("rules") && !rules_allow(library["rules"])) {
      continue;
    }
    const std::string name = text_or_empty(member(library, "name"));
    // The Fabric profile's copy of a library wins; a classifier build (a fourth part) stays.
    if (std::ranges::count(name, ':') <= 2) {
      const auto parts = split(name, ':');
      // A name with no colon is its own key; otherwise the key is group:artifact, so "g:a:2" is
      // skipped when Fabric's "g:a:1" recorded "g:a".
      const std::string key = parts.size() < 2 ? name : parts[0] + ":" + parts[1];
      if (fabric_keys.contains(key)) continue;
    }
    const json& artifact = member(member(library, "downloads"), "artifact");
    const json& path = member(artifact, "path");
    // A library with no artifact path is skipped silently, adding neither an item nor a classpath
    // entry.
    if (!path.is_string()) continue;
    auto destination = below(folder, path.get<std::string>(),
                             [&] { return fmt::format("la biblioteca {}", name); });
    if (!destination) return std::unexpected(destination.error());
    plan.classpath.push_back(*destination);
    plan.items.push_back(download_item(text_or_empty(member(artifact, "url")),
                                       std::move(*destination), member(artifact, "sha1"),
                                       member(artifact, "size")));
  }
  return {};
}

void add_client(const json& version, const std::filesystem::path& install, std::string_view mc,
                InstallPlan& plan) {
  const json& client = member(member(version, "downloads"), "client");
  // Joined without below, relying on mc having already passed version_document_path.
  auto path = install / "versions" / std::string(mc) / fmt::format("{}.jar", mc);
  plan.classpath.push_back(path);
  plan.items.push_back(download_item(text_or_empty(member(client, "url")), std::move(path),
                                     member(client, "sha1"), member(client, "size")));
}

AssetIndexRef asset_index_ref(const json& version) {
  const json& index = member(version, "assetIndex");
  return {text_or_empty(member(index, "id")), text_or_empty(member(index, "url"))};
}

std::expected<void, std::string> add_asset_objects(const AssetIndex& index,
                                                   const std::filesystem::path& install,
                                                   std::string_view object_base,
                                                   InstallPlan& plan) {
  std::string relative;
  // The first pass checks every object before any disk work, so one bad hash refuses the whole
  // index with no items added.
  for (std::size_t i = 0; i < index.size(); ++i) {
    const AssetIndex::Object object = index[i];
    // The folder is the hash's first two bytes, which must be whole characters.
    const std::string_view hash = object.hash.value_or(std::string_view());
    // A UTF-8 continuation byte has 10 as its top bits. Refusing one in third place keeps the
    // two-byte folder name from splitting a multi-byte character. A hash of "ab" passes, while "a"
    // or no hash at all fails.
    const bool usable = object.hash && hash.size() >= 2 &&
                        (hash.size() == 2 || (static_cast<unsigned char>(hash[2]) & 0xC0) != 0x80);
    if (!usable) return std::unexpected(fmt::format("Hash no válido en el asset {}", object.name));
    object_path(hash, relative);
    if (!stays_below(relative)) {
      return std::unexpected(path_refusal(fmt::format("el asset {}", object.name), relative));
    }
  }

  const auto folder = install / "assets" / "objects";
  const std::vector<char> missing = missing_objects(index, folder);
  // When every object is present, this returns before building the seen set.
  if (std::ranges::find(missing, 1) == missing.end()) return {};
  // One file per hash: the first object names it, with its own size deciding above.
  std::unordered_set<std::string_view> seen;
  seen.reserve(index.size());
  for (std::size_t i = 0; i < index.size(); ++i) {
    const AssetIndex::Object object = index[i];
    // The hash is marked seen even when its first object is present, so a later object with that
    // hash is never planned, whatever its own size.
    if (!seen.insert(*object.hash).second || !missing[i]) continue;
    object_path(*object.hash, relative);
    DownloadItem item;
    item.url = fmt::format("{}/{}", object_base, relative);
    item.path = folder / relative;
    // The size comes from the index entry, and the hash doubles as the SHA-1 digest to check.
    item.size = object.size;
    item.digest_kind = DigestKind::Sha1;
    item.digest = std::string(*object.hash);
    plan.items.push_back(std::move(item));
  }
  return {};
}

std::string runtime_component(const json& version) {
  const json& component = member(member(version, "javaVersion"), "component");
  return component.is_string() ? component.get<std::string>() : "java-runtime-delta";
}

std::expected<std::string, std::string> runtime_manifest_url(const json& runtime_list,
                                                             std::string_view component) {
  // Only the "mac-os" list is read; an absent platform or component gives null and falls through
  // to the error.
  const json& builds = member(member(runtime_list, "mac-os"), component);
  if (builds.is_array() && !builds.empty()) {
    // Only the first build is considered: if its manifest url is not text, later builds are not
    // tried.
    const json& url = member(member(builds.front(), "manifest"), "url");
    if (url.is_string()) return url.get<std::string>();
  }
  return std::unexpected(fmt::format("No hay Java {} para {}", component, "mac-os"));
}

std::expected<void, std::string> add_runtime_files(const json& manifest,
                                                   const std::filesystem::path& runtime_dir,
                                                   InstallPlan& plan) {
  const json& files = member(manifest, "files");
  if (!files.is_object()) return {};
  // nlohmann's default object keeps its keys sorted, which gives the byte order the header
  // describes.
  for (const auto& [key, entry] : files.items()) {
    const json& type = member(entry, "type");
    if (!type.is_string()) continue;
    const bool is_file = type == "file";
    const bool is_link = type == "link";
    // Entries of any other type, and entries whose type is not text, add nothing.
    if (!is_file && !is_link) continue;
    // Both files and links go through below, so a link's own place is checked as well as its
    // target.
    auto path = below(runtime_dir, key, [&] { return fmt::format("el archivo de Java {}", key); });
    if (!path) return std::unexpected(path.error());
    if (is_file) {
      const json& raw = member(member(entry, "downloads"), "raw");
      auto item = download_item(text_or_empty(member(raw, "url")), std::move(*path),
                                member(raw, "sha1"), member(raw, "size"));
      const json& executable = member(entry, "executable");
      // Only a JSON true makes the file executable; a missing or non-boolean member leaves it
      // false.
      item.executable = executable.is_boolean() && executable.get<bool>();
      plan.items.push_back(std::move(item));
    } else {
      std::string target = text_or_empty(member(entry, "target"));
      // A link leading out of the runtime would let a later download write outside it.
      if (!link_stays_inside(key, target)) {
        return std::unexpected(path_refusal(fmt::format("el enlace de Java {}", key), target));
      }
      plan.links.push_back({std::move(*path), std::move(target)});
    }
  }
  return {};
}

std::vector<DownloadItem> unique_destinations(std::vector<DownloadItem> items) {
  std::unordered_set<std::string> seen;
  seen.reserve(items.size());
  std::erase_if(items, [&seen](const DownloadItem& item) {
    // erase_if keeps the surviving items in order, so the first item for each destination stays in
    // its planned place.
    return !seen.insert(place_key(item.path.native())).second;
  });
  return items;
}

std::filesystem::path runtime_java(const std::filesystem::path& runtime_dir) {
  return runtime_dir / "jre.bundle/Contents/Home/bin/java";
}

}  // namespace vantori
