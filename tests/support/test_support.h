// Helpers shared by the tests: a fresh state with string streams, and data paths.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>

#include "driver/state.h"
#include "io/units.h"

namespace albedra::test {

// A fresh simulation state (every plant-file default) with in-memory output streams.
struct Fixture {
  SimState S{};
  std::ostringstream egen, trc, prt, con;
  Io io{egen, trc, prt, con, nullptr};
};

// The shared folder beside the repository (specification, weather data), or empty when
// it is absent: tests that need it skip.
std::filesystem::path shared_dir();

// The albedra program built with the tests.
std::filesystem::path albedra_bin();

// A fresh scratch directory for a whole-run test.
std::filesystem::path scratch_dir(const std::string& name);

// Write text to a file.
void write_file(const std::filesystem::path& p, const std::string& text);
std::string read_file(const std::filesystem::path& p);

}  // namespace albedra::test
