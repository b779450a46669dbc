// Advisory locks (flock) that a writer holds on a file while it fills it, so that a clean-up of
// leftovers, in this process or another, never removes a file that is still being written.
// Any thread; one lock belongs to one thread at a time.
#pragma once

#include <expected>
#include <filesystem>
#include <system_error>

#include "platform/files/unique_fd.hpp"

namespace vantori {

// Locks the open file `fd` exclusively, without waiting. The lock is held by the descriptor
// given back (a duplicate of `fd`) until that one is closed, so `fd` itself may be closed first.
// Fails with the system's error (resource_unavailable_try_again while another holds it).
[[nodiscard]] std::expected<UniqueFd, std::error_code> lock_exclusively(int fd);

// Whether the open file `fd` is still the one named `path` (the same device and inode): not
// removed nor replaced since it was opened.
[[nodiscard]] bool still_named(int fd, const std::filesystem::path& path);

// Removes the file named `path` when nobody holds its lock: it is opened and locked without
// waiting, and removed while the lock is held and the name still names it. A link there is
// removed as it is (a writer's file is never a link). True when something was removed.
bool remove_unless_locked(const std::filesystem::path& path);

}  // namespace vantori
