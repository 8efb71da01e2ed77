// albedra costs: the costs, finance and tariff prices as a JSON file to edit and hand back
// with --costs.
#include <fstream>

#include "albedra/albedra.h"
#include "cli/subcommands.h"

namespace albedra::cli {

namespace {

struct CostsArgs {
  std::string costs, out;
};

int costs(const CostsArgs& a, Context& ctx) {
  // a file given: checked, and printed with every value it leaves out at its default
  const Costs c = a.costs.empty() ? Costs::defaults() : read_costs(a.costs);
  const std::string text = costs_json(c);
  if (a.out.empty()) {
    ctx.out << text;
    return 0;
  }
  std::ofstream f(a.out, std::ios::binary | std::ios::trunc);
  if (!(f << text) || !f.flush()) throw UsageError("--out: cannot write " + a.out);
  return 0;
}

}  // namespace

void add_costs(CLI::App& app, Context& ctx) {
  auto a = std::make_shared<CostsArgs>();
  CLI::App* sub = app.add_subcommand(
      "costs", "Print the cost, finance and price defaults (source and dollar year at each) as JSON to edit");
  sub->add_option("--costs", a->costs, "a costs file to check and print completed with the defaults");
  sub->add_option("--out", a->out, "write the file here instead of standard output");
  sub->callback([a, &ctx] { ctx.status = costs(*a, ctx); });
}

}  // namespace albedra::cli
