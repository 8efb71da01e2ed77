// The run driver.
#pragma once

#include <filesystem>
#include <ostream>
#include <string_view>

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

// A whole run in directory dir with the fixed file names; console lines to console,
// error messages to errors.  Returns the exit status: 0 completed, 1 a component stopped
// the run, 2 an input error.
int ALBEDRA(const std::filesystem::path& dir, std::ostream& console, std::ostream& errors);

// The run on files already open: plant file text and weather file given, outputs to io.
// Throws InputError or RunTerminated.  Used by ALBEDRA, tests and benchmarks.
void SIMULATE(SimState& S, Io& io, std::string_view plant_text, std::string_view plant_name);

}  // namespace albedra
