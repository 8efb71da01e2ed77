// Designing a plant by its size, and what it costs and earns.
//
//   albedra::Design d;
//   d.solar_multiple = 2.4;
//   d.storage_hours = 10;
//   d.turbine_mwe = 100;
//   albedra::Plant p = albedra::Plant().design(d);   // every tied variable moved by its rule
//
//   albedra::Costs c = albedra::Costs::defaults();
//   albedra::CostBasis b = albedra::cost_basis(p);
//   albedra::InstalledCost capex = albedra::installed_cost(b, c);
//   double fcr = albedra::fixed_charge_rate(c.finance);
//   double lcoe = albedra::lcoe(capex.total, fcr, albedra::fixed_om(b, c), c.variable_om, aep);
//
// Everything here is a pure function of its arguments (none reads or writes a simulation
// state); albedra.h includes this header.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace albedra {

class Plant;
struct Result;

// ----------------------------------------------------------------------------------------
// Design quantities: what a designer sizes a plant by.  A quantity left unset keeps the
// plant's own value (its RS/TPFSL, EMAX/TPFSL, FS/RS, design net power).

struct Design {
  std::optional<double> turbine_mwe;       // net electric power at design, TNETP [MW(e)]
  std::optional<double> solar_multiple;    // receiver rating over turbine full load, RS/TPFSL
  std::optional<double> storage_hours;     // storage capacity over turbine full load, EMAX/TPFSL [h]
  std::optional<double> field_m2_per_mwt;  // mirror area per MW(t) of receiver rating, FS/RS [m2/MW(t)]
  bool empty() const {
    return !turbine_mwe && !solar_multiple && !storage_hours && !field_m2_per_mwt;
  }
  bool operator==(const Design&) const = default;
};

// One design quantity: its name, unit, meaning and accepted range.
struct DesignQuantityInfo {
  std::string_view name;  // "solar_multiple"
  std::string_view unit;  // "MW(e)", "" for a ratio
  std::string_view meaning;
  double min, max;        // accepted range (inclusive)
  std::optional<double> Design::*member;
};
std::span<const DesignQuantityInfo> design_quantities();
// The entry of a design quantity by its name (case-insensitive), or null.
const DesignQuantityInfo* find_design_quantity(std::string_view name);
// Sets one quantity; throws InputError naming `where`, the quantity and its range.
void set_design_quantity(Design& d, std::string_view name, double value, std::string_view where);
// "solar_multiple=2.4,storage_hours=10,turbine_mwe=100"; throws InputError naming `where`,
// the key and the accepted range.
Design parse_design(std::string_view text, std::string_view where = "--design");
// The same text again ("" for an empty design).
std::string design_text(const Design& d);

// The plant sized by the design quantities: every variable tied to one of them moved by its
// rule (docs/design.md gives each rule and its reason).  Warnings (the field table
// extrapolated, a rule that cannot be met) are appended to `warnings` when not null.
// Throws InputError when the plant's EPGS table cannot give the design efficiency.
Plant design(const Plant& plant, const Design& d, std::vector<std::string>* warnings = nullptr);

// The plant sized by `d`, then the variables the user sets explicitly on top of it
// (name, value list as Plant::set takes them): they win over the rules, with a warning when
// one contradicts a design quantity or replaces a rule's value.  Throws InputError for a bad
// name or value.
Plant design_with(const Plant& plant, const Design& d,
                  const std::vector<std::pair<std::string, std::string>>& explicit_values,
                  std::vector<std::string>* warnings = nullptr);

// The rules, one per tied variable (or group of variables), as docs/design.md states them.
struct DesignRule {
  std::string_view variables;  // "PFSMAX"
  std::string_view quantity;   // the design quantity it moves with: "turbine_mwe", ...
  bool judgment;               // true: an engineering choice where the plant model is silent
  std::string_view reason;
};
std::vector<DesignRule> design_rules();

// The design point the program computes for a plant: gross and net power at design.
struct DesignPoint {
  double gross_mwe = 0;  // GPDES = EPSS(74, 1)·TPFSL [MW(e)]
  double net_mwe = 0;    // TNETP = GPDES less the design parasitics [MW(e)]
};
// Throws InputError when the EPGS table cannot be evaluated.
DesignPoint design_point(const Plant& plant);

// Warnings about the plant's size that hold for any run (the field efficiency table
// extrapolated to a field far from the one it describes).
std::vector<std::string> design_warnings(const Plant& plant);

