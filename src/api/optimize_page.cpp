// optimize.html: the search's landscape, path and optimum on one self-contained page, with
// the same ECharts and style the run's report inlines.
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "albedra/optimize.h"
#include "api/html_page.h"

#if ALBEDRA_HTML
#include "api/html_assets.h"     // ECharts and the report's style
#include "api/optimize_assets.h" // the page's template and script
#endif

namespace albedra {

namespace {

using J = nlohmann::json;

J number_or_null(double v) { return std::isfinite(v) ? J(v) : J(nullptr); }

[[maybe_unused]] J page_data(const OptimizeSpec& request, const OptimizeOutcome& o, std::string_view title,
                             std::string_view weather) {
  const ObjectiveInfo& obj = *find_objective(request.objective);
  J d;
  d["version"] = version();
  d["title"] = std::string(title);
  d["weather"] = std::string(weather);
  d["objective"] = {{"name", obj.name}, {"unit", obj.unit}, {"maximize", obj.maximize}};
  d["axes"] = J::array();
  for (const OptimizeAxis& a : request.axes) d["axes"].push_back({{"name", a.name}, {"from", a.from}, {"to", a.to}, {"step", a.step}});
  d["global"] = request.global;
  d["local"] = request.local;
  d["seconds"] = o.seconds;
  d["stopped"] = o.stopped;
  d["best"] = o.found ? J(o.best) : J(nullptr);
  std::size_t completed = 0;
  J trace = J::array();
  for (std::size_t i = 0; i < o.trace.size(); ++i) {
    const Evaluation& e = o.trace[i];
    completed += e.status == Status::Completed ? 1 : 0;
    trace.push_back({{"i", i}, {"phase", e.phase}, {"start", e.start}, {"x", e.x}, {"v", number_or_null(e.value)},
                     {"status", status_name(e.status)}});
  }
  d["trace"] = trace;
  d["completed"] = completed;
  J values = J::array();
  for (double v : o.values) values.push_back(number_or_null(v));
  d["landscape"] = {{"xs", o.xs}, {"ys", o.ys}, {"values", values}};
  return d;
}

}  // namespace

std::string optimize_html(const OptimizeSpec& request, const OptimizeOutcome& o, std::string_view title,
                          std::string_view weather) {
#if ALBEDRA_HTML
  const std::string data = page_data(request, o, title, weather).dump(-1, ' ', false, J::error_handler_t::replace);
  return assemble_page(html_assets::OPTIMIZE_HTML, "optimize page template", html_assets::OPTIMIZE_JS, data,
                       title.empty() ? std::string_view("ALBEDRA plant") : title, " - ALBEDRA optimization");
#else
  (void)request;
  (void)o;
  (void)title;
  (void)weather;
  throw std::runtime_error("this albedra was built without the HTML report (install nodejs and npm, "
                           "then configure and build again)");
#endif
}

}  // namespace albedra
