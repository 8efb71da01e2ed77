// The day pages of the printed report: day header, field efficiency table, per-step
// table with its event lines, and the daily tabulation.
#include <array>
#include <cstddef>
#include <utility>

#include "driver/report.h"
#include "io/format.h"

namespace albedra {

void day_header(SimState& S, Io& io) {
  WRITE(io.PRT, "'1DAY', I5, 10X, 'SUNRISE', F7.3, 10X, 'SUNSET', F7.3", S.drv.NDA,
        S.day.SUNRISE, S.day.SUNSET);
}

void field_efficiency_table(SimState& S, Io& io) {
  WRITE(io.PRT, "/, /");
  WRITE(io.PRT, "6(7X, 'TIM', 3X, 'EF', 4X, 'PTR'), /");
  // one write of all the day's triples: six to a record
  constexpr std::size_t MAXITEMS = 3 * (MAXGRID - 1);
  static_assert(MAXITEMS == 576);
  std::array<Item, MAXITEMS> items = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<Item, MAXITEMS>{((void)I, Item(0.0f))...};
  }(std::make_index_sequence<MAXITEMS>{});
  std::size_t n = 0;
  for (int32_t I = 2; I <= S.run.NSTEP; ++I) {
    items[n++] = Item(S.run.TIM[I]);
    items[n++] = Item(S.day.EF[I]);
    items[n++] = Item(S.day.PTR[I]);
  }
  write_formatted(io.PRT, "6(F10.3, F5.2, F7.1)", items.data(), n);
}

void step_table_head(SimState&, Io& io) {
  WRITE(io.PRT,
        "/, 10X, '**', 12X, 'POWER (MW)', 22X, '**-**', 8X, 'AUX. POWER (KW-HRS)', 5X, "
        "'**-**', 8X, 'STORAGE', 6X, '**', /, "
        "2X, 'TIME', 4X, 'PTR', 5X, 'PTWF', 4X, 'PWF', 5X, 'PTS', 5X, 'PFS', 5X, 'PTT', 5X, "
        "'GPFT', 2X, 'BOPPAR', 2X, 'TPPAR', 6X, 'SPPAR', 2X, 'PMPAR', 4X, 'PAR', 3X, "
        "'ES (MWH)', 4X, 'SUPTS', 3X, 'UPFS', /");
}

void step_line(SimState& S, Io& io) {
  const StepValues& s = S.stp;
  const int32_t K = S.drv.K;
  // the last three columns (SUPTS, UPFS) are left empty: the items end with ES
  WRITE(io.PRT,
        "F6.2, 1X, F7.2, 1X, F7.2, 1X, F7.2, 1X, F7.2, 1X, F7.2, 1X, F7.2, 1X, F7.2, 1X, "
        "F9.2, 1X, F7.2, 1X, F7.2, 1X, F7.2, 1X, F9.2, 1X, F8.2, 1X, F7.2, 1X, F7.2, 1X, F7.2",
        S.run.TIM[K], S.day.PTR[K], s.PTWF, s.PWF, s.PTS, s.PFS, s.PTT, s.GPFT, s.BOPPAR,
        s.TPPAR, s.SPPAR, s.PMPAR, s.PAR, S.stg.ES);

  // event lines, always in this order
  if (s.PLRMF != 0.0f) WRITE(io.PRT, "7X, 'PLRMF=', F7.2, ' RECEIVER MIN FLOW'", s.PLRMF);
  if (s.SPTR != 0.0f) {
    WRITE(io.PRT, "7X, 'SPTR=', F7.2, ' DEFOCUS HELIOSTATS - PTR TOO BIG'", s.SPTR);
  }
  if (S.inp.IFILL == 1 && s.HLDH != 0.0f) LIST(io.PRT, " HOLD THERMAL LOSS=", s.HLDH);
  if (s.SUPTR != 0.0f) {
    WRITE(io.PRT, "7X, 'SUPTR=', F7.2, ' DEFOCUS HELIOSTATS, STRG/RCVR MISMATCH'", s.SUPTR);
  }
  if (s.RCVRST != 0.0f) WRITE(io.PRT, "7X, 'RCVRST=', F7.2, ' RECEIVER STARTUP'", s.RCVRST);
  if (s.CSTRT != 0.0f) WRITE(io.PRT, "7X, 'CHARG HX STRT=', F7.2", s.CSTRT);
  if (s.ESTRT != 0.0f) WRITE(io.PRT, "7X, 'EXTR HX STRT=', F7.2", s.ESTRT);
  if (s.TRBNST != 0.0f) WRITE(io.PRT, "7X, 'TRBNST=', F7.2, ' TURBINE STARTUP'", s.TRBNST);
}

