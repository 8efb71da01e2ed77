// albedra: annual performance of a solar power tower plant with two-tank storage.
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "driver/driver.h"

namespace {

const char* const USAGE =
    "usage: albedra [DIR]\n"
    "\n"
    "Simulates a year of a solar power tower plant with thermal storage.  Runs in DIR\n"
    "(default: the current directory) with the fixed file names:\n"
    "  ALBNML.DAT    plant input file (read)\n"
    "  ALBWEA77.dat  weather file (read)\n"
    "  ALBOUT.PRT    printed report (written)\n"
    "  EGEN.DAT      energy file, one record per time step (written)\n"
    "  DISPAT.TRC    dispatch trace (written)\n"
    "Progress lines go to standard output, error messages to standard error.\n"
    "Exit status: 0 run completed, 1 stopped by a component error, 2 input error.\n"
    "\n"
    "  -h, --help     this text\n"
    "  --version      the version\n";

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dir = ".";
  if (argc > 2) {
    std::cerr << "albedra: too many arguments\n" << USAGE;
    return 2;
  }
  if (argc == 2) {
    const std::string a = argv[1];
    if (a == "-h" || a == "--help") {
      std::cout << USAGE;
      return 0;
    }
    if (a == "--version") {
      std::cout << "albedra " << ALBEDRA_VERSION << '\n';
      return 0;
    }
    if (!a.empty() && a[0] == '-') {
      std::cerr << "albedra: unknown option " << a << '\n' << USAGE;
      return 2;
    }
    dir = a;
    if (!std::filesystem::is_directory(dir)) {
      std::cerr << "albedra: " << a << " is not a directory\n";
      return 2;
    }
  }
  std::ios::sync_with_stdio(false);
  return albedra::ALBEDRA(dir, std::cout, std::cerr);
}
