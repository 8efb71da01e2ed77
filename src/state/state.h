// The simulation state: one record, alive for the whole run.
//
// Fields carry the upper-case names of the plant file and the reports.  Sub-records are
// grouped by owner; a component writes only its own record (and the step values it
// owns, listed beside each field).  A fresh SimState holds every plant-file default.
#pragma once

#include <cstdint>

#include "numeric/real.h"
#include "numeric/spline.h"

namespace albedra {

inline constexpr int MAXGRID = 193;  // grid points of a day: DELT down to 0.125 h

using DayArray = A1<float, MAXGRID>;

// Plant inputs: every variable of the plant file's eleven groups, with its default.
// Written before the run by INPUT1, and by the library where the plant leaves the site, the
// step or the run's length to the weather; in the run only IWEEK changes, stepped by PERIODS.
// ES is in StorageState.
struct Inputs {
  // NMLGEN: run control
  A1<int32_t, 50> IFOUT{};  // days of forced outage [day]
  A1<int32_t, 50> ISOUT{};  // days of scheduled outage [day]
  float DELT = 0.25f;       // time-step length [h]

  // NMLLOC: site
  float ALAT = 34.897f;    // latitude, north positive [deg]
  float ALONG = 117.022f;  // longitude, west positive [deg]
  float ZONE = 8.0f;       // hours to add to local standard time to get universal time [h]
  int32_t IFLAGP = 0;      // 1 prints the sun-position diagnostics

  // NMLCOEF: field efficiency table
  int32_t NX = 7;                                                     // elevation points used
  A1<float, 7> ELR{{0.0f, 5.0f, 15.0f, 25.0f, 45.0f, 65.0f, 89.5f}};  // sun elevations [deg]
  int32_t NY = 7;                                                     // azimuth points used
  A1<float, 7> AZR{{0.0f, 30.0f, 60.0f, 75.0f, 90.0f, 110.0f, 130.0f}};  // |azimuth| [deg]
  // field efficiency at (ELR(i), AZR(j)) [fraction]; column order, elevation fastest
  A2<float, 7, 7> FR{{
      0.0f, 0.289f, 0.473f, 0.578f, 0.638f, 0.658f, 0.678f,  // AZR(1)
      0.0f, 0.287f, 0.472f, 0.572f, 0.637f, 0.657f, 0.678f,  // AZR(2)
      0.0f, 0.286f, 0.469f, 0.569f, 0.636f, 0.657f, 0.678f,  // AZR(3)
      0.0f, 0.326f, 0.482f, 0.572f, 0.634f, 0.656f, 0.678f,  // AZR(4)
      0.0f, 0.286f, 0.467f, 0.566f, 0.634f, 0.656f, 0.678f,  // AZR(5)
      0.0f, 0.32f, 0.477f, 0.569f, 0.632f, 0.655f, 0.678f,   // AZR(6)
      0.0f, 0.319f, 0.476f, 0.568f, 0.631f, 0.654f, 0.678f,  // AZR(7)
  }};

  // NMLCOLF: collector field
  float FS = 589000.0f;  // total mirror area [m2]
  float TLIML = 0.0f;    // lowest dry bulb at which the field operates [F]
  float TLIMU = 120.0f;  // highest dry bulb at which the field operates [F]
  float ELIM = 0.0f;     // lowest sun elevation at which the field operates [deg]
  float WSLIM = 16.0f;   // highest wind speed at which the field operates [weather unit]
  float RFLCTY = 1.0f;   // mirror reflectivity factor [fraction]
  int32_t NEFWS = 8;     // points of the wind derate curve
  A1<float, 8> WSX{{0.0f, 2.0f, 4.0f, 6.0f, 8.0f, 10.0f, 12.0f, 13.4f}};  // wind speeds
  A1<float, 8> WSEF{{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}};    // derate factors

