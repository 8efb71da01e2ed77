// albedra: annual performance of a solar power tower plant with two-tank storage.
#include <iostream>

#include "cli/commands.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  return albedra::cli::main(argc, argv, std::cout, std::cerr);
}
