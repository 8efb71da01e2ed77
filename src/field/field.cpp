#include "field/field.h"

#include <algorithm>
#include <cmath>

#include "albedra/errors.h"
#include "io/format.h"
#include "numeric/spline.h"

namespace albedra {

void COLF(SimState& S, Io& io, int32_t NDA) {
  const Inputs& in = S.inp;
  DayArrays& d = S.day;
  FieldState& f = S.fld;
  if (d.COLFAHEAD.EF != nullptr) {
    // made ahead for this field, wind curve and weather: the values of the loop below, and
    // the largest EF of the day as the loop would meet it
    const std::size_t n = static_cast<std::size_t>(S.run.NSTEP - 1);
    std::copy_n(d.COLFAHEAD.EF, n, d.EF.data() + 1);
    std::copy_n(d.COLFAHEAD.PTR, n, d.PTR.data() + 1);
    if (d.COLFAHEAD.EFDAY > f.EFMAX) {
      f.EFMAX = d.COLFAHEAD.EFDAY;
      f.IDEFMX = NDA;
    }
    return;
  }
  for (int32_t I = 2; I <= S.run.NSTEP; ++I) {
    float EFF = 0.0f;
    if (d.EL[I] > 0.0f) {
      // made ahead with the day's sun where EFFIC writes nothing (the same value)
      const float ahead = d.EFAHEAD != nullptr ? d.EFAHEAD[I - 2] : NAN;
      EFF = std::isnan(ahead) ? EFFIC(S, io, d.AZ[I], d.EL[I], in.RFLCTY) : ahead;
      if (EFF > f.EFMAX) {
        f.EFMAX = EFF;
        f.IDEFMX = NDA;
      }
    }
    // The wind factor is asked for at night too.
    const float FWS = EFWS(S, io, d.WS[I]);
    d.PTR[I] = field_power(EFF, d.DNI[I], in.FS, FWS);
    d.EF[I] = EFF;
  }
}

float EFFIC(SimState& S, Io& io, float AZ, float EL, float RFLCTY) {
  const Inputs& in = S.inp;
  // The field is symmetric about south.
  float AZ1 = std::fabs(AZ);
  float EL1 = EL;
  if (EL1 < 0.0f || EL1 > 89.5f) {
    WRITE(io.CON, "'0', 'ELEVATION VALUE OUT OF RANGE: ELEVATION= ', 1P, E11.3", EL1);
    if (EL1 < 0.0f) EL1 = 0.0f;
    if (EL1 > 89.5f) EL1 = 89.5f;
  }
  if (AZ1 < 0.0f || AZ1 > 130.0f) {
    WRITE(io.CON, "'0', 'AZUMITH VALUE OUT OF RANGE:  AZUMITH= ', 1P, E11.3", AZ1);
    if (AZ1 < 0.0f) AZ1 = 0.0f;
    if (AZ1 > 130.0f) AZ1 = 130.0f;
  }
  Table2& T = S.fld.table;
  if (!T.ready) prepare_table2(T, in.ELR.data(), in.NX, in.AZR.data(), in.NY, in.FR.data());
  float EFF = 0.0f;
  int32_t IER = 0;
  TSPLIN(T, EL1, AZ1, EFF, IER, io.CON);
  if (IER != 0) {
    // The LX and LY lines carry no values.
    const int32_t LX = 0, LY = 0;
    WRITE(io.PRT,
          "/, /, /, ' ERROR IN SPLINE FIT', /, ' IER =', I5, /, ' LX =', I5, /, ' LY =', I5, /, "
          "' EL1 =', F10.2, /, ' AZ1 =', F10.2",
          IER, LX, LY, EL1, AZ1);
    throw RunTerminated{};
  }
  return R(D(EFF) * RFLCTY);
}

float EFWS(SimState& S, Io& io, float WS) {
  const Inputs& in = S.inp;
  Curve1& C = S.fld.efws;
  int32_t IER = 0;
  if (!C.set) {
    C.N = in.NEFWS;
    for (int32_t K = 1; K <= in.NEFWS && K <= in.WSX.size(); ++K) {
      C.X[K - 1] = in.WSX[K];
      C.Y[K - 1] = in.WSEF[K];
    }
    // Equal end factors: a constant factor, nothing fitted.
    C.flat = in.WSEF[1] == in.WSEF[in.NEFWS];
    if (!C.flat) {
      SPLIFT(C.X, C.Y, C.YP, C.YPP, C.N, C.W, IER, 0, 0.0f, 0.0f, 0.0f, 0.0f, io.CON);
      if (IER != 1) {
        WRITE(io.PRT, "/, /, ' ERROR', I2, ' IN SPLIFT.  WS =', F7.3", IER, WS);
        throw RunTerminated{};
      }
    }
    C.set = true;
  }
  if (C.flat) return C.Y[0];
  // No extrapolation beyond either end of the curve.
  if (WS >= C.X[C.N - 1]) return C.Y[C.N - 1];
  if (WS <= C.X[0]) return C.Y[0];

  float V = 0.0f, VP = 0.0f, VPP = 0.0f;
  SPLINT(C.X, C.Y, C.YPP, C.N, &WS, &V, &VP, &VPP, 1, IER, io.CON);
  if (IER != 1) {
    WRITE(io.PRT, "/, /, ' ERROR', I2, ' IN SPLINT.  WS =', F7.3", IER, WS);
    throw RunTerminated{};
  }
  return V;
}

void field_limits(SimState& S, Io& io, int32_t NDA) {
  const Inputs& in = S.inp;
  DayArrays& d = S.day;
  if (d.COLFAHEAD.EF != nullptr && d.COLFAHEAD.CLEAR) return;  // made ahead: no step is cut
  for (int32_t I = 2; I <= S.run.NSTEP; ++I) {
    if (d.PTR[I] <= 0.0f) continue;
    // Equality is inside the limits.
    const bool out = d.DBT[I] > in.TLIMU || d.DBT[I] < in.TLIML || d.EL[I] < in.ELIM ||
                     d.WS[I] > in.WSLIM;
    if (!out) continue;
    S.tot.DPWRLS = R(D(S.tot.DPWRLS) + D(in.DELT) * d.PTR[I]);
    d.PTR[I] = 0.0f;
    WRITE(io.PRT,
          "' FIELD OPERATIONAL LIMITS EXCEEDED (WSLIM,TLIML,OR TLIMU) DAY,TIME=', I4, ', ', F7.3, "
          "' WS= ', F4.1, ' DBT= ', F4.0",
          NDA, S.run.TIM[I], d.WS[I], d.DBT[I]);
  }
}

}  // namespace albedra