  // NMLRCVR: receiver
  float EPS = 0.948f;    // receiver absorptance [fraction]
  float RS = 365.0f;     // receiver rating [MW(t)]
  float ALPHAR = 1.0f;   // cool-down rate [1/h]
  float TREQD = 0.0f;    // start-up time of a cold receiver [h]
  float EREQD = 15.0f;   // start-up energy of a cold receiver [MWh(t)]
  float RMF = 0.1f;      // minimum flow [fraction of RS]
  int32_t NXLR = 7;      // points of the receiver loss curve
  A1<float, 7> WXLR{{0.0f, 2.0f, 4.0f, 6.0f, 8.0f, 10.0f, 12.0f}};         // wind speeds
  A1<float, 7> PLXLR{{27.4f, 27.4f, 27.4f, 27.4f, 27.4f, 27.4f, 27.4f}};  // loss [MW(t)]
  int32_t IFILL = 2;     // 2: never hold; otherwise hold allowed
  float EXFAC = 0.0f;    // DNI must reach EXFAC times clear sky [fraction]

  // NMLPIPE: piping
  int32_t NXLP = 9;  // points of the piping loss curve
  A1<float, 9> TXLP{{-22.0f, -4.0f, 14.0f, 32.0f, 50.0f, 68.0f, 86.0f, 104.0f, 122.0f}};  // [F]
  A1<float, 9> YXLP{{0.0003473f, 0.0003393f, 0.0003313f, 0.0003232f, 0.0003152f, 0.0003071f,
                     0.0002991f, 0.0002911f, 0.000283f}};  // loss [fraction of RS]

  // NMLTRBN: turbine and EPGS
  float TBHWS = 12.0f;   // off time below which a start is hot [h]
  float TBWCS = 72.0f;   // off time below which a start is warm [h]
  float TPFSL = 265.0f;  // thermal power to the turbine at full load [MW(t)]
  float TMFS = 0.25f;    // smallest turbine load [fraction of TPFSL]
  float ESMIN1 = 25.0f;  // lower threshold while the receiver delivers [MWh(t)]
  float ESMIN2 = 25.0f;  // lower threshold while it does not [MWh(t)]
  float ESMAX1 = 25.0f;  // upper threshold while the receiver delivers [MWh(t)]
  float ESMAX2 = 330.0f; // upper threshold while it does not [MWh(t)]
  float SDH = 0.2f;      // hot start: ready to synchronization [h]
  float SDW = 0.24f;     // warm start [h]
  float SDC = 0.4f;      // cold start [h]
  float RDH = 0.55f;     // hot start: load ramp [h]
  float RDW = 1.1f;      // warm start [h]
  float RDC = 3.33f;     // cold start [h]
  int32_t NREPSS = 6;    // number of CEPSS points used
  int32_t NCEPSS = 4;    // number of REPSS points used
  A1<float, 4> REPSS{{0.2907f, 0.5239f, 0.7563f, 1.0f}};             // load fractions
  A1<float, 6> CEPSS{{30.0f, 40.0f, 50.0f, 60.0f, 70.0f, 80.0f}};    // wet bulbs [F]
  A1<float, 24> FEPSS{{0.3598f, 0.3598f, 0.3598f, 0.3598f, 0.3598f, 0.3598f,  //
                       0.3992f, 0.3992f, 0.3992f, 0.3992f, 0.3992f, 0.3992f,  //
                       0.4148f, 0.4148f, 0.4148f, 0.4148f, 0.4148f, 0.4148f,  //
                       0.4183f, 0.4183f, 0.4183f, 0.4183f, 0.4183f, 0.4183f}};  // gross eff.

  // NMLSTRG: thermal storage (ES lives in StorageState)
  float PTSMAX = 375.0f;  // largest charging power [MW(t)]
  float PFSMAX = 270.0f;  // largest extraction power [MW(t)]
  float PTSMIN = 0.0f;    // smallest charging power [MW(t)]
  float PFSMIN = 0.0f;    // smallest extraction power [MW(t)]
  float EMAX = 330.0f;    // storage capacity [MWh(t)]
  float EMIN = 0.0f;      // lower limit of stored energy [MWh(t)]
  A1<float, 3> A{{0.0f, 0.0f, 0.0f}};  // loss polynomial (loss model 2)
  float CLF = 0.0f;       // charging-train loss at REFPC [MW(t)]
  float DLF = 0.14f;      // extraction-train loss at REFPC [MW(t)]
  float TNKLF = 0.1f;     // tank loss [MW(t)]; divisor of ES for LS = 2
  int32_t LS = 1;         // storage loss model 1, 2 or 3
  float REFPC = 264.0f;   // reference power of the train losses [MW(t)]
  float TSTCR = 0.0f;     // charging-train start-up time [h]
  float ESTCR = 0.0f;     // charging-train start-up energy [MWh(t)]
  float TSTDR = 0.25f;    // extraction-train start-up time [h]
  float ESTDR = 0.0f;     // extraction-train start-up energy [MWh(t)]
  float PWARMC = 375.0f;  // largest power absorbed by a starting charging train [MW(t)]
  float PWARMD = 30.0f;   // power drawn while the extraction train starts [MW(t)]

