// Checks on relative paths that server documents supply, so that nothing they name lands outside
// the folder it belongs to. Pure, any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vantori {

// The installer's refusal of `path`, supplied for the entry that `what` describes.
[[nodiscard]] std::string path_refusal(std::string_view what, std::string_view path);

// True when `relative` is neither absolute nor holds a ".." component or a NUL byte.
[[nodiscard]] bool stays_below(const std::filesystem::path& relative);

// True when a symbolic link at `link` (relative to `root`, itself checked by stays_below) with
// the text `target` points at a place inside `root`, judged by the path text alone from the
// folder that really holds the link ("a/b/" is the link "b" in "a"). A NUL byte leaves.
[[nodiscard]] bool link_stays_inside(const std::filesystem::path& link, std::string_view target);

}  // namespace vantori
