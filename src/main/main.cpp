#include <cstdio>
#include <cstdlib>

#include "main/launcher_main.hpp"

int main(int argc, char** argv) {
  const int status = vantori::launcher_main(argc, argv);
  // The window and everything it owned are gone and launcher.json is saved. Detached workers
  // (Play, sign-in, skin, pack, video, start-up) may still run: ending here, without static
  // destructors, keeps them from racing the teardown of what they still use.
  std::fflush(nullptr);
  std::_Exit(status);
}
