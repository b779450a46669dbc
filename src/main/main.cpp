#include "main/launcher_main.hpp"

int main(int argc, char** argv) {
  return vantori::launcher_main(argc, argv);
}
