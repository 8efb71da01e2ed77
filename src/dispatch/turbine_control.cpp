#include "dispatch/turbine_control.h"

namespace albedra {

void turbine_begin_start(SimState&) {}
void turbine_stay_off(SimState&) {}
void turbine_wait_ready(SimState&) {}
void turbine_fix_timing(SimState&, float) {}
float turbine_ramp_power(const SimState&, float) { return 0; }
float turbine_ramp_floor(const SimState&) { return 0; }
void turbine_ramp_request(SimState&, Io&, int32_t, int32_t, int32_t, float) {}
void turbine_complete_start(SimState&) {}
void turbine_abandon_start(SimState&, Io&, int32_t) {}
void turbine_run_rated(SimState&) {}
void turbine_run_derated(SimState&) {}
void turbine_shutdown(SimState&) {}

}  // namespace albedra
