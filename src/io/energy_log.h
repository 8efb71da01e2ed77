// The energy file's step records: written one at a time, or kept as numbers while the run
// goes on and formatted all together at its end (the same bytes either way).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace albedra {

// One step of the energy file: gross electric output and parasitic power (MW(e)), the
// forced and scheduled outage flags.
struct EnergyRecord {
  float GPFT;
  float PARMW;
  int32_t IFORC;
  int32_t ISCHED;
};

// The record as "2F8.3, 2I2".
void write_energy_record(std::ostream& os, const EnergyRecord& r);
// The same record appended to a text (the usual values laid out directly, the same bytes).
void append_energy_record(std::string& text, const EnergyRecord& r);

// Records kept in order, in room made once for the expected number (a run that goes beyond
// it still keeps them all); write() formats them in one pass.
class EnergyLog {
 public:
  explicit EnergyLog(std::size_t expected) { recs_.reserve(expected); }

  void add(const EnergyRecord& r) { recs_.push_back(r); }
  std::size_t size() const { return recs_.size(); }
  // Every record kept, in order.
  void write(std::ostream& os) const;

 private:
  std::vector<EnergyRecord> recs_;
};

}  // namespace albedra
