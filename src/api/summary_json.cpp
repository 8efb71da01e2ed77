// The summary of a run in JSON (layout version SUMMARY_FORMAT, described in docs/outputs.md).
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "api/internal.h"

namespace albedra {

namespace {

nlohmann::ordered_json number(double x) {
  if (std::isnan(x) || std::isinf(x)) return nullptr;
  return shortest_value(x);
}

}  // namespace

std::string summary_json(const Result& r) {
  using J = nlohmann::ordered_json;
  J j;
  j["format"] = "albedra-summary";
  j["format_version"] = SUMMARY_FORMAT;
  j["program"] = {{"name", "albedra"}, {"version", version()}};
  j["status"] = status_name(r.status);
  if (!r.message.empty()) j["message"] = r.message;
  j["error_records"] = r.error_records;
  j["title"] = r.title;

  J plant = J::object();
  {
    PlantValues v = r.plant.data().v;
    PlantGroups pg(v.inp, v.ES);
    for (int g = 0; g < NPLANTGROUPS; ++g) {
      J group = J::object();
      for (int32_t i = pg.first[g]; i < pg.first[g + 1]; ++i) {
        const NmlVar& var = pg.vars[i];
        J vals = J::array();
        for (int32_t k = 0; k < var.size(); ++k) {
          if (var.type == NmlType::Int) {
            vals.push_back(static_cast<const int32_t*>(var.data)[k]);
          } else {
            vals.push_back(number(static_cast<const float*>(var.data)[k]));
          }
        }
        group[std::string(var.name)] = var.rank == 0 ? vals[0] : vals;
      }
      plant[std::string(pg.groups[g].name)] = group;
    }
  }
  j["plant"] = {{"source", r.plant.source()}, {"values", plant}};
  j["weather"] = {{"name", r.weather_name},   {"format", r.weather_format},
                  {"title", r.weather_title}, {"year", r.year},
                  {"step_h", number(r.step)},
                  {"site", {{"name", r.site.name}, {"ALAT_deg", number(r.site.ALAT)},
                            {"ALONG_deg_west", number(r.site.ALONG)}, {"ZONE_h", number(r.site.ZONE)}}},
                  {"site_source", r.site_source},
                  {"length_source", r.length_source},
                  {"days", r.counters.days}};
  j["weather"]["annual_dni_kWh_m2"] = number(r.annual.insolation);
  const Annual& a = r.annual;
  j["annual"] = {
      {"dni_on_field", {{"value", number(a.dni_on_field)}, {"unit", "MWh(t)"}}},
      {"outage_loss", {{"value", number(a.outage_loss)}, {"unit", "MWh(t)"}}},
      {"energy_to_field", {{"value", number(a.energy_to_field)}, {"unit", "MWh(t)"}}},
      {"energy_to_receiver", {{"value", number(a.energy_to_receiver)}, {"unit", "MWh(t)"}}},
      {"energy_to_fluid", {{"value", number(a.energy_to_fluid)}, {"unit", "MWh(t)"}}},
      {"energy_after_piping", {{"value", number(a.energy_after_piping)}, {"unit", "MWh(t)"}}},
      {"energy_to_storage", {{"value", number(a.energy_to_storage)}, {"unit", "MWh(t)"}}},
      {"energy_from_storage", {{"value", number(a.energy_from_storage)}, {"unit", "MWh(t)"}}},
      {"energy_to_turbine", {{"value", number(a.energy_to_turbine)}, {"unit", "MWh(t)"}}},
      {"gross_electricity", {{"value", number(a.gross_electricity)}, {"unit", "MWh(e)"}}},
      {"net_electricity", {{"value", number(a.net_electricity)}, {"unit", "MWh(e)"}}},
      {"parasitics", {{"value", number(a.parasitics)}, {"unit", "MWh(e)"}}},
      {"field_limit_loss", {{"value", number(a.field_limit_loss)}, {"unit", "MWh(t)"}}},
      {"defocused", {{"value", number(a.defocused)}, {"unit", "MWh(t)"}}},
      {"hours_receiver", {{"value", number(a.hours_receiver)}, {"unit", "h"}}},
      {"hours_rated", {{"value", number(a.hours_rated)}, {"unit", "h"}}},
      {"hours_derated", {{"value", number(a.hours_derated)}, {"unit", "h"}}},
      {"capacity_factor", {{"value", number(a.capacity_factor)}, {"unit", "fraction"}}},
      {"storage_peak_fraction", {{"value", number(a.storage_peak_fraction)}, {"unit", "fraction"}}},
      {"turbine_net_power", {{"value", number(r.turbine_net_power)}, {"unit", "MW(e)"}}},
  };
  const Efficiency& e = r.efficiency;
  j["efficiency"] = {{"annual", {{"field", number(e.field)}, {"receiver", number(e.receiver)},
                                 {"piping", number(e.piping)}, {"storage", number(e.storage)},
                                 {"epgs", number(e.epgs)}, {"overall", number(e.overall)}}},
                     {"design_point", {{"field", number(e.design_field)},
                                       {"receiver", number(e.design_receiver)},
                                       {"piping", number(e.design_piping)},
                                       {"epgs", number(e.design_epgs)}}}};
  J months = J::array();
  for (std::size_t m = 0; m < r.monthly.rows(); ++m) {
    J row = J::object();
    for (std::size_t c = 0; c < r.monthly.series.size(); ++c) {
      const SeriesInfo& s = r.monthly.series[c];
      row[std::string(s.name)] = number(r.monthly.columns[c][m]);
    }
    months.push_back(row);
  }
  J units = J::object();
  for (const SeriesInfo& s : r.monthly.series) units[std::string(s.name)] = s.unit;
  j["monthly"] = {{"units", units}, {"rows", months}};
  J cascade = J::array();
  for (const Stage& s : r.cascade) {
    cascade.push_back({{"stage", s.name}, {"energy_MWh", number(s.energy)},
                       {"efficiency", number(s.efficiency)}, {"loss", s.loss_name},
                       {"loss_MWh", number(s.loss)}});
  }
  j["loss_cascade"] = cascade;
  J losses = J::array();
  for (const Loss& l : r.losses) {
    losses.push_back({{"stage", l.stage}, {"name", l.name}, {"key", l.key},
                      {"energy_MWh", number(l.energy)}});
  }
  j["losses"] = losses;
  const DesignSummary& ds = r.design;
  j["design"] = {
      {"turbine_mwe", {{"value", number(ds.turbine_mwe)}, {"unit", "MW(e)"}}},
      {"gross_mwe", {{"value", number(ds.gross_mwe)}, {"unit", "MW(e)"}}},
      {"solar_multiple", {{"value", number(ds.solar_multiple)}, {"unit", ""}}},
      {"delivered_solar_multiple", {{"value", number(ds.delivered_solar_multiple)}, {"unit", ""}}},
      {"storage_hours", {{"value", number(ds.storage_hours)}, {"unit", "h"}}},
      {"mirror_area", {{"value", number(ds.mirror_area)}, {"unit", "m2"}}},
      {"field_m2_per_mwt", {{"value", number(ds.field_m2_per_mwt)}, {"unit", "m2/MW(t)"}}},
      {"specific_yield", {{"value", number(ds.specific_yield)}, {"unit", "kWh(e)/m2"}}},
  };
  if (r.economics) {
    const Economics& ec = *r.economics;
    J by = J::object();
    for (const auto& [name, cost] : ec.capex.by_category()) by[name] = number(cost);
    const auto opt = [](const std::optional<double>& x) { return x ? number(*x) : J(nullptr); };
    j["economics"] = {
        {"capex", number(ec.capex.total)},
        {"capex_by_category", by},
        {"direct_cost", number(ec.capex.direct)},
        {"tower_height_m", number(ec.capex.tower_height)},
        {"receiver_area_m2", number(ec.capex.receiver_area)},
        {"land_acres", number(ec.capex.land_acres)},
        {"fcr", number(ec.fcr)},
        {"fixed_om", number(ec.fixed_om)},
        {"variable_om", number(ec.variable_om)},
        {"aep", number(ec.aep)},
        {"lcoe", number(ec.lcoe)},
        {"revenue", opt(ec.revenue)},
        {"net_value", opt(ec.net_value)},
        {"price_basis", ec.price_basis},
        {"units", {{"capex", "$"}, {"fcr", "1/yr"}, {"fixed_om", "$/yr"}, {"variable_om", "$/MWh"},
                   {"aep", "MWh(e)"}, {"lcoe", "$/MWh"}, {"revenue", "$/yr"}, {"net_value", "$/yr"}}},
        {"dollar_year", 2022},
    };
    if (ec.period_revenue) {
      const auto& v = *ec.period_revenue;
      j["economics"]["revenue_by_period"] = {{"on_peak", number(v[0])}, {"mid_peak", number(v[1])},
                                             {"off_peak", number(v[2])}};
    }
  } else {
    j["economics"] = nullptr;
  }
  const Counters& c = r.counters;
  j["counters"] = {{"receiver_starts", c.receiver_starts},
                   {"turbine_starts", c.turbine_starts},
                   {"turbine_starts_completed", c.turbine_starts_completed},
                   {"days_not_operated", c.days_not_operated},
                   {"days_multiple_starts", c.days_multiple_starts},
                   {"days", c.days}};
  j["warnings"] = r.warnings;
  J kinds = J::array();
  for (const WarningKind& k : r.warning_kinds) {
    kinds.push_back({{"warning", k.text}, {"variables", k.variables}, {"count", k.count},
                     {"first_day", k.first_day}, {"last_day", k.last_day}});
  }
  j["warning_counts"] = kinds;
  j["notes"] = r.notes;
  j["run_seconds"] = number(r.run_seconds);
  return j.dump(2) + "\n";
}

}  // namespace albedra
