// Where the Java runtime's links really lead. A link's text alone says little: links can lead
// through each other and through links an earlier installation left on disk, so each link and
// each file's folder is followed through both before anything is downloaded or linked.
// Reads the disk (never writes); Play thread.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "game/install_items.hpp"
#include "net/download_all.hpp"

namespace vantori {

// Nothing when every link of `links` and the folder of every item of `files` (all below
// `runtime_dir`) stay inside `runtime_dir`, followed through the planned links and what lies on
// disk (an entry already there wins: a planned link cannot replace it). Otherwise the refusal
// naming the first entry that leaves, or that loops.
[[nodiscard]] std::expected<void, std::string> check_runtime_paths(
    const std::filesystem::path& runtime_dir, const std::vector<RuntimeLink>& links,
    std::span<const DownloadItem> files);

}  // namespace vantori
