// The optimizer in the module _albedra: albedra.optimize and albedra.objective wrap these.
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <memory>

#include "albedra/optimize.h"

namespace py = pybind11;

namespace albedra::python {

namespace {

// axes: a list of (name, from, to, step)
OptimizeSpec make_spec(const std::vector<std::tuple<std::string, double, double, double>>& axes,
                       const std::string& objective, const py::dict& settings) {
  OptimizeSpec request;
  for (const auto& [name, from, to, step] : axes) request.axes.push_back({name, from, to, step});
  request.objective = objective;
  for (const auto& [k, v] : settings) {
    const std::string key = py::str(k);
    if (key == "global_method") request.global = v.cast<std::string>();
    else if (key == "local_method") request.local = v.cast<std::string>();
    else if (key == "grid_points") request.grid_points = v.cast<int>();
    else if (key == "starts") request.starts = v.cast<int>();
    else if (key == "direct_evaluations") request.direct_evaluations = v.cast<int>();
    else if (key == "local_evaluations") request.local_evaluations = v.cast<int>();
    else if (key == "xtol") request.xtol = v.cast<double>();
    else if (key == "design") request.design = parse_design(v.cast<std::string>(), "design");
    else throw py::type_error("optimize: unknown setting '" + key + "'");
  }
  return request;
}

// The costs of the runs: a costs file's JSON text (None: the defaults) and an hourly price
// series (empty: none); null when neither is given.
std::shared_ptr<const Costs> make_costs(const py::object& costs_json, const std::string& costs_name,
                                        const std::vector<double>& prices, const std::string& prices_source) {
  if (costs_json.is_none() && prices.empty()) return nullptr;
  auto c = std::make_shared<Costs>(costs_json.is_none() ? Costs::defaults()
                                                        : costs_from_json(costs_json.cast<std::string>(), costs_name));
  if (!prices.empty()) {
    c->prices.hourly = prices;
    c->prices.hourly_source = prices_source;
  }
  return c;
}

py::dict outcome_dict(const OptimizeOutcome& o) {
  py::list trace;
  for (const Evaluation& e : o.trace) {
    trace.append(py::make_tuple(e.phase, e.start, e.x, e.value, status_name(e.status), e.message));
  }
  py::dict d;
  d["trace"] = trace;
  d["best"] = o.found ? py::object(py::int_(o.best)) : py::object(py::none());
  d["stopped"] = o.stopped;
  d["seconds"] = o.seconds;
  d["xs"] = o.xs;
  d["ys"] = o.ys;
  d["values"] = o.values;
  return d;
}

Status status_of(const std::string& s) {
  if (s == "completed") return Status::Completed;
  if (s == "input error") return Status::InputError;
  return Status::ComponentError;
}

}  // namespace

void bind_optimize(py::module_& m) {
  m.def("optimize_objectives", [] {
    py::list out;
    for (const ObjectiveInfo& o : optimize_objectives()) out.append(py::make_tuple(o.name, o.unit, o.maximize, o.meaning));
    return out;
  }, "The objectives of the optimizer as (name, unit, maximized, meaning).");

  m.def("_check_optimize",
        [](const Plant& plant, const std::vector<std::tuple<std::string, double, double, double>>& axes,
           const std::string& objective, const py::dict& settings, const py::object& costs_json,
           const std::string& costs_name, const std::vector<double>& prices, const std::string& prices_source) {
          const auto costs = make_costs(costs_json, costs_name, prices, prices_source);
          check_optimize(plant, make_spec(axes, objective, settings), costs.get());
        },
        py::arg("plant"), py::arg("axes"), py::arg("objective"), py::arg("settings"), py::arg("costs_json") = py::none(),
        py::arg("costs_name") = "costs", py::arg("prices") = std::vector<double>{}, py::arg("prices_source") = "prices");

  m.def("_optimize_plant",
        [](const Plant& plant, const std::vector<std::tuple<std::string, double, double, double>>& axes,
           const std::string& objective, const std::vector<double>& x, const std::string& design) {
          OptimizeSpec request = make_spec(axes, objective, py::dict());
          if (!design.empty()) request.design = parse_design(design, "design");
          return optimize_plant(plant, request, x);
        },
        py::arg("plant"), py::arg("axes"), py::arg("objective"), py::arg("x"), py::arg("design") = "",
        "The plant of one design: the design quantities first, the plant variables on top.");

  m.def("_simulate_with_costs",
        [](const Plant& plant, const Weather& weather, bool keep_steps, const py::object& costs_json,
           const std::string& costs_name, const std::vector<double>& prices, const std::string& prices_source) {
          const Plant p = plant;
          const Weather w = weather;
          Options o;
          o.keep_steps = keep_steps;
          o.costs = make_costs(costs_json, costs_name, prices, prices_source);
          py::gil_scoped_release release;
          return std::make_unique<Result>(simulate(p, w, o));
        },
        py::arg("plant"), py::arg("weather"), py::arg("keep_steps") = true, py::arg("costs_json") = py::none(),
        py::arg("costs_name") = "costs", py::arg("prices") = std::vector<double>{}, py::arg("prices_source") = "prices");

  m.def("_read_prices", [](const std::string& path) { return read_prices(path); }, py::arg("path"),
        "An hourly price file: one value per hour of the year [$/MWh].");

  // The search on this process's threads, or over `evaluate`: a Python function of a list of
  // points returning a list of (value, status, message), called with the GIL held.
  m.def("_optimize",
        [](const Plant& plant, const Weather& weather,
           const std::vector<std::tuple<std::string, double, double, double>>& axes, const std::string& objective,
           const py::dict& settings, unsigned threads, py::object evaluate, const py::object& costs_json,
           const std::string& costs_name, const std::vector<double>& prices, const std::string& prices_source) {
          const OptimizeSpec request = make_spec(axes, objective, settings);
          const Plant p = plant;
          const Weather w = weather;
          const auto costs = make_costs(costs_json, costs_name, prices, prices_source);
          check_optimize(p, request, costs.get());
          OptimizeOutcome o;
          if (evaluate.is_none()) {
            OptimizeOptions options;
            options.threads = threads;
            options.run.costs = costs;
            py::gil_scoped_release release;
            o = optimize(p, w, request, options);
          } else {
            OptimizeEvaluate batch = [&](const std::vector<std::vector<double>>& points, std::vector<Evaluation>& out) {
              py::gil_scoped_acquire gil;
              const py::list got = evaluate(points);
              if (got.size() != points.size()) throw std::runtime_error("optimize: the evaluator returned a wrong count");
              for (std::size_t i = 0; i < points.size(); ++i) {
                const py::tuple t = got[i].cast<py::tuple>();
                out[i].value = t[0].is_none() ? NAN : t[0].cast<double>();
                out[i].status = status_of(t[1].cast<std::string>());
                out[i].message = t[2].cast<std::string>();
              }
            };
            py::gil_scoped_release release;
            o = optimize_with(request, batch);
          }
          return outcome_dict(o);
        },
        py::arg("plant"), py::arg("weather"), py::arg("axes"), py::arg("objective"), py::arg("settings"),
        py::arg("threads") = 0, py::arg("evaluate") = py::none(), py::arg("costs_json") = py::none(),
        py::arg("costs_name") = "costs", py::arg("prices") = std::vector<double>{}, py::arg("prices_source") = "prices");

  // One design: (value, status, message); the run lets other Python threads go on.
  m.def("_evaluate_design",
        [](const Plant& plant, const Weather& weather,
           const std::vector<std::tuple<std::string, double, double, double>>& axes, const std::string& objective,
           const std::vector<double>& x, const py::object& costs_json, const std::string& costs_name,
           const std::vector<double>& prices, const std::string& prices_source, const std::string& design) {
          OptimizeSpec request = make_spec(axes, objective, py::dict());
          if (!design.empty()) request.design = parse_design(design, "design");
          const Plant base = plant;
          const Weather w = weather;
          Options options;
          options.costs = make_costs(costs_json, costs_name, prices, prices_source);
          double value = NAN;
          std::string status, message;
          {
            py::gil_scoped_release release;
            const Evaluation e = evaluate_point(base, w, request, x, options);
            value = e.value;
            status = status_name(e.status);
            message = e.message;
          }
          return py::make_tuple(value, status, message);
        },
        py::arg("plant"), py::arg("weather"), py::arg("axes"), py::arg("objective"), py::arg("x"),
        py::arg("costs_json") = py::none(), py::arg("costs_name") = "costs", py::arg("prices") = std::vector<double>{},
        py::arg("prices_source") = "prices", py::arg("design") = "");
}

}  // namespace albedra::python
