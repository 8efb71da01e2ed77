// --design, --costs, --prices and --set.
#include "cli/design_args.h"

namespace albedra::cli {

void add_design_options(CLI::App* sub, DesignArgs& a, bool with_set) {
  sub->add_option("--design", a.design,
                  "size the plant: solar_multiple=2.4,storage_hours=10,turbine_mwe=100 (and "
                  "field_m2_per_mwt); every tied variable moves by its rule (docs/design.md)");
  sub->add_option("--costs", a.costs,
                  "costs, finance and tariff prices as JSON (albedra costs prints the defaults to edit)");
  sub->add_option("--prices", a.prices,
                  "hourly price series: one value per hour of the year in $/MWh, local standard time");
  if (with_set) {
    sub->add_option("--set", a.set,
                    "set a plant variable on top of the plant and the design, as NAME=VALUES "
                    "(EMAX=1000, \"FR(2,3)=0.5\"); repeatable; it wins over the design rules");
  }
}

DesignInputs read_design_inputs(const DesignArgs& a) {
  DesignInputs in;
  if (!a.design.empty()) in.design = parse_design(a.design, "--design");
  if (!a.costs.empty() || !a.prices.empty()) {
    auto c = std::make_shared<Costs>(a.costs.empty() ? Costs::defaults() : read_costs(a.costs));
    if (!a.prices.empty()) {
      c->prices.hourly = read_prices(a.prices);
      c->prices.hourly_source = a.prices;
    }
    in.costs = std::move(c);
  }
  for (const std::string& s : a.set) {
    const std::size_t eq = s.find('=');
    if (eq == std::string::npos || eq == 0) {
      throw InputError("--set " + s + ": expected NAME=VALUES");
    }
    std::string name = s.substr(0, eq), value = s.substr(eq + 1);
    Plant check;
    check.set(name, value);  // a bad name or value is named here, before anything runs
    in.explicit_values.emplace_back(std::move(name), std::move(value));
  }
  return in;
}

std::string DesignInputs::fingerprint() const {
  std::string f = design_text(design);
  f += '\n';
  if (costs) {
    f += costs_json(*costs);
    for (double p : costs->prices.hourly) f += std::to_string(p) + ",";
  }
  for (const auto& [n, v] : explicit_values) f += n + "=" + v + "\n";
  return f;
}

}  // namespace albedra::cli
