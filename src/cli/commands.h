// The albedra command: the fixed-name run and the subcommands.
#pragma once

#include <filesystem>
#include <ostream>

namespace albedra {

// A whole run in directory dir with the fixed file names (ALBNML.DAT and ALBWEA77.dat read,
// ALBOUT.PRT, EGEN.DAT and DISPAT.TRC written); console lines to console, error messages
// to errors.  Returns the exit status: 0 completed, 1 a component stopped the run, 2 an
// input error (nothing written).
int ALBEDRA(const std::filesystem::path& dir, std::ostream& console, std::ostream& errors);

namespace cli {

// The albedra command line: no arguments or a directory runs the fixed-name run; else a
// subcommand.  Returns the exit status.
int main(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace cli
}  // namespace albedra
