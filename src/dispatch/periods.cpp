// The year's tariff periods (on-peak, mid-peak, off-peak by day) and the first values of
// the smoothed insolation history.
#include "dispatch/periods.h"

#include <algorithm>

#include "dispatch/forecast.h"
#include "input/weather_day.h"
#include "input/weather_file.h"
#include "io/format.h"

namespace albedra {

void PERIODS(SimState& S, Io& io) {
  Inputs& in = S.inp;
  A2<float, 366, 6>& TPER = S.dsp.TPER;
  const char* BANNER = " SMART DISPATCH SELECTED, TIME PERIODS FOR SCE IN 1985";
  LIST(io.CON, BANNER);
  LIST(io.PRT, BANNER);

  const int32_t NDAYS = std::min(S.run.NDAYS, 366);
  for (int32_t d = 1; d <= NDAYS; ++d) {
    const double DST = (in.IDYLT1 <= d && d <= in.IDYLT2) ? 1.0_r : 0.0_r;
    in.IWEEK = in.IWEEK + 1;
    if (in.IWEEK > 7) in.IWEEK = 1;
    const bool summer = in.ISUMR1 <= d && d <= in.ISUMR2;
    const bool weekday = in.IWEEK <= 5;
    float ONS = 0.0f, ONE = 0.0f, MIDS = 0.0f, MIDE = 0.0f;
    if (weekday) {
      if (summer) {
        ONS = R(12.0_r - DST);
        ONE = R(18.0_r - DST);
        MIDS = R(8.0_r - DST);
        MIDE = R(23.0_r - DST);
      } else {
        ONS = R(17.0_r - DST);
        ONE = R(21.0_r - DST);
        MIDS = R(8.0_r - DST);
        MIDE = R(21.0_r - DST);
      }
    }
    TPER(d, 1) = ONS;
    TPER(d, 4) = ONE;
    TPER(d, 2) = MIDS;
    TPER(d, 5) = MIDE;
    // The off-peak span is the whole day, in standard time.
    TPER(d, 3) = 0.0f;
    TPER(d, 6) = 24.0f;
  }

  // Holidays have no on-peak or mid-peak period; unused entries are below 1.
  const int32_t NVAC = std::min(in.NVAC, 10);
  for (int32_t i = 1; i <= NVAC; ++i) {
    const int32_t d = in.IVAC[i];
    if (d < 1 || d > 366) continue;
    TPER(d, 1) = 0.0f;
    TPER(d, 4) = 0.0f;
    TPER(d, 2) = 0.0f;
    TPER(d, 5) = 0.0f;
  }

  // Seed the insolation history with the clear-sky values of day 1: read day 1 ahead,
  // then put the weather file back just after its header.
  INPUT2(S, io, 1, 0);
  io.WEA->rewind();
  int32_t year = 0;
  io.WEA->read_header_free(year);
  int32_t first = INT(D(S.day.SUNRISE) / in.DELT) + INT(0.751_r / in.DELT);
  int32_t last = INT(D(S.day.SUNSET) / in.DELT) + INT(0.251_r / in.DELT);
  first = std::max(first, 2);
  last = std::min(last, S.run.NSTEP);
  CLRSKY(S, 1, first, last);
  for (int32_t K = first; K <= last; ++K) S.day.DNIAVG[K] = S.day.DNICLR[K];
}

}  // namespace albedra
