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

// After a completed run of `days` days: storage that never came near its capacity (judged
// on a whole year only).  `peak` is the largest stored energy [MWh(t)].
std::vector<PlantWarning> storage_use_warnings(const PlantValues& v, double peak, int32_t days);

}  // namespace albedra
