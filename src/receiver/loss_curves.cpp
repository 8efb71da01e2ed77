#include "receiver/loss_curves.h"

#include <cmath>

#include "albedra/errors.h"
#include "io/format.h"
#include "numeric/spline.h"

namespace albedra {

namespace {

// Copy a curve's points into its fit record.
void take_points(Curve1& C, const float* X, const float* Y, int32_t N) {
  C.N = N;
  for (int32_t I = 0; I < N && I < Curve1::MAXN; ++I) {
    C.X[I] = X[I];
    C.Y[I] = Y[I];
  }
}

// Raise V to the first abscissa and lower it to the last.
float clamp_to(const Curve1& C, float V) {
  if (V < C.X[0]) V = C.X[0];
  if (V > C.X[C.N - 1]) V = C.X[C.N - 1];
  return V;
}

}  // namespace

float xlr_spline(SimState& S, Io& io, float W) {
  Curve1& C = S.crv.xlr;
  const Inputs& in = S.inp;
  int32_t IER = 0;
  if (!C.set) {
    take_points(C, in.WXLR.data(), in.PLXLR.data(), in.NXLR);
    // Equal end losses: a constant loss, nothing fitted.
    C.flat = in.PLXLR[1] == in.PLXLR[in.NXLR];
    if (!C.flat) {
      SPLIFT(C.X, C.Y, C.YP, C.YPP, C.N, C.W, IER, 0, 0.0f, 0.0f, 0.0f, 0.0f, io.CON);
      if (IER != 1) {
        WRITE(io.PRT, "/, /, /, ' SPLIFT ERROR', I3, 5X, 'W', F8.2, 5X, 'TIM', I3, 5X, 'DAY', I5",
              IER, W, 0, 0);
        throw RunTerminated{};
      }
    }
    C.set = true;
  }
  if (C.flat) return C.Y[0];

  const float WW = clamp_to(C, W);
  const float V = spline_value_at(C.X, C.Y, C.YPP, C.N, WW, IER);
  if (IER != 1) {
    WRITE(io.PRT, "/, /, /, ' SPLINT ERROR', I3, 5X, 'W', F8.2, 5X, 'TIM', I3, 5X, 'DAY', I5",
          IER, W, 0, 0);
    throw RunTerminated{};
  }
  return V;
}

float xlp_spline(SimState& S, Io& io, float T, int32_t K, int32_t NDA) {
  Curve1& C = S.crv.xlp;
  const Inputs& in = S.inp;
  int32_t IER = 0;
  if (!C.set) {
    take_points(C, in.TXLP.data(), in.YXLP.data(), in.NXLP);
    SPLIFT(C.X, C.Y, C.YP, C.YPP, C.N, C.W, IER, 0, 0.0f, 0.0f, 0.0f, 0.0f, io.CON);
    if (IER != 1) {
      WRITE(io.PRT, "/, /, ' SPLIFT ERROR', I3, 5X, 'T', F8.2, 5X, 'K', I3, 5X, 'DAY', I5", IER,
            T, K, NDA);
      throw RunTerminated{};
    }
    C.set = true;
  }

  const float TT = clamp_to(C, T);
  const float V = spline_value_at(C.X, C.Y, C.YPP, C.N, TT, IER);
  if (IER != 1) {
    WRITE(io.PRT, "/, /, ' SPLINT ERROR', I3, 5X, 'T', F8.2, 5X, 'K', I3, 5X, 'DAY', I5", IER, T,
          K, NDA);
    throw RunTerminated{};
  }
  return V;
}

}  // namespace albedra
