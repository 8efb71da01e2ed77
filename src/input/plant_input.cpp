#include "input/plant_input.h"

namespace albedra {

void INPUT1(SimState&, Io&, std::string_view, std::string_view) {}

}  // namespace albedra