  // DISPATCH: strategy and tariff calendar
  int32_t IDISP = 0;    // 0 go/no-go, 1 value-maximizing
  float TSTUR = 1.25f;  // turbine start-up time assumed by the value-maximizing dispatch [h]
  float PSTFR = 0.5f;   // power drawn during that start-up [fraction of TPFSL]
  int32_t IDF1 = 400;   // first trace day
  int32_t IDF2 = 0;     // last trace day
  int32_t NVAC = 8;     // holidays used in IVAC
  int32_t IDYLT1 = 118; // first day of daylight saving time
  int32_t IDYLT2 = 299; // last day of daylight saving time
  int32_t ISUMR1 = 153; // first day of the summer season
  int32_t ISUMR2 = 279; // last day of the summer season
  A1<int32_t, 10> IVAC{{1, 49, 147, 185, 245, 315, 332, 359, 0, 0}};  // holidays [day]
  int32_t IWEEK = 2;    // weekday of day 1 as read; the weekday of the day before after INPUT1

  // PRNTOUT: printing window and run length
  int32_t MFLAG = 0;    // print level of the days NDAF..NDAL
  int32_t NDAF = 1;     // first printed day
  int32_t NDAL = 366;   // last day of the run

  // PRSTIC: parasitic power
  A1<float, 30> PA{{8e-7f, 2.4e-5f, 1.1f, -1.68f, 6.58f, 0.0f, 2.41f, 1.15f, 1.38f, 0.712f,
                    0.356f, 0.0f, 1.65f, 0.21f, 0.239f, 0.275f, 0.537f, 0.608f, 1.04f, 1.35f,
                    1.18f, 0.728f, 0.469f, 0.293f, 0.251f, 11.5f, 3.0f, 0.31f, 0.285f, 1.06f}};
  A1<float, 15> PAHR{{1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f,
                      12.0f, 13.0f, 14.0f, 15.0f}};  // receiver off-time breakpoints [h]
  A1<float, 16> RCVPAT{};  // thermal start-up energy from storage [MWh(t)]
  A1<float, 16> RCVPAE{};  // electric start-up parasitic [MW(e)]
};

// Run constants, set once by the driver.
struct RunConstants {
  char TITLE[81]{};   // run title: 80 characters, blank padded
  int32_t IYEAR = 0;  // year of the weather file
  char WTITLE[77]{};  // weather title: 76 characters, blank padded
  int32_t NDAYS = 365;  // days of IYEAR
  int32_t NSTEP = 97;   // grid points of a day
  DayArray TIM{};       // clock time of grid point K [h]
  float XLRDP = 0.0f;   // receiver loss at the design wind speed [MW(t)]
  float EFRDP = 0.0f;   // design receiver efficiency [fraction]
  float GPDES = 0.0f;   // design gross electric power [MW(e)]
};

// Day arrays (grid points 1..NSTEP, overwritten every day) and the day's sun values.
// The sun values (AZ, EL, SUNRISE, SUNSET, DAYLST) are SUNPOS's, or INPUT2's copies of them
// from a sun table made ahead for the year.
// A day of COLF and field_limits made ahead for the plant's field, FS, wind curve and limits
// on the weather's records: COLF's EF and PTR (grid point J at J - 2), the largest EF of the
// day's steps with the sun up (-inf: none), and whether the limits cut no step.
struct FieldDayAhead {
  const float* EF = nullptr;  // null: not made
  const float* PTR = nullptr;
  float EFDAY = 0.0f;
  bool CLEAR = false;
};

struct DayArrays {
  DayArray AZ{};      // sun azimuth from south, west positive [deg]          (SUNPOS)
  DayArray EL{};      // sun elevation [deg]                                   (SUNPOS)
  DayArray DNI{};     // direct normal insolation [kW/m2]                      (INPUT2)
  DayArray WD{};      // wind direction [weather unit]                         (INPUT2)
  DayArray WS{};      // wind speed [weather unit]                             (INPUT2)
  DayArray DBT{};     // dry-bulb temperature [F]                              (INPUT2)
  DayArray DPT{};     // dew-point temperature [F]                             (INPUT2)
  DayArray SP{};      // station pressure [inHg]                               (INPUT2)
  DayArray WBT{};     // wet-bulb temperature [F]                              (INPUT2)
  DayArray EF{};      // field efficiency incl. reflectivity [fraction]        (COLF)
  // power incident on the receiver [MW(t)]: made by COLF, cut by field_limits and on outage days
  // by the driver, then by RCVR and HANDLER in the step                (COLF; RCVR, HANDLER)
  DayArray PTR{};
  DayArray SUNAP{};   // forecast insolation [kW/m2]                    (DISP, ADJPRE)
  DayArray DNIAVG{};  // smoothed measured insolation [kW/m2]   (PERIODS, day end)
  DayArray DNICLR{};  // clear-sky insolation [kW/m2]                          (CLRSKY)
  float SUNRISE = 0.0f;  // sunrise, local standard time [h]                   (SUNPOS)
  float SUNSET = 0.0f;   // sunset, local standard time [h]                    (SUNPOS)
  float DAYLST = 0.0f;   // day of the last sunrise/sunset computation         (SUNPOS)
  // The day's field efficiencies made ahead with its sun (grid point J at J - 2; NaN where
  // COLF asks EFFIC itself), or null                                           (INPUT2)
  const float* EFAHEAD = nullptr;
  // The clear-sky insolation [kW/m2] of a step with DNI above 0 made ahead with the day's sun
  // (grid point J at J - 2; NaN where RCVR makes it itself), or null            (INPUT2)
  const float* CSAHEAD = nullptr;
  // XLP at the day's dry bulbs made ahead for the plant's curve (grid point J at J - 2; NaN
  // where XLP asks its spline itself), or null                                 (INPUT2)
  const float* XLPAHEAD = nullptr;
  // XLR at the day's wind speeds made ahead for the plant's curve (grid point J at J - 2; NaN
  // where XLR asks its spline itself), or null                                 (INPUT2)
  const float* XLRAHEAD = nullptr;
  // EPSS at full load at the day's wet bulbs made ahead for the plant's EPGS table (grid
  // point J at J - 2; NaN where EPSS asks its table itself), or null              (INPUT2)
  const float* EPSSAHEAD = nullptr;
  FieldDayAhead COLFAHEAD{};  // the day's COLF and field_limits made ahead     (INPUT2)
};

// The driver's counters and day flags.
struct DriverState {
  int32_t NDA = 0;     // current day
  int32_t IPRNT = 0;   // print level of the day
  int32_t ISCHED = 0;  // 1 on a scheduled-outage day
  int32_t IFORC = 0;   // 1 on a forced-outage day
  int32_t KSR = 0;     // first grid index of the dispatch window
  int32_t KSS = 0;     // last grid index of the dispatch window
  int32_t K = 0;       // current step
  float ESBEG = 0.0f;  // ES after the receiver call of the step [MWh(t)]
};

// Power flows and event amounts of the current step (writers in brackets).  Before each step
// the driver zeroes PAR, SPTR, SPTS, SUPTR, RCVRST, CSTRT, ESTRT, TRBNST, ISURP and ITURNON;
// zero_day_totals zeroes SPTR, SPTS and PLRMF at the start of a day.
struct StepValues {
  // Flows booked as DELT times their value into daily totals laid out in the same order
  // (the booking adds a run side by side).  On the receiver side:
  float PTWF = 0.0f;    // power to the working fluid [MW(t)]          (RCVR, PIPE, HANDLER)
  float PWF = 0.0f;     // power in the working fluid after piping [MW(t)]   (PIPE, HANDLER)
  float PTS = 0.0f;     // power to storage [MW(t)]                        (driver, HANDLER)
  float SPTR = 0.0f;    // defocused, PTR above what the receiver can use [MW(t)]  (RCVR)
  float SPTS = 0.0f;    // power to storage discarded [MW(t)]                   (HANDLER)
  float SUPTR = 0.0f;   // incident power defocused for storage [MW(t)]         (HANDLER)
  float PLRMF = 0.0f;   // incident power lost below minimum flow [MW(t)]          (RCVR)
  float RCVRST = 0.0f;  // power spent on receiver start-up [MW(t)]                (RCVR)
  float CSTRT = 0.0f;   // charging-train start-up power [MW(t)]                   (STRG)
  float TPLDC = 0.0f;   // charging-train loss [MW(t)]                             (STRG)
  // On the turbine side:
  // power from storage to the turbine [MW(t)]: asked by the dispatch, cut by STRG and
  // HANDLER, zeroed by TRBN for an off turbine and by the driver after a mismatch the
  // handler could not resolve                                 (dispatch, STRG, HANDLER, TRBN)
  float PFS = 0.0f;
  float PTT = 0.0f;     // thermal power to the turbine [MW(t)]                    (TRBN)
  float GPFT = 0.0f;    // gross electric power [MW(e)]                            (TRBN)
  float TRBNST = 0.0f;  // heat spent on the turbine start [MW(t)]                 (TRBN)
  float ESTRT = 0.0f;   // extraction-train start-up power [MW(t)]                 (STRG)
  float TPLDD = 0.0f;   // extraction-train loss [MW(t)]                           (STRG)
  // parasitics: MW from PARASI, converted in place to kWh of the step by the booking
  float BOPPAR = 0.0f;  // balance of plant
  float TPPAR = 0.0f;   // turbine plant
  float SPPAR = 0.0f;   // solar plant
  float PMPAR = 0.0f;   // overnight load
  float SDPAR = 0.0f;   // scheduled-outage load
  float PAR = 0.0f;     // total parasitic energy of the step [kWh]             (booking)
  float PSTOW = 0.0f;   // stow/unstow [MW(e)]                                   (PARASI)
  float PCPUMP = 0.0f;  // cold salt pump [MW(e)]                                (PARASI)
  float PHPUMP = 0.0f;  // hot salt pump [MW(e)]                                 (PARASI)
  float PDRYC = 0.0f;   // dry cooling [MW(e)]                                   (PARASI)
  float HLDH = 0.0f;    // hold thermal loss [MW(t)]                               (RCVR)
  float HLDT = 0.0f;    // hold time of the step [h]                               (RCVR)
  float STIME = 0.0f;   // start-up time of the step [h]                           (RCVR)
  float WTIME = 0.0f;   // weather down time of the step [h]              (RCVR, HANDLER)
  float RSTTH = 0.0f;   // thermal start-up energy drawn from storage [MWh(t)]     (RCVR)
  float RSTEL = 0.0f;   // electric start-up parasitic [MW(e)]                     (RCVR)
  float DNICS = 0.0f;   // clear-sky insolation estimate [kW/m2]                   (RCVR)
  float SUPTS = 0.0f;   // part of PTS storage cannot accept [MW(t)]      (STRG, HANDLER)
  float UPFS = 0.0f;    // part of PFS storage cannot deliver [MW(t)]              (STRG)
  float TNKLS1 = 0.0f;  // polynomial storage loss [MW(t)]                         (STRG)
  float TNKLS2 = 0.0f;  // tank loss [MW(t)]                                       (STRG)
  // storage mismatch code, see IsurpCode: set by STRG, cleared by HANDLER, the dispatch's
  // ramp request and abandoned start, and TRBN
  int32_t ISURP = 0;
  // 1 while the extraction train starts or has just started: set by STRG, cleared as ISURP
  int32_t ITURNON = 0;
};

// Storage mismatch codes.
namespace IsurpCode {
inline constexpr int32_t NONE = 0;
inline constexpr int32_t PTS_BELOW_MIN = 1;  // PTS below PTSMIN: nothing accepted
inline constexpr int32_t PTS_EXCESS = 2;     // more PTS than storage can accept
inline constexpr int32_t PFS_EXCESS = 3;     // more PFS than storage can deliver
inline constexpr int32_t PFS_BELOW_MIN = 4;  // PFS below PFSMIN: nothing delivered
}  // namespace IsurpCode

// Field results kept for the whole run, and the field's fitted curves.      (COLF, EFWS)
// The driver zeroes EFMAX at the start of the run.
struct FieldState {
  float EFMAX = 0.0f;   // largest field efficiency of the run
  int32_t IDEFMX = 0;   // day on which EFMAX was reached
  Curve1 efws{};        // wind derate curve
  Table2 table{};       // field efficiency table prepared for lookups
};

// Receiver state, carried from step to step and day to day.                      (RCVR)
// IRCOFF, IRSTUP and IHOLD hold the receiver's mode (ReceiverMode) and are written together
// through set_receiver_mode; after a storage cut the handler has them written here too
// (receiver_after_discard, receiver_after_cut).
struct ReceiverState {
  int32_t IRCOFF = 1;   // 1 off and free to start
  int32_t IRSTUP = 0;   // 1 in start-up or hold
  int32_t IHOLD = 0;    // 1 in hold
  int32_t IRON = 0;     // 1 running above the pumping-parasitic equivalent; 0 when off or in hold
  int32_t NHOLD = 0;    // steps in the current hold
  int32_t NCOLD = 0;    // steps below the pumping-parasitic equivalent
  float TCOOL = 8.0f;   // time since the last shutdown [h]
  float ERSTRT = 0.0f;  // start-up energy still needed [MWh(t)]
  float TRSTRT = 0.0f;  // start-up time still needed [h]
  int32_t NRSTRT = 0;   // receiver starts today
  int32_t IBEGIN1 = 0;  // starts within 0.75 h of sunrise
  int32_t IBEGIN2 = 0;  // starts within 2 h of sunrise
  int32_t IBEGIN3 = 0;  // starts within 3 h of sunrise
  int32_t IBEGIN4 = 0;  // all starts
  float XLOSS = 0.0f;   // thermal loss of the step [MW(t)]
  float PABS = 0.0f;    // absorbed power of the step [MW(t)]
};

// Receiver modes; the step series print these numbers.
namespace ReceiverMode {
inline constexpr int32_t OFF = 0;      // IRCOFF = 1: off and free to start
inline constexpr int32_t STARTUP = 1;  // IRSTUP = 1, IHOLD = 0: starting up
inline constexpr int32_t HOLD = 2;     // IRSTUP = 1, IHOLD = 1: kept hot, delivering nothing
inline constexpr int32_t RUNNING = 3;  // none of the three set: delivering
}  // namespace ReceiverMode

// The receiver's mode as its flags hold it.
inline int32_t receiver_mode(const ReceiverState& r) {
  if (r.IRCOFF == 1) return ReceiverMode::OFF;
  if (r.IHOLD == 1) return ReceiverMode::HOLD;
  if (r.IRSTUP == 1) return ReceiverMode::STARTUP;
  return ReceiverMode::RUNNING;
}

// Put the receiver in a mode: its three flags together; going off or into hold it stops
// delivering (IRON = 0), running it keeps IRON for the parasitic check to set.
inline void set_receiver_mode(ReceiverState& r, int32_t mode) {
  r.IRCOFF = mode == ReceiverMode::OFF ? 1 : 0;
  r.IRSTUP = (mode == ReceiverMode::STARTUP || mode == ReceiverMode::HOLD) ? 1 : 0;
  r.IHOLD = mode == ReceiverMode::HOLD ? 1 : 0;
  if (mode == ReceiverMode::OFF || mode == ReceiverMode::HOLD) r.IRON = 0;
}

// Loss curves and EPGS table, fitted on first use.                       (XLR, XLP, EPSS)
struct CurveState {
  Curve1 xlr{};    // receiver thermal loss over wind speed
  Curve1 xlp{};    // piping loss factor over dry bulb
  Table2 epss{};   // EPGS gross efficiency over wet bulb and load
  bool epsdes_set = false;  // EPSDES computed
  float EPSDES = 0.0f;      // EPGS efficiency at the design point (wet bulb 74 F, full load)
};

// Thermal storage state.                                                           (STRG)
struct StorageState {
  // stored energy [MWh(t)]; the plant file gives its start value.  RCVR draws the
  // receiver's start-up and hold heat from it at the start of a step; then the step's
  // storage calls balance from it (see advanced)                              (STRG; RCVR)
  float ES = 0.0f;
  // A storage call of the current step has balanced and ES holds its result; until then ES
  // is the energy at the start of the step (the driver's ESBEG)
  bool advanced = false;
  int32_t ITRAIN = 0;   // trains running, see Trains
  int32_t ICSTUP = 0;   // 1 while a charging-train start-up is in progress
  float TCSTUP = 0.0f;  // hours accumulated by that start-up [h]
  float ECSTUP = 0.0f;  // energy accumulated by that start-up [MWh(t)]
  int32_t IESTUP = 0;   // 1 while an extraction-train start-up is in progress
  float TESTUP = 0.0f;  // hours accumulated by that start-up [h]
  float EESTUP = 0.0f;  // energy accumulated by that start-up [MWh(t)]
  // Train size factors (PTSMAX/REFPC)^0.3333 and (PFSMAX/REFPC)^0.3333, kept with the
  // inputs they were computed from.
  float size_for[3] = {0.0f, 0.0f, 0.0f};
  double CSIZE = -1.0, DSIZE = -1.0;
};

// Storage trains running (ITRAIN).
namespace Trains {
inline constexpr int32_t NONE = 0;        // neither train runs
inline constexpr int32_t CHARGING = 1;    // the charging train runs
inline constexpr int32_t EXTRACTION = 2;  // the extraction train (steam generator) runs
inline constexpr int32_t BOTH = 3;        // both trains run
}  // namespace Trains

// Turbine modes; the step series print these numbers (NONE as OFF).
namespace TurbineMode {
inline constexpr int32_t NONE = -1;     // no flag set (a start cut at midnight); no call yet
inline constexpr int32_t OFF = 0;       // ITOFF = 1: off
inline constexpr int32_t STARTING = 1;  // ITSTUP = 1: starting up
inline constexpr int32_t RATED = 2;     // ITRATE = 1: running at full rating
inline constexpr int32_t DERATED = 3;   // ITDRAT = 1: running derated
}  // namespace TurbineMode

// Turbine state shared by both dispatch strategies and the turbine.  (GONOGO, MAXOUT, TRBN)
// ITOFF, ITSTUP, ITRATE and ITDRAT hold the turbine's mode (TurbineMode), one flag set,
// and are written together through set_turbine_mode; RCVR clears ITSTUP at the first step
// of a day, so that a start under way at midnight leaves none set.
struct TurbineState {
  int32_t ITOFF = 1;    // turbine off
  int32_t ITSTUP = 0;   // turbine starting up
  int32_t ITRATE = 0;   // running at full rating
  int32_t ITDRAT = 0;   // running derated
  float TOFF = 5.0f;    // time the turbine has been off [h]
  int32_t ITRDY = 0;    // 1 once the extraction train is ready during a start: set by HANDLER
  float TSYNC = 0.0f;   // clock time of synchronization [h]
  float TRAMP = 0.0f;   // clock time at the end of the load ramp [h]
  int32_t NTSTRT = 0;   // turbine starts begun in the run
  int32_t NTSTCM = 0;   // turbine starts completed
  int32_t LAST = TurbineMode::NONE;  // TRBN: mode of its previous call, NONE before the first
};

// The turbine's mode as its flags hold it, TRBN's reading: of ITOFF, ITSTUP, ITRATE, ITDRAT
// in this order the last one set decides; NONE when none is set.
inline int32_t turbine_mode(const TurbineState& t) {
  int32_t mode = TurbineMode::NONE;
  if (t.ITOFF == 1) mode = TurbineMode::OFF;
  if (t.ITSTUP == 1) mode = TurbineMode::STARTING;
  if (t.ITRATE == 1) mode = TurbineMode::RATED;
  if (t.ITDRAT == 1) mode = TurbineMode::DERATED;
  return mode;
}

// Put the turbine in a mode: its four flags together, the mode's flag set and the others
// cleared.
inline void set_turbine_mode(TurbineState& t, int32_t mode) {
  t.ITOFF = mode == TurbineMode::OFF ? 1 : 0;
  t.ITSTUP = mode == TurbineMode::STARTING ? 1 : 0;
  t.ITRATE = mode == TurbineMode::RATED ? 1 : 0;
  t.ITDRAT = mode == TurbineMode::DERATED ? 1 : 0;
}

// Parasitics state.                                                              (PARASI)
struct ParasiticState {
  float TOPHRS = 0.0f;  // hours of the day with the turbine not off [h]
};

// Value-maximizing dispatch: tariff table, forecast and thresholds.
// (PERIODS, DISP, MAXOUT, CLRSKY, ADJPRE, PREDICT, SCOVER)
struct DispatchState {
  A2<float, 366, 6> TPER{};  // period starts (1..3) and ends (4..6) by day [h]
  int32_t NEXD = 0;     // next day
  int32_t NEXXD = 0;    // day after next
  float PHBT = 0.0f;    // forecast receiver energy to the end of the window [MWh(t)]
  float PHBTS = 0.0f;   // the same over the start-up look-ahead [MWh(t)]
  float SMAX = 0.0f;    // largest storage accumulation expected [MWh(t)]
  float SCO1 = 0.0f;    // EMAX - SMAX [MWh(t)]
  float SCO2 = 0.0f;    // room for the expected accumulation [MWh(t)]
  float SCO3 = 0.0f;    // level to carry into the next days [MWh(t)]
  float COND1 = 0.0f, COND2 = 0.0f, COND3 = 0.0f, COND4 = 0.0f, COND5 = 0.0f;  // [MWh(t)]
  float FR1 = 0.0f, FR2 = 0.0f, FR = 0.0f;  // load fractions [fraction of TPFSL]
  int32_t ISTART = 0;   // 1 = start now
};

// Daily totals (reset each day) and run totals (never reset).             (booking)
// field_limits books DPWRLS, the field's power lost to its operating limits, before the steps.
struct Totals {
  // daily
  float DDNI = 0, DIRR = 0, DPTR = 0;
  float DPTWF = 0, DPWF = 0, DPTS = 0, DSPTR = 0, DSPTS = 0, DSUPTR = 0, DPLRMF = 0,
        DRSTRT = 0, DCSTRT = 0, DTPLDC = 0;                    // in the order of their flows,
  float DPFS = 0, DPTT = 0, DGPFT = 0, DTSTRT = 0, DESTRT = 0, DTPLDD = 0;  // see StepValues
  float DSTIME = 0, DWTIME = 0, DFORC = 0, DSCHED = 0, DTNKLOS = 0, DRANKLOS = 0, DRTRHR = 0,
        DDTRHR = 0, DRCVHR = 0, DHLDH = 0, DBOPPAR = 0, DTPPAR = 0, DSPPAR = 0, DPMPAR = 0,
        DSDPAR = 0, DPAR = 0, DPARN = 0, DPFT = 0, EOUTAGE = 0, DPWRLS = 0;
  // run
  float YDNI = 0, YIRR = 0, YPTR = 0, YPTWF = 0, YPWF = 0, YPTT = 0, YGPFT = 0, YPFT = 0,
        YPTS = 0, YPFS = 0, YSPTR = 0, YSPTS = 0, YSUPTR = 0, YPARN = 0, YPLRMF = 0,
        YSTIME = 0, YWTIME = 0, YFORC = 0, YSCHED = 0, YEOUTAGE = 0, YRTRHR = 0, YDTRHR = 0,
        YRCVHR = 0, YPWRLS = 0, YTPLDC = 0, YTPLDD = 0, YTNKLOS = 0, YRANKLOS = 0,
        YRSTRT = 0, YCSTRT = 0, YESTRT = 0, YTSTRT = 0;
  float YBOPPAR = 0, YTPPAR = 0, YSPPAR = 0, YPMPAR = 0, YSDPAR = 0;  // [MWh]
  float YSTOW = 0, YCPUMP = 0, YHPUMP = 0, YDRYC = 0;                 // [MWh]
  float THLDH = 0;      // total hold thermal losses [MWh(t)]
  float THLDT = 0;      // total receiver hold time [h]
  float ESPEAK = 0;     // largest stored energy at the end of a step [MWh(t)]
  float PTWFPEAK = 0;   // largest power to the working fluid of a step run through (driver) [MW(t)]
  int32_t INOP = 0;     // days the receiver did not operate
  int32_t IMULTI = 0;   // days the receiver started more than once
};

struct SimState {
  Inputs inp;
  RunConstants run;
  DayArrays day;
  DriverState drv;
  StepValues stp;
  FieldState fld;
  ReceiverState rcv;
  CurveState crv;
  StorageState stg;
  TurbineState trb;
  ParasiticState par;
  DispatchState dsp;
  Totals tot;
};

}  // namespace albedra
