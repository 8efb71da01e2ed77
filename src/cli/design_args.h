// The design and economics options shared by albedra run and albedra sweep: --design,
// --costs, --prices and --set.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "albedra/albedra.h"

namespace albedra::cli {

struct DesignArgs {
  std::string design, costs, prices;
  std::vector<std::string> set;  // NAME=VALUES
};

// Adds --design, --costs, --prices (and --set when with_set) to a subcommand.
void add_design_options(CLI::App* sub, DesignArgs& a, bool with_set);

// What the options give, read and checked before anything runs (throws InputError naming the
// file, the key and the accepted range).
struct DesignInputs {
  Design design;
  std::shared_ptr<const Costs> costs;  // null: the defaults
  std::vector<std::pair<std::string, std::string>> explicit_values;  // --set, in order
  // the text that tells one such set of inputs from another (for a sweep's fingerprint)
  std::string fingerprint() const;
};
DesignInputs read_design_inputs(const DesignArgs& a);

}  // namespace albedra::cli