// The design quantities a run reports.
struct DesignSummary {
  double turbine_mwe = 0;               // TNETP [MW(e)]
  double gross_mwe = 0;                 // GPDES [MW(e)]
  double solar_multiple = 0;            // RS/TPFSL
  double delivered_solar_multiple = 0;  // largest power to the working fluid of the run / TPFSL
  double storage_hours = 0;             // EMAX/TPFSL [h]
  double mirror_area = 0;               // FS [m2]
  double field_m2_per_mwt = 0;          // FS/RS [m2/MW(t)]
  double specific_yield = 0;            // net electricity / FS [kWh(e)/m2]
};

// ----------------------------------------------------------------------------------------
// Costs.  Defaults: NREL System Advisor Model defaults, 2022 release (2022 dollars), as used
// by the 2023 Annual Technology Baseline; each value's source is in cost_entries().

struct Finance {
  std::optional<double> fcr;          // fixed charge rate given directly [1/yr], 0..1
  double real_discount_rate = 0.064;  // real after-tax WACC [fraction]
  double lifetime_years = 30;         // [yr]
  double tax_rate = 0.265;            // combined income tax rate [fraction]
  double inflation = 0.025;           // [fraction/yr]
  double itc = 0;                     // investment tax credit [fraction of CAPEX]
  // depreciation: fraction of CAPEX deducted in years 1, 2, ... (5-year MACRS, half-year)
  std::vector<double> depreciation = {0.20, 0.32, 0.192, 0.1152, 0.1152, 0.0576};
  bool operator==(const Finance&) const = default;
};

// Time-of-delivery prices.  Revenue is counted only when a price is given.
struct Prices {
  // price of the tariff periods of the value-maximizing dispatch: base price [$/MWh] and
  // factors of the on-peak, mid-peak and off-peak periods
  std::optional<double> base_price;
  std::array<double, 3> period_factors = {2.064, 1.2, 1.0};
  // an hourly price series, one value per hour of the year in local standard time [$/MWh]
  // (8760 or 8784 values); where given it prices every hour, for either dispatch
  std::vector<double> hourly;
  std::string hourly_source;  // the file it came from, for messages
  bool priced() const { return base_price.has_value() || !hourly.empty(); }
  bool operator==(const Prices&) const = default;
};

struct Costs {
  double site_improvements = 16;        // [$/m2 of mirror]
  double heliostat_field = 127;         // [$/m2 of mirror]
  double tower_fixed = 3.0e6;           // C0 of C0·exp(k·H) [$]
  double tower_exponent = 0.0113;       // k [1/m]
  double tower_height_ref = 163;        // tower height of a 589,000 m2 field [m]
  double tower_height_exponent = 0.25;  // H = tower_height_ref·(FS/589000)^e
  double receiver_ref_cost = 103e6;     // C_ref of C_ref·(A/A_ref)^e [$]
  double receiver_ref_area = 1571;      // A_ref [m2]
  double receiver_exponent = 0.7;       // e
  double receiver_flux = 0.6;           // absorbed power per m2 of receiver at RS [MW(t)/m2]
  double storage = 22;                  // [$/kWh(t) of EMAX]
  double power_block = 1040;            // [$/kW(e) of GPDES]
  double balance_of_plant = 290;        // [$/kW(e) of GPDES]
  double contingency = 0.07;            // [fraction of the direct cost]
  double epc_owner = 0.13;              // [fraction of the direct cost]
  double land = 10000;                  // [$/acre]
  double land_per_mirror_area = 6;      // land area over mirror area [m2/m2]
  double sales_tax = 0.05;              // [fraction]
  double sales_tax_base = 0.8;          // share of the direct cost taxed [fraction]
  double fixed_om = 66;                 // [$/kW(e)-yr of TNETP]
  double variable_om = 3.5;             // [$/MWh(e)]
  Finance finance;
  Prices prices;

  static Costs defaults() { return Costs{}; }
  bool operator==(const Costs&) const = default;
};

// One value of the costs file: its key, unit, accepted range, meaning and source.
struct CostEntry {
  std::string_view key;      // "heliostat_field"
  std::string_view unit;     // "$/m2"
  double min, max;           // accepted range (inclusive)
  std::string_view meaning;
  std::string_view source;   // "NREL SAM defaults 2022 release (ATB 2023), 2022 $"
  double Costs::*member;
};
std::span<const CostEntry> cost_entries();

