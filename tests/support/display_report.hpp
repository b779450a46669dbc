// What the X display and its clients were doing, for a failure that waited on the display: an
// X call that did not end or a frame that never came. It names the server's process, its display
// number and every process that listens on that number's sockets, each process's state and wait
// channel (the server, the window manager, this program's threads and its children), and
// whether a new client gets the server's answer. Any thread; needs DISPLAY.
#pragma once

#include <string>

namespace vantori::test {

// The machine's load is not in it: a stuck child's description, which it is added to, has it.
[[nodiscard]] std::string display_report();

// Fails the current test once with `why`, the display report and the machine's load; later calls
// in the same test add nothing (one stuck server makes every later wait fail too).
void fail_with_display_report(const std::string& why);

}  // namespace vantori::test
