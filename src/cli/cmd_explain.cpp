// albedra explain: the reference of the plant file's variables.
#include <cstdio>
#include <iomanip>

#include "albedra/albedra.h"
#include "cli/subcommands.h"

namespace albedra::cli {

namespace {

std::string type_text(const VariableInfo& v) {
  std::string t = v.integer ? "int" : "real";
  if (v.n2 > 1) return t + " (" + std::to_string(v.n1) + "," + std::to_string(v.n2) + ")";
  if (v.n1 > 1) return t + " (" + std::to_string(v.n1) + ")";
  return t;
}

void entry(std::ostream& out, const VariableInfo& v) { out << explain_text(v); }

}  // namespace

// The reference document of the plant file, made from the table the reader uses.
std::string plant_file_markdown() {
  std::string md =
      "# The plant file\n\n"
      "A plant file is a title line (up to 80 characters) followed by eleven groups, each\n"
      "`&NAME ... /` with assignments `NAME = value` (arrays: `NAME = v1, v2, ...`, `NAME(3) = v`,\n"
      "repeats `3*0.5`). A variable the file does not assign keeps its default, so a file may\n"
      "consist of eleven empty groups. `albedra explain NAME` prints one entry; `Plant.set` and\n"
      "`albedra sweep` name variables as `EMAX`, `NMLSTRG.EMAX`, `PA(28)` or `FR(2,3)`.\n\n"
      "A value outside its accepted range, or a real that is not a finite number, is an input\n"
      "error naming the file, the line, the group and the variable.\n\n"
      "This document is made by `albedra explain --markdown` from the table the reader uses.\n";
  std::string_view group;
  for (const VariableInfo& v : plant_variables()) {
    if (v.group != group) {
      group = v.group;
      md += "\n## `" + std::string(group) + "`\n\n| name | type | default | unit | accepted | meaning |\n"
            "|---|---|---|---|---|---|\n";
    }
    md += "| `" + std::string(v.name) + "` | " + type_text(v) + " | " + v.default_text + " | " +
          std::string(v.unit) + " | " + v.range_text + " | " + std::string(v.meaning) + " |\n";
  }
  return md;
}

void add_explain(CLI::App& app, Context& ctx) {
  auto name = std::make_shared<std::string>();
  auto markdown = std::make_shared<bool>(false);
  CLI::App* sub = app.add_subcommand("explain", "Describe a plant-file variable (all without NAME)");
  sub->add_option("NAME", *name, "variable, e.g. EMAX, NMLSTRG.EMAX, PA(28), or a design quantity (solar_multiple)");
  sub->add_flag("--markdown", *markdown, "print the plant-file reference document (docs/plant-file.md)");
  sub->callback([name, markdown, &ctx] {
    if (*markdown) {
      ctx.out << plant_file_markdown();
      return;
    }
    if (name->empty()) {
      for (const VariableInfo& v : plant_variables()) entry(ctx.out, v);
      return;
    }
    if (const DesignQuantityInfo* q = find_design_quantity(*name)) {
      // a design quantity: its meaning and range, then the rules of the variables it moves
      char range[64];
      std::snprintf(range, sizeof range, "%g..%g", q->min, q->max);
      ctx.out << q->name << " (design quantity" << (q->unit.empty() ? "" : ", " + std::string(q->unit))
              << ", accepted " << range << "): " << q->meaning << "\n";
      for (const DesignRule& r : design_rules()) {
        if (r.quantity != q->name) continue;
        ctx.out << "  " << r.variables << " (" << (r.judgment ? "judgment" : "rule") << "): " << r.reason << "\n";
      }
      ctx.out << "  (docs/design.md gives every rule and its basis)\n";
      return;
    }
    const VariableInfo* v = find_variable(*name);
    if (v == nullptr) {
      std::string near;
      for (const std::string& n : nearest_variables(*name)) near += (near.empty() ? "; the nearest: " : ", ") + n;
      throw UsageError("no plant variable is named " + *name + near + " (albedra explain lists them)");
    }
    entry(ctx.out, *v);
  });
}

}  // namespace albedra::cli
