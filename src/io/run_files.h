// The files of a run, passed to every routine that writes.
#pragma once

#include <ostream>

namespace albedra {

class WeatherFile;

struct Io {
  std::ostream& EGEN;     // unit 3: energy file EGEN.DAT
  std::ostream& TRC;      // unit 5: dispatch trace DISPAT.TRC
  std::ostream& PRT;      // unit 9: printed report ALBOUT.PRT
  std::ostream& CON;      // console
  WeatherFile* WEA;       // unit 2: weather file ALBWEA77.dat (null where a test needs none)
};

}  // namespace albedra
