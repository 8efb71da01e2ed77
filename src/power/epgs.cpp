#include "power/epgs.h"

#include "albedra/errors.h"
#include "io/format.h"
#include "numeric/spline.h"

namespace albedra {

float epss_table(SimState& S, Io& io, float WBT, float FMF) {
  const Inputs& in = S.inp;
  Table2& T = S.crv.epss;
  // Stay inside the table: the edge values hold beyond it.
  float W = WBT;
  if (W < in.CEPSS[1]) W = in.CEPSS[1];
  if (W > in.CEPSS[in.NREPSS]) W = in.CEPSS[in.NREPSS];
  float F = FMF;
  if (F < in.REPSS[1]) F = in.REPSS[1];
  if (F > in.REPSS[in.NCEPSS]) F = in.REPSS[in.NCEPSS];

  if (!T.ready) prepare_table2(T, in.CEPSS.data(), in.NREPSS, in.REPSS.data(), in.NCEPSS,
                               in.FEPSS.data());
  float ZI = 0.0f;
  // full load, the usual lookup, without TSPLIN's checks (the same value)
  if (table2_at_top(T, W, F, ZI)) return ZI;
  int32_t IER = 0;
  TSPLIN(T, W, F, ZI, IER, io.CON);
  if (IER != 0) {
    WRITE(io.PRT, "/, /, ' ERROR', I4, 3X, 'IN EPSS', /, ' WBT =', F10.4, /, ' FMF =', F10.4", IER,
          WBT, FMF);
    throw RunTerminated{};
  }
  return ZI;
}

float compute_epss_at_design(SimState& S, Io& io) {
  S.crv.EPSDES = EPSS(S, io, 74.0f, 1.0f);
  S.crv.epsdes_set = true;
  return S.crv.EPSDES;
}

}  // namespace albedra
