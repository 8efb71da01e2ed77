// The step series and the daily columns of a Result: what each is, and how a step's value is
// read from the simulation state.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "albedra/albedra.h"
#include "state/state.h"

namespace albedra {

using StepGetter = double (*)(const SimState&);

struct StepSeries {
  SeriesInfo info;
  StepGetter get;
};

inline double receiver_state(const SimState& S) { return receiver_mode(S.rcv); }

inline double turbine_state(const SimState& S) {
  const int32_t mode = turbine_mode(S.trb);
  return mode == TurbineMode::NONE ? TurbineMode::OFF : mode;
}

// The tariff period of the step of grid point K: 1 on-peak, 2 mid-peak, 3 off-peak (by the
// middle of the step); 0 without the value-maximizing dispatch.
inline double tariff_period(const SimState& S) {
  if (S.inp.IDISP != 1) return 0;
  const int32_t d = std::min(std::max(S.drv.NDA, 1), 366);
  const double t = D(S.run.TIM[S.drv.K]) - 0.5 * S.inp.DELT;
  const auto& P = S.dsp.TPER;
  if (P(d, 1) <= t && t < P(d, 4)) return 1;
  if (P(d, 2) <= t && t < P(d, 5)) return 2;
  return 3;
}

// Every parasitic load of the step, as booked [MW(e)].
inline double booked_parasitic(const SimState& S) { return D(S.stp.PAR) / S.inp.DELT / 1000.0; }

// The day's last step carries the day's stow and dry-cooling energies, booked as a power over
// that step in place of its balance-of-plant load (the dry cooling) and, on a day the
// receiver started, of its solar-plant load (the stow).
inline bool charges_the_day(const SimState& S) { return S.drv.K == S.run.NSTEP && S.drv.ISCHED != 1; }

// The day's stow and dry-cooling energies over the last step [MW(e)]; 0 on the other steps.
inline double daily_charged_parasitic(const SimState& S) {
  if (!charges_the_day(S)) return 0;
  const double kwh = D(S.stp.BOPPAR) + (S.rcv.NRSTRT > 0 ? D(S.stp.SPPAR) : 0.0);
  return kwh / S.inp.DELT / 1000.0;
}

// The step's own parasitic loads [MW(e)]: every load but the day's charges.
inline double parasitic_power(const SimState& S) {
  if (!charges_the_day(S)) return booked_parasitic(S);
  const double kwh = D(S.stp.TPPAR) + D(S.stp.PMPAR) + D(S.stp.SDPAR) + (S.rcv.NRSTRT > 0 ? 0.0 : D(S.stp.SPPAR));
  return kwh / S.inp.DELT / 1000.0;
}

inline constexpr StepSeries STEP_SERIES[] = {
    {{"day", "", "day of the run, from 1"}, [](const SimState& S) -> double { return S.drv.NDA; }},
    {{"hour", "h", "clock time at the end of the step, local standard time"},
     [](const SimState& S) -> double { return S.run.TIM[S.drv.K]; }},
    {{"dni", "W/m2", "direct normal insolation (0 while the sun is down)"},
     [](const SimState& S) -> double { return D(S.day.DNI[S.drv.K]) * 1000.0; }},
    {{"sun_elevation", "deg", "sun elevation above the horizon"},
     [](const SimState& S) -> double { return S.day.EL[S.drv.K]; }},
    {{"sun_azimuth", "deg", "sun azimuth from due south, west positive"},
     [](const SimState& S) -> double { return S.day.AZ[S.drv.K]; }},
    {{"wind_speed", "m/s", "wind speed"}, [](const SimState& S) -> double { return S.day.WS[S.drv.K]; }},
    {{"dry_bulb", "F", "dry-bulb temperature"},
     [](const SimState& S) -> double { return S.day.DBT[S.drv.K]; }},
    {{"wet_bulb", "F", "wet-bulb temperature"},
     [](const SimState& S) -> double { return S.day.WBT[S.drv.K]; }},
    {{"field_efficiency", "fraction", "field efficiency with reflectivity and wind derate"},
     [](const SimState& S) -> double { return S.day.EF[S.drv.K]; }},
    {{"power_on_receiver", "MW(t)", "power incident on the receiver (PTR)"},
     [](const SimState& S) -> double { return S.day.PTR[S.drv.K]; }},
    {{"power_to_fluid", "MW(t)", "power to the working fluid (PTWF)"},
     [](const SimState& S) -> double { return S.stp.PTWF; }},
    {{"power_after_piping", "MW(t)", "power in the working fluid after piping (PWF)"},
     [](const SimState& S) -> double { return S.stp.PWF; }},
    {{"power_to_storage", "MW(t)", "power to storage (PTS)"},
     [](const SimState& S) -> double { return S.stp.PTS; }},
    {{"power_from_storage", "MW(t)", "power from storage to the turbine (PFS)"},
     [](const SimState& S) -> double { return S.stp.PFS; }},
    {{"power_to_turbine", "MW(t)", "thermal power to the turbine (PTT)"},
     [](const SimState& S) -> double { return S.stp.PTT; }},
    {{"stored_energy", "MWh(t)", "stored energy at the end of the step (ES)"},
     [](const SimState& S) -> double { return S.stg.ES; }},
    {{"gross_power", "MW(e)", "gross electric power (GPFT)"},
     [](const SimState& S) -> double { return S.stp.GPFT; }},
    {{"parasitic_power", "MW(e)", "parasitic power of the step's own loads, the step's mean"}, parasitic_power},
    {{"daily_charged_parasitic", "MW(e)",
      "the day's stow and dry-cooling energies, charged on its last step as a power over that step"},
     daily_charged_parasitic},
    {{"net_power", "MW(e)", "net electric power: gross less both parasitic columns"},
     [](const SimState& S) -> double { return D(S.stp.GPFT) - booked_parasitic(S); }},
    {{"defocused_receiver", "MW(t)", "power above what the receiver can use, defocused (SPTR)"},
     [](const SimState& S) -> double { return S.stp.SPTR; }},
    {{"defocused_storage", "MW(t)", "incident power defocused because storage is full (SUPTR)"},
     [](const SimState& S) -> double { return S.stp.SUPTR; }},
    {{"discarded_storage", "MW(t)", "power to storage discarded (SPTS)"},
     [](const SimState& S) -> double { return S.stp.SPTS; }},
    {{"receiver_state", "", "receiver: 0 off, 1 start-up, 2 hold, 3 running"}, receiver_state},
    {{"turbine_state", "", "turbine: 0 off, 1 starting, 2 rated, 3 derated"}, turbine_state},
    {{"forced_outage", "", "1 on a forced-outage day"},
     [](const SimState& S) -> double { return S.drv.IFORC; }},
    {{"scheduled_outage", "", "1 on a scheduled-outage day"},
     [](const SimState& S) -> double { return S.drv.ISCHED; }},
    {{"tariff_period", "", "value-maximizing dispatch: 1 on-peak, 2 mid-peak, 3 off-peak (0 otherwise)"},
     tariff_period},
    {{"forecast_dni", "W/m2", "value-maximizing dispatch: forecast insolation of the step (0 otherwise)"},
     [](const SimState& S) -> double {
       return S.inp.IDISP == 1 ? D(S.day.SUNAP[S.drv.K]) * 1000.0 : 0.0;
     }},
};
inline constexpr std::size_t NSTEPSERIES = std::size(STEP_SERIES);

// The daily columns; the monthly table sums them (the stored energy is the month's last).
enum DailyColumn {
  D_DAY, D_MONTH, D_DNI, D_OUTAGE, D_PTR, D_PTWF, D_PWF, D_PTS, D_PFS, D_PTT, D_GROSS,
  D_PARASITIC, D_NET, D_NET_ON, D_NET_MID, D_NET_OFF, D_FIELD_LIMIT, D_DEFOCUS, D_HRS_RCV,
  D_HRS_RATED, D_HRS_DERATED, D_RCV_STARTS, D_TRB_STARTS, D_ES_END, NDAILY
};

// The month (1 to 12) of day `day` of a year of `ndays` days.
int month_of(int32_t day, int32_t ndays);

}  // namespace albedra
