// The files, classpath and links that the game's documents ask for, built as plain lists
// without touching the network; only the asset objects look at the disk. Any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/asset_index.hpp"
#include "net/download_all.hpp"

namespace vantori {

// One symbolic link of the runtime manifest, made after the download.
struct RuntimeLink {
  std::filesystem::path link;  // the runtime folder joined with the manifest key
  std::string target;          // the entry's "target", or empty
};

// A SHA-1-checked item. `sha1` and `size` are the entry's members (JSON null when missing): a
// text digest is checked, a whole non-negative number is the expected size.
[[nodiscard]] DownloadItem download_item(std::string url, std::filesystem::path path,
                                         const nlohmann::json& sha1, const nlohmann::json& size);

// What an installation downloads, in download order, with the classpath and the runtime links.
struct InstallPlan {
  std::vector<DownloadItem> items;
  std::vector<std::filesystem::path> classpath;
  std::vector<RuntimeLink> links;
};

// Cache files and folders of the installation below `install`; each refuses a version, loader,
// index id or component that would place the file outside its folder.
[[nodiscard]] std::expected<std::filesystem::path, std::string> version_document_path(
    const std::filesystem::path& install, std::string_view mc);
[[nodiscard]] std::expected<std::filesystem::path, std::string> fabric_profile_path(
    const std::filesystem::path& install, std::string_view mc, std::string_view loader);
[[nodiscard]] std::expected<std::filesystem::path, std::string> asset_index_path(
    const std::filesystem::path& install, std::string_view index_id);
[[nodiscard]] std::expected<std::filesystem::path, std::string> runtime_folder(
    const std::filesystem::path& install, std::string_view component);

// The Fabric profile's libraries (no rules), each key (name up to its last ":") added to
// `fabric_keys`. `maven_base` serves libraries that give no "url".
[[nodiscard]] std::expected<void, std::string> add_fabric_libraries(
    const nlohmann::json& profile, const std::filesystem::path& install,
    std::string_view maven_base, InstallPlan& plan, std::set<std::string>& fabric_keys);

// The version document's libraries that apply to this machine and that Fabric does not replace.
[[nodiscard]] std::expected<void, std::string> add_version_libraries(
    const nlohmann::json& version, const std::filesystem::path& install,
    const std::set<std::string>& fabric_keys, InstallPlan& plan);

// The client jar versions/{mc}/{mc}.jar, last on the classpath. `mc` must have passed
// version_document_path.
void add_client(const nlohmann::json& version, const std::filesystem::path& install,
                std::string_view mc, InstallPlan& plan);

// The asset index's "id" and "url" texts of the version document (empty when missing).
struct AssetIndexRef {
  std::string id;
  std::string url;
};
[[nodiscard]] AssetIndexRef asset_index_ref(const nlohmann::json& version);

// The asset index's objects still to fetch from `object_base`, by member name in byte order:
// the first object of each hash, when its file is missing or has another length (the
// downloader's rule, judged here so that present files cost no item). Reads the disk.
[[nodiscard]] std::expected<void, std::string> add_asset_objects(
    const AssetIndex& index, const std::filesystem::path& install, std::string_view object_base,
    InstallPlan& plan);

// "javaVersion"."component", else "java-runtime-delta".
[[nodiscard]] std::string runtime_component(const nlohmann::json& version);

// The manifest address of the component's first macOS runtime in the runtime list, else
// "No hay Java {} para {}".
[[nodiscard]] std::expected<std::string, std::string> runtime_manifest_url(
    const nlohmann::json& runtime_list, std::string_view component);

// The manifest's files (items) and links, by key in byte order, below `runtime_dir`.
[[nodiscard]] std::expected<void, std::string> add_runtime_files(
    const nlohmann::json& manifest, const std::filesystem::path& runtime_dir, InstallPlan& plan);

// The items with the first of each destination only, however it is spelt ("a//b" is "a/b"): a
// real asset index lists some objects under two names, and two threads writing one file at
// once would clash.
[[nodiscard]] std::vector<DownloadItem> unique_destinations(std::vector<DownloadItem> items);

// The Java program inside the runtime folder.
[[nodiscard]] std::filesystem::path runtime_java(const std::filesystem::path& runtime_dir);

}  // namespace vantori
