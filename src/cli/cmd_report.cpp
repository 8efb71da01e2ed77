// albedra report DIR: report.html again from the summary.json and steps.csv of a finished run.
#include <filesystem>

#include "albedra/albedra.h"
#include "cli/output_set.h"
#include "cli/subcommands.h"

namespace albedra::cli {

namespace {

struct ReportArgs {
  std::string dir, out;
};

int report(const ReportArgs& a, Context& ctx) {
  if (!html_report_available()) {
    throw UsageError("report: this albedra was built without the HTML report (install nodejs and npm, "
                     "then configure and build again)");
  }
  const Result r = read_result(a.dir);  // InputError names what is missing
  const std::filesystem::path out = a.out.empty() ? std::filesystem::path(a.dir) : std::filesystem::path(a.out);
  try {
    check_output_dir(out);
  } catch (const std::runtime_error& e) {
    throw UsageError(std::string("--out: ") + e.what());
  }
  OutputSet files(out);
  files.open("report.html") << html_report(r);
  std::string message;
  if (!files.commit(message)) throw UsageError(message);
  ctx.out << (out / "report.html").string() << '\n';
  return 0;
}

}  // namespace

void add_report(CLI::App& app, Context& ctx) {
  auto a = std::make_shared<ReportArgs>();
  CLI::App* sub = app.add_subcommand(
      "report", "Write report.html again from the summary.json and steps.csv of a finished run");
  sub->add_option("dir", a->dir, "directory of the run (albedra run --json --csv)")->required();
  sub->add_option("--out", a->out, "directory for report.html (default: DIR)");
  sub->callback([a, &ctx] { ctx.status = report(*a, ctx); });
}

}  // namespace albedra::cli
