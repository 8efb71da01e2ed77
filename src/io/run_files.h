// The files of a run, passed to every routine that writes.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace albedra {

class WeatherFile;
struct SunSource;
class EnergyLog;

// The warnings of a run by kind: how often each came, on which days, and its first lines.
// A warning repeated on every step is one kind with a count, not thousands of lines.
struct WarningLog {
  static constexpr std::size_t KEPT = 3;  // lines kept of each kind
  struct Kind {
    std::string text;                    // the warning without its day
    std::vector<std::string> variables;  // the plant variables it is about (else empty)
    std::size_t count = 0;
    int32_t first_day = 0, last_day = 0;  // 0: not a warning of a day
    std::vector<std::string> lines;       // the first KEPT lines, with their day
  };
  std::vector<Kind> kinds;  // in the order of their first line

  // One warning line: its text and, for a warning of the run, the day it came on.
  void add(std::string text, int32_t day = 0, std::vector<std::string> variables = {}) {
    Kind* k = nullptr;
    for (Kind& e : kinds) {
      if (e.text == text) {
        k = &e;
        break;
      }
    }
    if (k == nullptr) {
      kinds.push_back(Kind{text, std::move(variables), 0, day, day, {}});
      k = &kinds.back();
    }
    ++k->count;
    k->last_day = day;
    if (k->lines.size() < KEPT) k->lines.push_back(day > 0 ? text + " ON DAY " + std::to_string(day) : text);
  }
};

struct Io {
  std::ostream& EGEN;     // unit 3: energy file EGEN.DAT
  std::ostream& TRC;      // unit 5: dispatch trace DISPAT.TRC
  std::ostream& PRT;      // unit 9: printed report ALBOUT.PRT
  std::ostream& CON;      // console
  WeatherFile* WEA;       // unit 2: weather file ALBWEA77.dat (null where a test needs none)
  bool EGEN_ON = true;    // false: the energy file is not wanted, its records are not made
  WarningLog* WARNINGS = nullptr;  // where warning lines are also collected
  SunSource* SUN = nullptr;  // a shared table of the sun positions (null: computed each day)
  EnergyLog* EGEN_LOG = nullptr;  // where the energy file's step records are kept (null: written to EGEN)
};

// A warning line of the run, kept for the caller as well as printed; `day` for a warning of
// a day of the run (the line then ends "ON DAY n").
inline void collect_warning(Io& io, const std::string& line, int32_t day = 0) {
  if (io.WARNINGS != nullptr) {
    const std::size_t b = line.find_first_not_of(' ');
    io.WARNINGS->add(b == std::string::npos ? std::string() : line.substr(b), day);
  }
}

}  // namespace albedra
