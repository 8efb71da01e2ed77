// The plant input file: eleven groups with their defaults, echo, conversions and checks.
#pragma once

#include <string_view>

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

// Reads the eleven groups from the plant file text (title line included), echoes them to
// the report, converts NDAF, NDAL and IWEEK, and writes the notes, checks and the dispatch
// selection.  Throws InputError naming the file, the group, the variable and the line.
void INPUT1(SimState& S, Io& io, std::string_view plant_text, std::string_view file_name);

// Reads the groups of the plant file text into S (inputs and the start value of ES), with
// every check, writing nothing (see read_plant_values).
void read_plant(SimState& S, std::string_view plant_text, std::string_view file_name);

// The same for inputs already read into S (see read_plant_values): warnings, echo, conversions,
// notes, checks and the dispatch selection.
void INPUT1(SimState& S, Io& io);

}  // namespace albedra
