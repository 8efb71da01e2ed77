// How a run stops early.
#pragma once

#include <stdexcept>
#include <string>

namespace albedra {

// A bad or missing input file.  The message names the file (and the line, the group and
// the variable where known); the run ends with it and a non-zero exit status.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A component met an impossible curve or table.  It has written its error records;
// the driver ends the run with "!!! Run terminated by error !!!".
struct RunTerminated : std::runtime_error {
  RunTerminated() : std::runtime_error("!!! Run terminated by error !!!") {}
};

}  // namespace albedra
