// Progress callables that turn the downloader's (done, total) into status lines. They borrow the
// status callback, which must outlive them; safe from the downloader's threads when it is.
#pragma once

#include "state/shared_state.hpp"

namespace vantori {

// "Descargando Minecraft ({}/{})" with done / total.
[[nodiscard]] ProgressCallback minecraft_progress(const StatusCallback& status);
// "Actualizando mods ({}/{})" with done / total.
[[nodiscard]] ProgressCallback mods_progress(const StatusCallback& status);

}  // namespace vantori
