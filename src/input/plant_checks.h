// Plants that cannot work as meant: values each within its range that together defeat the
// plant's design (no storage for a design where every MWh passes through storage, a turbine
// that storage cannot feed, ...).  Such a plant runs as given; these are its warnings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "albedra/plant_warning.h"

namespace albedra {

struct PlantValues;

// The warnings on a plant's values, before it runs (none for the default plant).
std::vector<PlantWarning> plant_warnings(const PlantValues& v);

// What a completed run of `days` days shows (judged on a whole year only): storage that never
// came near its capacity (`peak`, the largest stored energy [MWh(t)]), a field that delivers
// far more or less than the receiver's rating at the year's best field efficiency (`efmax`,
// with the receiver's design loss `xlrdp` [MW(t)]).
std::vector<PlantWarning> run_warnings(const PlantValues& v, double peak, int32_t days, double efmax, double xlrdp);

}  // namespace albedra
