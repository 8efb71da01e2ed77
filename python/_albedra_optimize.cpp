// The optimizer in the module _albedra: albedra.optimize and albedra.objective wrap these.
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>

#include "albedra/optimize.h"

namespace py = pybind11;

namespace albedra::python {

namespace {

// axes: a list of (name, from, to, step)
OptimizeSpec make_spec(const std::vector<std::tuple<std::string, double, double, double>>& axes,
                       const std::string& objective, const py::dict& settings) {
  OptimizeSpec spec;
  for (const auto& [name, from, to, step] : axes) spec.axes.push_back({name, from, to, step});
  spec.objective = objective;
  for (const auto& [k, v] : settings) {
    const std::string key = py::str(k);
    if (key == "global_method") spec.global = v.cast<std::string>();
    else if (key == "local_method") spec.local = v.cast<std::string>();
    else if (key == "grid_points") spec.grid_points = v.cast<int>();
    else if (key == "starts") spec.starts = v.cast<int>();
    else if (key == "direct_evaluations") spec.direct_evaluations = v.cast<int>();
    else if (key == "local_evaluations") spec.local_evaluations = v.cast<int>();
    else if (key == "xtol") spec.xtol = v.cast<double>();
    else throw py::type_error("optimize: unknown setting '" + key + "'");
  }
  return spec;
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
           const std::string& objective, const py::dict& settings) {
          check_optimize(plant, make_spec(axes, objective, settings));
        },
        py::arg("plant"), py::arg("axes"), py::arg("objective"), py::arg("settings"));

  // The search on this process's threads, or over `evaluate`: a Python function of a list of
  // points returning a list of (value, status, message), called with the GIL held.
  m.def("_optimize",
        [](const Plant& plant, const Weather& weather,
           const std::vector<std::tuple<std::string, double, double, double>>& axes, const std::string& objective,
           const py::dict& settings, unsigned threads, py::object evaluate) {
          const OptimizeSpec spec = make_spec(axes, objective, settings);
          const Plant p = plant;
          const Weather w = weather;
          check_optimize(p, spec);
          OptimizeOutcome o;
          if (evaluate.is_none()) {
            OptimizeOptions options;
            options.threads = threads;
            py::gil_scoped_release release;
            o = optimize(p, w, spec, options);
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
            o = optimize_with(spec, batch);
          }
          return outcome_dict(o);
        },
        py::arg("plant"), py::arg("weather"), py::arg("axes"), py::arg("objective"), py::arg("settings"),
        py::arg("threads") = 0, py::arg("evaluate") = py::none());

  // One design: (value, status, message); the run lets other Python threads go on.
  m.def("_evaluate_design",
        [](const Plant& plant, const Weather& weather,
           const std::vector<std::tuple<std::string, double, double, double>>& axes, const std::string& objective,
           const std::vector<double>& x) {
          const OptimizeSpec spec = make_spec(axes, objective, py::dict());
          const Plant base = plant;
          const Weather w = weather;
          double value = NAN;
          std::string status, message;
          {
            py::gil_scoped_release release;
            try {
              const Result r = simulate(optimize_plant(base, spec, x), w);
              value = objective_value(spec, r);
              status = status_name(r.status);
              message = r.message;
              for (const std::string& l : r.error_records) message += (message.empty() ? "" : " | ") + l;
            } catch (const InputError& e) {
              status = status_name(Status::InputError);
              message = e.what();
            }
          }
          return py::make_tuple(value, status, message);
        },
        py::arg("plant"), py::arg("weather"), py::arg("axes"), py::arg("objective"), py::arg("x"));
}

}  // namespace albedra::python
