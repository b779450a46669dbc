// The one spelling that every spelling of a path shares, by which two destinations are known to
// be the same file. Pure, any thread.
#pragma once

#include <string>
#include <string_view>

namespace vantori {

// `path` (without ".." components) with "." components and repeated "/" dropped, so
// "mods/./a.jar", "mods//a.jar" and "./mods/a.jar" give "mods/a.jar", and "/x//./y" gives
// "/x/y". A final "/" stays: it names a folder, never the file. Without ".." this lexical form
// names the same file whatever links lie between.
[[nodiscard]] std::string place_key(std::string_view path);

}  // namespace vantori
