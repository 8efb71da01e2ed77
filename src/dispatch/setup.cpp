// Daily set-up of the value-maximizing dispatch: the day's forecast, the days without a
// peak, and the storage thresholds SCO1, SCO2, SCO3.
#include "dispatch/setup.h"

#include <algorithm>
#include <cmath>

#include "dispatch/forecast.h"
#include "io/format.h"

namespace albedra {

void DISP(SimState& S, Io& io, int32_t NDA, int32_t KSR, int32_t KSS) {
  const Inputs& in = S.inp;
  DispatchState& p = S.dsp;
  DayArrays& d = S.day;

  // Today's forecast starts from the smoothed history of the past days.
  for (int32_t K = KSR; K <= KSS; ++K) d.SUNAP[K] = d.DNIAVG[K];

  p.NEXD = NDA + 1;
  if (p.NEXD == 367) p.NEXD = 1;
  p.NEXXD = p.NEXD + 1;
  if (p.NEXXD == 367) p.NEXXD = 1;

  // A day without a peak gets today's sunset as its on-peak and mid-peak times.
  for (const int32_t day : {NDA, p.NEXD, p.NEXXD}) {
    if (p.TPER(day, 4) == 0.0f) {
      p.TPER(day, 4) = d.SUNSET;
      p.TPER(day, 5) = d.SUNSET;
      p.TPER(day, 1) = d.SUNSET;
      p.TPER(day, 2) = d.SUNSET;
    }
  }

  PREDICT(S, KSR, KSS);
  p.PHBTS = 0.0f;
  CLRSKY(S, NDA, KSR, KSS);

  SCOVER(S, KSR, KSS, NDA, p.SMAX);
  p.SCO1 = R(D(in.EMAX) - p.SMAX);
  p.SCO2 = std::max(p.SCO1, 0.0f);
  // Tomorrow's peak ends at another time: leave room for tomorrow's accumulation.
  if (std::fabs(D(p.TPER(NDA, 4)) - p.TPER(p.NEXD, 4)) > 0.1_r) {
    SCOVER(S, KSR, KSS, p.NEXD, p.SMAX);
    p.SCO2 = R(std::max(D(in.EMAX) - p.SMAX, 0.0));
  }

  // Energy to run at full rating from the mid-peak start to the peak's end on the next
  // two days, less today's forecast.
  const float X = R((D(p.TPER(p.NEXD, 4)) - p.TPER(p.NEXD, 2)) * in.TPFSL - p.PHBT);
  const float Y = R((D(p.TPER(p.NEXXD, 4)) - p.TPER(p.NEXXD, 2)) * in.TPFSL - p.PHBT);
  p.SCO3 = R(std::min(D(std::max({X, Y, 0.0f})) + p.SCO2, D(in.EMAX)));

  if (in.IDISP == 1 && in.IDF1 <= NDA && NDA <= in.IDF2) {
    WRITE(io.TRC, "' ****************** DAY', I5, ' ****************'", NDA);
    for (int32_t j = 1; j <= 3; ++j) {
      WRITE(io.TRC, "' PERIOD ', I2, ' NDA:', 2F6.2, '   NEXD:', 2F6.2, '   NEXXD:', 2F6.2", j,
            p.TPER(NDA, j), p.TPER(NDA, j + 3), p.TPER(p.NEXD, j), p.TPER(p.NEXD, j + 3),
            p.TPER(p.NEXXD, j), p.TPER(p.NEXXD, j + 3));
    }
    const double TP = in.TPFSL;
    WRITE(io.TRC, "/, ' IN NDA LOOP: NDA,PHBT,ES=', I4, 2F10.3", NDA, D(p.PHBT) / TP,
          D(S.stg.ES) / TP);
    WRITE(io.TRC, "' SCO1,SCO2,SCO3,SMAX=', 4F10.3", D(p.SCO1) / TP, D(p.SCO2) / TP,
          D(p.SCO3) / TP, D(p.SMAX) / TP);
  }
}

}  // namespace albedra
