// The energy file's step record and the driver's own lines of the dispatch trace.
// Powers in the trace are fractions of the turbine rating TPFSL, stored energy in hours
// of full-load turbine operation.
#include "driver/trace_egen.h"

#include "io/energy_log.h"
#include "io/format.h"

namespace albedra {

void energy_record(SimState& S, Io& io) {
  if (!io.EGEN_ON) return;
  // PAR is the step's parasitic energy in kWh: as a mean power in MW(e).
  const EnergyRecord r{S.stp.GPFT, static_cast<float>(D(S.stp.PAR) / S.inp.DELT / 1000.0_r),
                       S.drv.IFORC, S.drv.ISCHED};
  if (io.EGEN_LOG != nullptr) {
    io.EGEN_LOG->add(r);
  } else {
    write_energy_record(io.EGEN, r);
  }
}

void trace_adjust(SimState& S, Io& io, int32_t K) {
  WRITE(io.TRC, "'    Before Call ADJPRE: SUNAP(K),DNI(K)=', 2F9.3", S.day.SUNAP[K], S.day.DNI[K]);
}

void trace_predict(SimState& S, Io& io, int32_t K) {
  const double TP = S.inp.TPFSL;
  WRITE(io.TRC, "'    After Call PREDICT: K,PHBTS,PHBT=', I4, 2F9.3", K, D(S.dsp.PHBTS) / TP,
        D(S.dsp.PHBT) / TP);
}

void trace_maxout(SimState& S, Io& io, int32_t K) {
  const double TP = S.inp.TPFSL;
  WRITE(io.TRC, "'       Before Call MAXOUT: TIM(K),PTS,ES=', 3F9.3", S.run.TIM[K],
        D(S.stp.PTS) / TP, D(S.stg.ES) / TP);
}

void trace_actual(SimState& S, Io& io) {
  const double TP = S.inp.TPFSL;
  WRITE(io.TRC, "'             Actual Dispatch:  PTS,PFS=', 2F9.3", D(S.stp.PTS) / TP,
        D(S.stp.PFS) / TP);
}

bool trace_day(const SimState& S) {
  return S.inp.IDISP == 1 && S.inp.IDF1 <= S.drv.NDA && S.drv.NDA <= S.inp.IDF2;
}

}  // namespace albedra
