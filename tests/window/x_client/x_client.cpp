// An X client for the display tests, in two ways:
//   x_client reconnect COUNT  opens and closes the display COUNT times, as fast as a client can
//                             (a program opening the display once per case), each time asking
//                             the server one round trip; the first failure is printed, exit 1.
//   x_client grab SECONDS     grabs the server, says "grabbed" once it holds the grab, and
//                             holds it for SECONDS: a client that keeps every other one waiting.
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int reconnect(int count) {
  for (int i = 0; i < count; ++i) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
      std::fprintf(stderr, "x_client: connection %d of %d to %s failed\n", i + 1, count,
                   XDisplayName(nullptr));
      return 1;
    }
    XSync(display, False);
    XCloseDisplay(display);
  }
  return 0;
}

int grab(int seconds) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x_client: cannot open %s\n", XDisplayName(nullptr));
    return 1;
  }
  XGrabServer(display);
  XSync(display, False);
  std::printf("grabbed\n");
  std::fflush(stdout);
  sleep(static_cast<unsigned>(seconds));
  XCloseDisplay(display);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "reconnect") == 0) return reconnect(std::atoi(argv[2]));
  if (argc == 3 && std::strcmp(argv[1], "grab") == 0) return grab(std::atoi(argv[2]));
  std::fprintf(stderr, "usage: x_client reconnect COUNT | x_client grab SECONDS\n");
  return 2;
}
