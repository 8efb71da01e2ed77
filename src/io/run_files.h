// The files of a run, passed to every routine that writes.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace albedra {

class WeatherFile;
struct SunSource;
class EnergyLog;

struct Io {
  std::ostream& EGEN;     // unit 3: energy file EGEN.DAT
  std::ostream& TRC;      // unit 5: dispatch trace DISPAT.TRC
  std::ostream& PRT;      // unit 9: printed report ALBOUT.PRT
  std::ostream& CON;      // console
  WeatherFile* WEA;       // unit 2: weather file ALBWEA77.dat (null where a test needs none)
  bool EGEN_ON = true;    // false: the energy file is not wanted, its records are not made
  std::vector<std::string>* WARNINGS = nullptr;  // where warning lines are also collected
  SunSource* SUN = nullptr;  // a shared table of the sun positions (null: computed each day)
  EnergyLog* EGEN_LOG = nullptr;  // where the energy file's step records are kept (null: written to EGEN)
};

// A warning line of the run, kept for the caller as well as printed.
inline void collect_warning(Io& io, std::string line) {
  if (io.WARNINGS != nullptr) {
    const std::size_t b = line.find_first_not_of(' ');
    io.WARNINGS->push_back(b == std::string::npos ? std::string() : line.substr(b));
  }
}

}  // namespace albedra
