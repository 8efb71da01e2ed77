// Sun position: elevation and azimuth at a local standard clock time; sunrise and sunset.
#pragma once

#include "state/state.h"
#include "io/run_files.h"

namespace albedra {

// Sun at day DAY (1 = first day of the weather file) and local standard time
// HOUR:AMINUT:SECOND.  EL degrees above the horizon; AZ degrees from south, west positive.
// On the first call of a new day sets SUNRISE, SUNSET and DAYLST.
void SUNPOS(SimState& S, Io& io, float DAY, float HOUR, float AMINUT, float SECOND, float& EL,
            float& AZ);

}  // namespace albedra
