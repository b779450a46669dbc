#include <cstdio>

int main() {
  std::fputs("Vantori Launcher: the window is not built yet.\n", stderr);
  return 0;
}