void daily_tabulation(SimState& S, Io& io) {
  const Totals& t = S.tot;
  const DriverState& d = S.drv;
  if (d.IPRNT <= 0) {
    // a day without detail tells only of energy defocused for storage
    if (t.DSUPTR > 0.0f) LIST(io.PRT, "DSUPTR = ", t.DSUPTR, " ON DAY ", d.NDA);
    return;
  }

  WRITE(io.PRT, "'1'");
  WRITE(io.PRT, "' ', 20A4", A4(S.run.TITLE));
  if (d.ISCHED == 1) LIST(io.PRT, "          SCHEDULED OUTAGE ALL DAY");
  if (d.IFORC == 1) LIST(io.PRT, "          FORCED OUTAGE ALL DAY");

  WRITE(io.PRT,
        "20X, 'DAILY TABULATION', '   DAY', I4, /, /, "
        "'  DAILY PARASITICS - BALANCE OF PLANT  =', F15.2, 5X, 'KWH', ' (DBOPPAR)', /, "
        "'  DAILY PARASITICS - TURBINE PLANT     =', F15.2, 5X, 'KWH', ' (DTPPAR)', /, "
        "'  DAILY PARASITICS - SOLAR PLANT       =', F15.2, 5X, 'KWH', ' (DSPPAR)', /, "
        "'  DAILY PARASITICS - PM SHUTDOWN       =', F15.2, 5X, 'KWH', ' (DPMPAR)', /, "
        "'  DAILY PARASITICS FURNISHED PLANT     =', F15.2, 5X, 'KWH', ' (DPAR)', /, /, "
        "'  DAILY ENERGY TO COL. FLD.            =', F15.2, 5X, 'MWH(TH)', ' (DDNI)', /, /, "
        "'  DAILY ENERGY TO RECEIVER             =', F15.2, 5X, 'MWH(TH)', ' (DPTR)', /, /",
        d.NDA, t.DBOPPAR, t.DTPPAR, t.DSPPAR, t.DPMPAR, t.DPAR, t.DDNI, t.DPTR);
  WRITE(io.PRT,
        "'  DAILY ENERGY TO WORKING FLUID        =', F15.2, 5X, 'MWH(TH)', ' (DPTWF)', /, /, "
        "'  DAILY ENERGY IN WORKING FLUID        =', F15.2, 5X, 'MWH(TH)', ' (DPWF)', /, /, "
        "'  DAILY ENERGY TO STORAGE              =', F15.2, 5X, 'MWH(TH)', ' (DPTS)', /, /, "
        "'  DAILY ENERGY TO TURBINE FROM STORAGE =', F15.2, 5X, 'MWH(TH)', ' (DPFS)', /, /, "
        "'  DAILY ENERGY TO TURBINE (PTT)        =', F15.2, 5X, 'MWH(TH)', ' (DPTT)', /, /, "
        "'  ENERGY IN STORAGE (END OF DAY)       =', F15.2, 5X, 'MWH(TH)', ' (ES)', /, /, "
        "'  DAILY SURPLUS ENERGY TO RECEIVER     =', F15.2, 5X, 'MWH(TH)', "
        "' (DSPTR) PTR TOO BIG', /, /, "
        "'  DAILY SURPLUS ENERGY TO STRG AT RCVR =', F15.2, 5X, 'MWH(TH)', ' (DSUPTR)', /, /, "
        "'  DAILY SURPLUS ENERGY TO STRG AT STRG =', F15.2, 5X, 'MWH(TH)', "
        "' (DSPTS)-TEMPORARY MISMATCH', /",
        t.DPTWF, t.DPWF, t.DPTS, t.DPFS, t.DPTT, S.stg.ES, t.DSPTR, t.DSUPTR, t.DSPTS);
  WRITE(io.PRT,
        "'  DAILY ENERGY FOR RECEIVER START      =', F15.2, 5X, 'MWH(TH)', ' (DRSTRT)', /, /, "
        "'  DAILY ENERGY FOR CHARGING TRAIN STRT =', F15.2, 5X, 'MWH(TH)', ' (DCSTRT)', /, /, "
        "'  DAILY ENERGY FOR EXTR. TRAIN START   =', F15.2, 5X, 'MWH(TH)', ' (DESTRT)', /, /, "
        "'  DAILY ENERGY FOR TURBINE START       =', F15.2, 5X, 'MWH(TH)', ' (DTSTRT)', /, /, "
        "'  DAILY ENERGY LOSS DUE TO OUTAGE TIME =', F15.2, 5X, 'MWH(TH)', ' (EOUTAGE)', /",
        t.DRSTRT, t.DCSTRT, t.DESTRT, t.DTSTRT, t.EOUTAGE);
  WRITE(io.PRT,
        "'  DAILY RECEIVER START TIME            =', F15.2, 5X, 'HOURS', ' (DSTIME)', /, /, "
        "'  DAILY WEATHER RECEIVER DOWN TIME     =', F15.2, 5X, 'HOURS', ' (DWTIME)', /, /, "
        "'  DAILY RECEIVER MINIMUM FLOW LOSSES   =', F15.2, 5X, 'MWH(TH)', ' (DPLRMF)', /, /, "
        "'  DAILY GROSS ELECTRICITY FROM TURBINE =', F15.2, 5X, 'MWH', ' (DGPFT)', /, /, "
        "'  DAILY NET ELECTRICITY FROM TURBINE   =', F15.2, 5X, 'MWH', ' (DPFT)', /, /, "
        "'  DAILY AUX. ENERGY PURCHASES FROM NET =', F15.2, 5X, 'MWH(EL)', ' (DPARN)', /, "
        "'  DAILY THERM-ELECTRIC CONVERSION LOSS =', F15.2, 5X, 'MWH(TH)', ' (DRANKLOS)'",
        t.DSTIME, t.DWTIME, t.DPLRMF, t.DGPFT, t.DPFT, t.DPARN, t.DRANKLOS);
  WRITE(io.PRT,
        "/, '  DAILY HOURS OF TURBINE RATED AND DE-RATED OPERATION', F10.3, ',', F7.3, "
        "' HOURS (DRTRHR, DDTRHR)', /, "
        "'  DAILY HOURS OF RECEIVER OPERATION           =', F10.3, ' HRS (DRCVHR)', /, "
        "' DAILY ENERGY LOST TO FIELD OPERATION LIMITS  =', F10.3, ' MWH (DPWRLS)'",
        t.DRTRHR, t.DDTRHR, t.DRCVHR, t.DPWRLS);

  if (S.inp.IFILL == 1) LIST(io.PRT, "DHLDH=", t.DHLDH);
}

}  // namespace albedra
