// What the series and columns of a Result are.
#include <stdexcept>
#include <string>
#include <vector>

#include "api/step_series.h"

namespace albedra {

namespace {

const std::vector<SeriesInfo>& step_infos() {
  static const std::vector<SeriesInfo> v = [] {
    std::vector<SeriesInfo> out;
    for (const StepSeries& s : STEP_SERIES) out.push_back(s.info);
    return out;
  }();
  return v;
}

const SeriesInfo DAILY_INFO[NDAILY] = {
    {"day", "", "day of the run, from 1"},
    {"month", "", "month of the day, 1 to 12"},
    {"energy_on_field", "MWh(t)", "insolation on the field (DDNI), outage days excluded"},
    {"outage_loss", "MWh(t)", "insolation on the field lost to an outage day (EOUTAGE)"},
    {"energy_to_receiver", "MWh(t)", "energy incident on the receiver (DPTR)"},
    {"energy_to_fluid", "MWh(t)", "energy to the working fluid (DPTWF)"},
    {"energy_after_piping", "MWh(t)", "energy in the working fluid after piping (DPWF)"},
    {"energy_to_storage", "MWh(t)", "energy to storage (DPTS)"},
    {"energy_from_storage", "MWh(t)", "energy from storage to the turbine (DPFS)"},
    {"energy_to_turbine", "MWh(t)", "thermal energy to the turbine (DPTT)"},
    {"gross_electricity", "MWh(e)", "gross electricity (DGPFT)"},
    {"parasitics", "MWh(e)", "parasitic energy (DPARN)"},
    {"net_electricity", "MWh(e)", "net electricity (DPFT)"},
    {"net_on_peak", "MWh(e)", "net electricity in on-peak steps (value-maximizing dispatch)"},
    {"net_mid_peak", "MWh(e)", "net electricity in mid-peak steps (value-maximizing dispatch)"},
    {"net_off_peak", "MWh(e)", "net electricity in off-peak steps (value-maximizing dispatch)"},
    {"field_limit_loss", "MWh(t)", "energy lost to the field's operating limits (DPWRLS)"},
    {"defocused_storage", "MWh(t)", "energy defocused because storage was full (DSUPTR)"},
    {"hours_receiver", "h", "hours of receiver operation (DRCVHR)"},
    {"hours_rated", "h", "hours of turbine operation at rated output (DRTRHR)"},
    {"hours_derated", "h", "hours of turbine operation below rated output (DDTRHR)"},
    {"receiver_starts", "", "receiver starts of the day"},
    {"turbine_starts", "", "turbine starts begun in the day"},
    {"stored_energy_end", "MWh(t)", "stored energy at the end of the day"},
};

const std::vector<SeriesInfo>& monthly_infos() {
  static const std::vector<SeriesInfo> v = [] {
    std::vector<SeriesInfo> out(std::begin(DAILY_INFO), std::end(DAILY_INFO));
    out[0] = SeriesInfo{"month", "", "month, 1 to 12"};
    out[1] = SeriesInfo{"days", "", "days run in the month"};
    return out;
  }();
  return v;
}

}  // namespace

int month_of(int32_t day, int32_t ndays) {
  static constexpr int LEN[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int32_t d = day;
  for (int m = 0; m < 12; ++m) {
    const int len = LEN[m] + (m == 1 && ndays == 366 ? 1 : 0);
    if (d <= len) return m + 1;
    d -= len;
  }
  return 12;
}

std::span<const SeriesInfo> step_series() { return step_infos(); }
std::span<const SeriesInfo> daily_series() { return DAILY_INFO; }
std::span<const SeriesInfo> monthly_series() { return monthly_infos(); }

const std::vector<double>& Table::column(std::string_view name) const {
  for (std::size_t i = 0; i < series.size() && i < columns.size(); ++i) {
    if (series[i].name == name) return columns[i];
  }
  throw std::out_of_range("no column " + std::string(name));
}

}  // namespace albedra