// The costs file: a JSON object whose keys are those of cost_entries(), "finance" and
// "prices" (docs/economics.md); a key left out keeps its default.  A value is a number, or
// an object with a "value" (as costs_json() writes it).  Throws InputError naming the file,
// the key and the accepted range.
Costs costs_from_json(std::string_view text, std::string_view name);
Costs read_costs(const std::filesystem::path& path);
// The costs as such a file, every value with its unit, source and dollar year.
std::string costs_json(const Costs& c = Costs::defaults());
// An hourly price file: one number a line ($/MWh, local standard time, hour 1 first), an
// optional header line, or CSV whose last field holds the price; 8760 or 8784 values.
// Throws InputError naming the file, the line and the accepted length.
std::vector<double> prices_from_text(std::string_view text, std::string_view name);
std::vector<double> read_prices(const std::filesystem::path& path);

// What the installed cost is computed from: the plant's sizes.
struct CostBasis {
  double mirror_area = 0;        // FS [m2]
  double receiver_mwt = 0;       // RS [MW(t)]
  double storage_mwht = 0;       // EMAX [MWh(t)]
  double gross_mwe = 0;          // GPDES [MW(e)]
  double net_mwe = 0;            // TNETP [MW(e)]
};
CostBasis cost_basis(const Plant& plant);  // throws InputError as design_point does

// The installed cost by category [$].
struct InstalledCost {
  double site = 0, field = 0, tower = 0, receiver = 0, storage = 0, power_block = 0,
         balance_of_plant = 0;
  double direct = 0;  // the sum of the seven above
  double contingency = 0, epc_owner = 0, land = 0, sales_tax = 0;
  double total = 0;   // direct + contingency + EPC and owner + land + sales tax
  // the derived sizes the costs needed
  double tower_height = 0;   // [m]
  double receiver_area = 0;  // [m2]
  double land_acres = 0;     // [acre]
  // (name, cost) in the order above, direct categories first
  std::vector<std::pair<std::string, double>> by_category() const;
};
InstalledCost installed_cost(const CostBasis& b, const Costs& c);

// Fixed O&M of a year [$/yr]: fixed_om·net rating.
double fixed_om(const CostBasis& b, const Costs& c);
// Capital recovery factor WACC/(1-(1+WACC)^-t) (1/t at a zero rate).
double capital_recovery_factor(double wacc, double years);
// Present value of the depreciation schedule at the nominal rate (1+r)(1+i)-1.
double depreciation_present_value(const Finance& f);
// The fixed charge rate: the one given, else CRF·(1-TR·PVD·(1-ITC/2)-ITC)/(1-TR).
double fixed_charge_rate(const Finance& f);
// (FCR·CAPEX + FOM)/AEP + VOM [$/MWh]; NaN when AEP is not positive.
double lcoe(double capex, double fcr, double fixed_om_per_year, double variable_om, double aep);
// Revenue of tariff periods: base price · Σ (net energy of the period · its factor) [$].
double revenue_periods(double base_price, const std::array<double, 3>& factors,
                       const std::array<double, 3>& net_by_period);
// Revenue of an hourly price series: Σ net energy of the hour · its price [$]; the hours
// beyond the shorter of the two are not counted.
double revenue_hourly(std::span<const double> hourly_net, std::span<const double> prices);

// What a run costs and earns (Result::economics).
struct Economics {
  InstalledCost capex;
  double fcr = 0;          // [1/yr]
  double fixed_om = 0;     // [$/yr]
  double variable_om = 0;  // [$/MWh]
  double aep = 0;          // net electricity of the run [MWh(e)]
  double lcoe = 0;         // [$/MWh]
  std::optional<double> revenue;    // [$/yr], when prices are given
  std::optional<double> net_value;  // revenue - (FCR·CAPEX + FOM + VOM·AEP) [$/yr]
  std::string price_basis;          // "tariff periods", "hourly series FILE", ""
  // With tariff-period prices, the revenue of the on-peak, mid-peak and off-peak periods [$/yr].
  std::optional<std::array<double, 3>> period_revenue;
};
// The economics of a finished run (its plant, net electricity and, for revenue, its tariff
// period sums or hourly net energy).  Throws InputError where the prices do not fit the run
// (tariff-period prices without the value-maximizing dispatch).
Economics evaluate_economics(const Result& r, const Costs& c);
// Checks that the prices fit a plant's run of `days` days before it starts: tariff-period
// prices need IDISP = 1, an hourly series must cover the run's hours.  Throws InputError.
void check_prices_fit(const Plant& plant, const Prices& p, int32_t days);

}  // namespace albedra
