// Insolation forecast of the value-maximizing dispatch: clear-sky insolation, the
// correction of the day's forecast by the measured insolation, the forecast receiver
// energy and the largest storage accumulation expected over a day.
#include "dispatch/forecast.h"

#include <algorithm>
#include <cmath>

namespace albedra {

namespace {

// Forecast receiver energy of step I for the insolation SI [MWh]: nothing below the
// receiver's minimum flow.
float step_energy(const SimState& S, int32_t I, float SI) {
  const Inputs& in = S.inp;
  float E = R((D(S.day.EF[I]) * SI * in.FS * 0.001_r * in.EPS - S.run.XLRDP) * in.DELT);
  if (D(in.RMF) * in.RS * in.DELT > E) E = 0.0f;
  return E;
}

}  // namespace

void CLRSKY(SimState& S, int32_t d, int32_t K1, int32_t K2) {
  // Fixed atmosphere: pressure ratio 1 and a visibility parameter of 20.
  const double RAD = 57.296_r;
  const double P = 1.0_r;
  const double V = 20.0_r;
  const float B = R(0.367_r * (V + 11.53_r) / (V + 7.88_r));
  const float A = R(0.263_r * (V + 2.72_r) / (V + 5.0_r));
  const float XI0 = R(1.353_r + 0.045_r * std::cos(6.283_r * (d + 10) / S.run.NDAYS));
  for (int32_t K = K1; K <= K2; ++K) {
    const float E = S.day.EL[K];
    const float Z = R(90.0_r - E);
    const float C = R(0.000849854_r * E * E - 0.0411734_r * std::fabs(D(E)) - 2.0936382_r);
    float AM;
    if (Z < 60.0f) {
      AM = R(1.0_r / std::cos(D(Z) / RAD));
    } else {
      const float CZ = R(std::cos(D(Z) / RAD));
      if (CZ < 0.001f) {
        AM = 10.0f;
      } else {
        AM = R(1.0_r / std::fabs(D(CZ)) - 41.972214_r * std::pow(std::fabs(D(E)), D(C)));
      }
    }
    float CLR = R(D(XI0) * (1.0_r - A * std::pow(std::fabs(P * AM), D(B))));
    // Near the horizon the air-mass fit overshoots: no clear-sky beam below zero.
    if (CLR < 0.0f) CLR = 0.0f;
    S.day.DNICLR[K] = CLR;
  }
}

void ADJPRE(SimState& S, int32_t K, int32_t K2) {
  if (K > K2) return;  // past the window: nothing left to correct
  DayArrays& d = S.day;
  const float DIF = R(D(d.SUNAP[K]) - d.DNI[K]);
  for (int32_t I = K; I <= K2; ++I) {
    d.SUNAP[I] = R(D(d.SUNAP[I]) - DIF);
    if (d.SUNAP[I] > d.DNICLR[I]) d.SUNAP[I] = d.DNICLR[I];
    if (d.SUNAP[I] < 0.0f) d.SUNAP[I] = 0.0f;
  }
}

void PREDICT(SimState& S, int32_t K1, int32_t K2) {
  const Inputs& in = S.inp;
  DispatchState& p = S.dsp;
  p.PHBT = 0.0f;
  for (int32_t I = K1; I <= K2; ++I) p.PHBT = R(D(p.PHBT) + step_energy(S, I, S.day.SUNAP[I]));
  const int32_t KE = std::min(K1 + INT(D(in.TSTUR) / in.DELT) + INT(0.251_r / in.DELT), K2);
  p.PHBTS = 0.0f;
  for (int32_t I = K1; I <= KE; ++I) p.PHBTS = R(D(p.PHBTS) + step_energy(S, I, S.day.SUNAP[I]));
}

void SCOVER(SimState& S, int32_t K1, int32_t K2, int32_t d, float& SMAX) {
  const Inputs& in = S.inp;
  float SACC = 0.0f;
  SMAX = 0.0f;
  // Turbine at full rating from the step that uses up the forecast by the peak's end.
  int32_t KST = INT((D(S.dsp.TPER(d, 4)) - D(S.dsp.PHBT) / in.TPFSL) / in.DELT) +
                INT(1.001_r / in.DELT);
  KST = std::max(KST, K1 + INT(1.501_r / in.DELT));
  const float G = R(std::pow(0.97_r, D(in.DELT) / 24.0_r));
  for (int32_t I = K1; I <= K2; ++I) {
    SACC = R(D(G) * SACC);
    const float E = step_energy(S, I, S.day.DNIAVG[I]);
    if (I >= KST) {
      SACC = R(D(E) + SACC - D(in.DELT) * in.TPFSL);
    } else {
      SACC = R(D(E) + SACC);
    }
    SMAX = std::max(SMAX, SACC);
  }
  // Three hours of the receiver rating in excess of the turbine rating.
  SMAX = R(D(SMAX) + (D(in.RS) / in.TPFSL - 1.0_r) * in.TPFSL * 3.0_r);
}

}  // namespace albedra
