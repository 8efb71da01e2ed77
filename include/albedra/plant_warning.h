// One warning on a plant that cannot work as meant.
#pragma once

#include <string>
#include <vector>

namespace albedra {

// One warning on a plant: what happens and what to change, and the variables it is about.
struct PlantWarning {
  std::string text;
  std::vector<std::string> variables;  // "EMAX", "ESMIN1", ...
};

}  // namespace albedra
