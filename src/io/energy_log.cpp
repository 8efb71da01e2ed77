#include "io/energy_log.h"

#include <string>

#include "io/format.h"

namespace albedra {

namespace {

const PreparedFormat RECORD("2F8.3, 2I2");
constexpr std::size_t RECORD_CHARS = 21;

}  // namespace

void write_energy_record(std::ostream& os, const EnergyRecord& r) {
  WRITE(os, RECORD, r.GPFT, r.PARMW, r.IFORC, r.ISCHED);
}

void EnergyLog::write(std::ostream& os) const {
  std::string text;
  text.reserve(recs_.size() * RECORD_CHARS);
  for (const EnergyRecord& r : recs_) WRITE(text, RECORD, r.GPFT, r.PARMW, r.IFORC, r.ISCHED);
  os.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace albedra
