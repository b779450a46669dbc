// Replacing the running program's file by a new one, and starting it again. Used by the
// self-update on its worker thread; any thread may call these.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace vantori {

// Copies `replacement` next to the running program (as "<program>.new", with the program's
// file mode), then renames the copy over the program in one step. Whatever stands at
// "<program>.new" is removed first and the copy is created exclusively, never through a link.
// Gives the program's path, or the system's failure text ("{path}: {text}"); a failed copy is
// removed and the program stays as it was.
[[nodiscard]] std::expected<std::filesystem::path, std::string> replace_running_program(
    const std::filesystem::path& replacement);

// Starts `program` with `arguments` after its path, without waiting for it; a failed start
// is ignored.
void start_program(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// Ends the whole process at once with `status`: no destructors and no exit handlers run, so
// the other threads stop where they are.
[[noreturn]] void end_process(int status);

}  // namespace vantori
