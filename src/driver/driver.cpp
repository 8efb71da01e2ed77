// The run driver: files, run start, the day loop and the step loop in their fixed order.
#include "driver/driver.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <cmath>
#include <utility>
#include <sstream>
#include <string>

#include "dispatch/forecast.h"
#include "dispatch/gonogo.h"
#include "dispatch/handler.h"
#include "dispatch/maxout.h"
#include "dispatch/periods.h"
#include "dispatch/setup.h"
#include "dispatch/storage.h"
#include "dispatch/turbine_control.h"
#include "driver/accounting.h"
#include "driver/trace_egen.h"
#include "driver/report.h"
#include "field/field.h"
#include "input/plant_input.h"
#include "input/plant_vars.h"
#include "input/weather_day.h"
#include "input/weather_file.h"
#include "albedra/errors.h"
#include "io/format.h"
#include "power/epgs.h"
#include "power/parasitics.h"
#include "power/turbine.h"
#include "receiver/loss_curves.h"
#include "receiver/piping.h"
#include "receiver/receiver.h"

namespace albedra {

namespace {

constexpr const char* COMPLETED = ">>>ALBEDRA Stop at Line 900: Run successfully completed<<<";

// The run title: the plant file's first record read as 20A4 (80 characters, blank padded).
void read_title(SimState& S, std::string_view plant_text, std::string_view plant_name) {
  if (plant_text.empty()) {
    throw InputError(std::string(plant_name) + ": the file is empty: its first line must be the run title");
  }
  set_title(S, plant_text);
}

// Leap year by the 1980 count: every year a multiple of 4 away from 1980, no century rule.
int32_t days_of_year(int32_t IYEAR) {
  const double YEAR = static_cast<float>(IYEAR);
  return std::fmod(std::fabs(YEAR - 1980.0_r), 4.0_r) < 0.01_r ? 366 : 365;
}

// Scheduled or forced outage: the first list position that names the day decides.
void outage_state(SimState& S) {
  Inputs& in = S.inp;
  DriverState& d = S.drv;
  d.IFORC = 0;
  d.ISCHED = 0;
  for (int i = 1; i <= 50; ++i) {
    if (in.ISOUT[i] == d.NDA) {
      d.ISCHED = 1;
      break;
    }
    if (in.IFOUT[i] == d.NDA) {
      d.IFORC = 1;
      break;
    }
  }
  if (d.IFORC + d.ISCHED == 0) return;
  book_outage_day(S);
  for (int I = 2; I <= S.run.NSTEP; ++I) S.day.PTR[I] = 0.0f;
}

// Resolve storage mismatches: at most three handler calls, then the warning.
void resolve_mismatch(SimState& S, Io& io, int32_t K) {
  DriverState& d = S.drv;
  StepValues& s = S.stp;
  for (int call = 0; call < 3; ++call) {
    if (s.ISURP == 0 && s.ITURNON == 0) return;
    HANDLER(S, io, K, d.NDA, d.IPRNT);
  }
  if (s.ISURP == 0) return;
  if (io.WARNINGS != nullptr) {
    collect_warning(io, "ISURP = " + std::to_string(s.ISURP) +
                            " *** WARNING *** AFTER CALLING HANDLER THREE TIMES UNSATISFIED "
                            "CONDITION EXISTS", d.NDA);
  }
  WRITE(io.PRT,
        "/, 10X, ' ISURP = ', I3, '*** WARNING ***', /, ' AFTER CALLING HANDLER THREE TIMES', /, "
        "'  UNSATISFIED ', 'CONDITION EXISTS ON DAY ', I4, ' CHECK FOR PROBLEM *** ', /",
        s.ISURP, d.NDA);
  // Storage still cannot deliver PFS: deliver nothing, so that the power offered to
  // storage and its losses are booked and the ledger closes.
  if (s.ISURP == IsurpCode::PFS_EXCESS || s.ISURP == IsurpCode::PFS_BELOW_MIN) {
    s.PFS = 0.0f;
    s.ISURP = 0;
    STRG(S, io, K, d.NDA, d.IPRNT);
    if (s.ISURP != 0) HANDLER(S, io, K, d.NDA, d.IPRNT);
  }
}

// What a day's steps do besides the routines: the same for every step of the day.
struct DayMode {
  bool vmax;        // value-maximizing dispatch
  bool trace;       // a trace day
  bool step_ends;   // the hooks' step_end is called
};

void time_step(SimState& S, Io& io, int32_t K, RunHooks* hooks, DayMode mode) {
  DriverState& d = S.drv;
  StepValues& s = S.stp;
  const bool vmax = mode.vmax;
  const bool trace = mode.trace;
  d.K = K;
  s.PAR = s.SPTR = s.SPTS = s.SUPTR = s.RCVRST = s.CSTRT = s.ESTRT = s.TRBNST = 0.0f;
  s.ISURP = 0;
  s.ITURNON = 0;

  RCVR(S, io, K);
  d.ESBEG = S.stg.ES;
  storage_step_start(S);
  PIPE(S, io, K, d.NDA);
  s.PTS = s.PWF;
  if (vmax && d.KSR <= K && K <= d.KSS + 1) {
    if (trace) trace_adjust(S, io, K);
    ADJPRE(S, K, d.KSS);
    PREDICT(S, K, d.KSS);
    if (trace) trace_predict(S, io, K);
  }
  if (vmax) {
    if (trace) trace_maxout(S, io, K);
    MAXOUT(S, io, K, d.NDA, d.IPRNT);
  } else {
    GONOGO(S, io, K, d.NDA, d.IPRNT);
  }
  STRG(S, io, K, d.NDA, d.IPRNT);
  resolve_mismatch(S, io, K);
  TRBN(S, io, K, d.NDA);
  PARASI(S, io, K, d.NDA);

  const bool totals_finite = book_step(S);
  check_finite_step(S, io, K, totals_finite);
  if (trace) trace_actual(S, io);
  if (d.IPRNT >= 2) step_line(S, io);
  if (io.EGEN_ON) energy_record(S, io);
  if (S.stp.PTWF > S.tot.PTWFPEAK) S.tot.PTWFPEAK = S.stp.PTWF;
  if (mode.step_ends) hooks->step_end(S);
}

void day(SimState& S, Io& io, RunHooks* hooks) {
  DriverState& d = S.drv;
  const Inputs& in = S.inp;
  LIST(io.CON, "*******   BEGINNING OF DAY ", d.NDA);
  zero_day_totals(S);
  d.IPRNT = (in.NDAF <= d.NDA && d.NDA <= in.NDAL) ? in.MFLAG : 0;
  turbine_new_day(S);
  INPUT2(S, io, d.NDA, d.IPRNT);
  if (d.IPRNT > 0) day_header(S, io);
  COLF(S, io, d.NDA);
  field_limits(S, io, d.NDA);
  if (d.IPRNT >= 3) field_efficiency_table(S, io);
  if (d.IPRNT >= 2) step_table_head(S, io);
  outage_state(S);
  if (in.IDISP == 1) {
    d.KSR = INT(D(S.day.SUNRISE) / in.DELT) + INT(0.751_r / in.DELT);
    d.KSS = INT(D(S.day.SUNSET) / in.DELT) + INT(0.251_r / in.DELT);
    d.KSR = std::max(d.KSR, 2);
    d.KSS = std::min(d.KSS, S.run.NSTEP);
    DISP(S, io, d.NDA, d.KSR, d.KSS);
  }
  const DayMode mode{in.IDISP == 1, trace_day(S), hooks != nullptr && hooks->wants_step_ends(S)};
  for (int32_t K = 2; K <= S.run.NSTEP; ++K) {
    if (hooks != nullptr) ++hooks->steps_begun;
    time_step(S, io, K, hooks, mode);
  }
  count_day(S);
  daily_tabulation(S, io);
  add_day_to_year(S);
  if (hooks != nullptr) hooks->day_end(S);
  if (in.IDISP == 1) {
    for (int32_t I = d.KSR; I <= d.KSS; ++I) {
      S.day.DNIAVG[I] = R((D(S.day.DNI[I]) * 1.0_r + D(S.day.DNIAVG[I]) * 3.0_r) / 4.0_r);
    }
  }
  LIST(io.CON, "*******   END OF DAY ", d.NDA);
}

}  // namespace

void set_title(SimState& S, std::string_view title) {
  std::size_t end = title.find('\n');
  std::string_view first = title.substr(0, end == std::string_view::npos ? title.size() : end);
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  std::memset(S.run.TITLE, ' ', 80);
  std::memcpy(S.run.TITLE, first.data(), std::min<std::size_t>(first.size(), 80));
  S.run.TITLE[80] = 0;
}

bool time_grid(RunConstants& run, float DELT) {
  const int32_t NSTEP = NINT(24.0_r / DELT) + 1;
  if (NSTEP > MAXGRID || NSTEP < 2) return false;
  run.NSTEP = NSTEP;
  run.TIM[1] = 0.0f;
  for (int32_t K = 2; K <= run.NSTEP; ++K) run.TIM[K] = R((K - 1) * D(DELT));
  return true;
}

void run_plant_year(SimState& S, Io& io, std::string_view plant_text, std::string_view plant_name) {
  read_title(S, plant_text, plant_name);
  read_plant(S, plant_text, plant_name);
  run_plant_year(S, io, nullptr);
}

void run_plant_year(SimState& S, Io& io, RunHooks* hooks) {
  RunConstants& run = S.run;
  WRITE(io.PRT, "' ', 20A4", A4(run.TITLE));
  WRITE(io.EGEN, "20A4", A4(run.TITLE));
  io.WEA->read_header(run.IYEAR, run.WTITLE);
  run.NDAYS = days_of_year(run.IYEAR);
  WRITE(io.CON, "20A4", A4(run.WTITLE));
  WRITE(io.CON, "' ', 20A4", A4(run.TITLE));
  WRITE(io.PRT, "/, ' THE NAME OF THE INSOLATION FILE IS: ', A, /, ' YEAR= ', I4, /, 19A4, /",
        io.WEA->name(), run.IYEAR, A4(run.WTITLE));
  S.fld.EFMAX = 0.0f;
  INPUT1(S, io);
  WRITE(io.PRT, "' ', 20A4", A4(run.TITLE));

  const Inputs& in = S.inp;
  if (!time_grid(run, in.DELT)) {
    throw InputError("group NMLGEN: DELT gives " + std::to_string(NINT(24.0_r / in.DELT) + 1) +
                     " grid points a day (2 to 193 allowed)");
  }
  if (hooks != nullptr) hooks->mark();
  run.XLRDP = XLR(S, io, 3.5f);
  run.EFRDP = R(D(in.RS) / ((D(run.XLRDP) + in.RS) / in.EPS));
  run.GPDES = R(D(EPSS(S, io, 74.0f, 1.0f)) * in.TPFSL);
  // The turbine's parasitics are booked in proportion to GPFT/GPDES: a plant whose turbine
  // and EPGS table give no design power (a TPFSL or design-point efficiency too small for a
  // 32-bit product) stops here, before day 1, as a table the splines cannot fit does.
  if (!(run.GPDES > 0.0f)) {
    WRITE(io.PRT, "/, ' NO DESIGN GROSS ELECTRIC POWER: GPDES = EPSS(74,1)*TPFSL = ', 1P, E11.3, ' MWE', /, "
                  "' CHECK TPFSL AND THE EPGS TABLE FEPSS'", run.GPDES);
    throw RunTerminated{};
  }
  if (in.IDISP == 1) PERIODS(S, io);

  for (S.drv.NDA = 1;; ++S.drv.NDA) {
    if (hooks != nullptr) hooks->mark();
    day(S, io, hooks);
    if (S.drv.NDA >= in.NDAL) break;
  }
  if (hooks != nullptr) hooks->mark();
  const AnnualValues a = annual_report(S, io);
  if (hooks != nullptr) hooks->annual(S, a);
  io.CON << COMPLETED << '\n';
}

}  // namespace albedra
