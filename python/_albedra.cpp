// The Python module albedra._albedra: Plant, Weather and one plant-year of the library, as
// Python objects.  The pure-Python part (python/albedra) builds the pandas tables on it.
#include <pybind11/numpy.h>
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "albedra/albedra.h"

namespace py = pybind11;

namespace {

using albedra::Plant;
using albedra::Result;
using albedra::Table;
using albedra::Weather;

// The value list of a sequence of numbers, as it would stand in the plant file.
std::string value_list(const py::sequence& values) {
  std::string out;
  char buf[64];
  for (const py::handle v : values) {
    if (!out.empty()) out += ", ";
    const double x = v.cast<double>();
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    out.append(buf, r.ptr);
  }
  return out;
}

// pickle's protocols 0 and 1 rebuild an object through copyreg, which cannot make a pybind11
// object (the interpreter would abort): they are refused by name; 2 and later pickle as usual.
template <class C>
void refuse_old_pickle_protocols(py::class_<C>& cls, const char* name) {
  cls.def("__reduce_ex__", [name](py::object self, int protocol) -> py::object {
    if (protocol < 2) {
      throw py::type_error(std::string("cannot pickle albedra.") + name + " with protocol " +
                           std::to_string(protocol) + ": it needs protocol 2 or later (pickle's default " +
                           "is " + py::str(py::module_::import("pickle").attr("DEFAULT_PROTOCOL")).cast<std::string>() +
                           ")");
    }
    return py::module_::import("builtins").attr("object").attr("__reduce_ex__")(self, protocol);
  });
}

py::object site_object(const std::optional<albedra::Site>& s) {
  if (!s) return py::none();
  py::dict d;
  d["name"] = s->name;
  d["ALAT"] = s->ALAT;
  d["ALONG"] = s->ALONG;
  d["ZONE"] = s->ZONE;
  return d;
}

std::optional<albedra::Site> site_of(const py::object& o) {
  if (o.is_none()) return std::nullopt;
  const py::dict d = o.cast<py::dict>();
  return albedra::Site{d["name"].cast<std::string>(), d["ALAT"].cast<double>(),
                       d["ALONG"].cast<double>(), d["ZONE"].cast<double>()};
}

// A table's columns as numpy arrays over the Result's own storage (no copy; the arrays keep
// the Result alive), with the names and units of its series.
py::tuple table_columns(const Table& t, py::handle owner) {
  py::list names, units, columns;
  for (std::size_t i = 0; i < t.series.size() && i < t.columns.size(); ++i) {
    names.append(std::string(t.series[i].name));
    units.append(std::string(t.series[i].unit));
    const std::vector<double>& c = t.columns[i];
    py::array_t<double> a({static_cast<py::ssize_t>(c.size())}, {static_cast<py::ssize_t>(sizeof(double))},
                          c.data(), owner);
    py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    columns.append(std::move(a));
  }
  return py::make_tuple(names, units, columns);
}

py::list series_list(std::span<const albedra::SeriesInfo> s) {
  py::list out;
  for (const auto& i : s) {
    out.append(py::make_tuple(std::string(i.name), std::string(i.unit), std::string(i.meaning)));
  }
  return out;
}

}  // namespace

namespace albedra::python {
void bind_optimize(py::module_& m);  // _albedra_optimize.cpp
}

PYBIND11_MODULE(_albedra, m) {
  albedra::python::bind_optimize(m);
  py::class_<albedra::WeatherObservations>(m, "_Observations")
      .def(py::init<>())
      .def_readwrite("t", &albedra::WeatherObservations::t)
      .def_readwrite("dni", &albedra::WeatherObservations::dni)
      .def_readwrite("wd", &albedra::WeatherObservations::wd)
      .def_readwrite("ws", &albedra::WeatherObservations::ws)
      .def_readwrite("dpt_c", &albedra::WeatherObservations::dpt_c)
      .def_readwrite("p_mbar", &albedra::WeatherObservations::p_mbar)
      .def_readwrite("dbt_c", &albedra::WeatherObservations::dbt_c)
      .def_readwrite("labels", &albedra::WeatherObservations::labels)
      .def_readwrite("dni_offset", &albedra::WeatherObservations::dni_offset);

  m.doc() = "ALBEDRA's library core: plant, weather and one plant-year (see the package albedra).";

  static py::exception<albedra::InputError> input_error(m, "InputError", PyExc_ValueError);
  input_error.doc() =
      "A plant, a value or a weather file that cannot be used; the message names the culprit.";
  // Raised by albedra.simulate for a run that a component stopped (the library returns it).
  static py::object component_error =
      py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
          "albedra._albedra.ComponentError",
          "A component stopped the run (an impossible curve or table); the message is the "
          "program's, the Result carries the error records.",
          PyExc_RuntimeError, nullptr));
  m.attr("ComponentError") = component_error;
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const albedra::InputError& e) {
      PyErr_SetString(input_error.ptr(), e.what());
    }
  });

  m.def("version", &albedra::version, "The library's version.");
  m.def("step_series", [] { return series_list(albedra::step_series()); },
        "(name, unit, meaning) of every step series.");
  m.def("daily_series", [] { return series_list(albedra::daily_series()); },
        "(name, unit, meaning) of every daily column.");
  m.def("monthly_series", [] { return series_list(albedra::monthly_series()); },
        "(name, unit, meaning) of every monthly column.");
  m.def("sweep_headline",
        [] {
          py::list out;
          for (const auto& h : albedra::sweep_headline()) {
            out.append(py::make_tuple(std::string(h.name), std::string(h.unit)));
          }
          return out;
        },
        "The headline results of a sweep as (name, unit), in the order of the last columns of "
        "the command line's results.csv (which heads each 'name [unit]').");
  m.def("plant_variables", [] {
        py::list out;
        for (const auto& v : albedra::plant_variables()) {
          py::dict d;
          d["group"] = std::string(v.group);
          d["name"] = std::string(v.name);
          d["integer"] = v.integer;
          d["shape"] = py::make_tuple(v.n1, v.n2);
          d["default"] = v.default_text;
          d["unit"] = std::string(v.unit);
          d["range"] = v.range_text;
          d["meaning"] = std::string(v.meaning);
          out.append(d);
        }
        return out;
      },
      "Every variable of the plant file: group, name, integer, shape, default, unit, range, "
      "meaning.");

  m.def("_explain", [](std::string_view name) -> py::object {
        if (name.empty()) {
          std::string all;
          for (const auto& v : albedra::plant_variables()) all += albedra::explain_text(v);
          return py::str(all);
        }
        const albedra::VariableInfo* v = albedra::find_variable(name);
        if (v == nullptr) return py::none();
        return py::str(albedra::explain_text(*v));
      },
      py::arg("name") = "", "What `albedra explain NAME` prints (every variable without NAME); None "
      "for a name no variable has.");

  // ---------------------------------------------------------------------------------------
  py::class_<Plant>(m, "Plant", R"doc(
A plant: every variable of the plant file's eleven groups, with its default.

``Plant()`` is the built-in default plant.  Variables are read and set by name, the group
optional and subscripts as in the plant file; every value is checked as the plant file
would be::

    plant = albedra.Plant()
    plant["EMAX"] = 1000.0        # storage capacity [MWh(t)]
    plant["PA(28)"]               # one element
    plant["NMLSTRG.EMAX"]         # the group may be named

An unknown name or a refused value raises :class:`albedra.InputError` naming it.
)doc")
      .def(py::init<>())
      .def_static("read", &Plant::read, py::arg("path"), R"doc(
Read a plant file: a title line, then the eleven groups.

Parameters
----------
path : str or os.PathLike
    The plant file.

Returns
-------
Plant

Raises
------
InputError
    The file cannot be read or used; the message names the file, the line, the group and
    the variable.
)doc")
      .def_static("from_text", &Plant::from_text, py::arg("text"), py::arg("name") = "plant text",
                  R"doc(
A plant from the text of a plant file.

Parameters
----------
text : str
    A title line, then the eleven groups.
name : str, default "plant text"
    What the messages call the text.

Returns
-------
Plant
)doc")
      .def("__getitem__", &Plant::get, py::arg("name"),
           "One element's value: a scalar, or the element the subscripts name ('PA(28)'), in "
           "the variable's unit (see albedra.plant_variables()).")
      .def("__setitem__", py::overload_cast<std::string_view, double>(&Plant::set),
           py::arg("name"), py::arg("value"),
           "Set a variable (a scalar or the element the subscripts name) to a number in its "
           "unit; raises InputError for an unknown name or a refused value.")
      .def("__setitem__",
           [](Plant& p, std::string_view name, std::string_view values) {
             if (values.find_first_not_of(" \t\r\n") == std::string_view::npos) {
               throw py::type_error("plant[\"" + std::string(name) + "\"]: an empty value: give a number, a "
                                    "value list as text or a sequence of numbers");
             }
             p.set(name, values);
           },
           py::arg("name"), py::arg("values"),
           "Set a variable from a value list as the plant file writes it: '3*0.5, 2'.")
      .def("__setitem__",
           [](Plant& p, std::string_view name, const py::sequence& values) {
             p.set(name, value_list(values));
           },
           py::arg("name"), py::arg("values"),
           "Set a variable's elements from the first on from a sequence of numbers.")
      .def("_values", &Plant::values, py::arg("name"),
           "Every element of a variable, in the plant file's order (first subscript fastest).")
      .def("_reset", &Plant::reset, py::arg("name"),
           "The variable back to its default, no longer given.")
      .def("given", &Plant::given, py::arg("name"),
           "True when a plant file or an assignment gave the variable (any element of it).")
      .def_property("title", &Plant::title, &Plant::set_title,
                    "The run title (the plant file's first line, at most 80 characters).")
      .def_property_readonly("source", &Plant::source,
                             "Where the plant came from: a file name, 'plant text', 'default plant'.")
      .def("to_text", &Plant::to_text, py::arg("all") = false, R"doc(
The plant file of this plant.

Parameters
----------
all : bool, default False
    Write every variable, not only those given.

Returns
-------
str
    The title, then every group with its variables, values in the shortest form that reads
    back to the same number; ``Plant.from_text`` of it gives an equal plant.
)doc")
      .def("copy", [](const Plant& p) { return Plant(p); }, "An independent copy.")
      .def("__copy__", [](const Plant& p) { return Plant(p); })
      .def("__deepcopy__", [](const Plant& p, py::dict) { return Plant(p); }, py::arg("memo"))
      .def(py::self == py::self)
      .def("__repr__",
           [](const Plant& p) { return "<albedra.Plant '" + p.title() + "' from " + p.source() + ">"; })
      .def(py::pickle(
          [](const Plant& p) { return py::make_tuple(py::bytes(p.to_text()), p.source()); },
          [](const py::tuple& t) {
            return Plant::from_text(t[0].cast<std::string>(), t[1].cast<std::string>());
          }));

  // ---------------------------------------------------------------------------------------
  py::class_<Weather>(m, "Weather", R"doc(
A year of weather records in the simulator's own format, read once and immutable: one
Weather may serve many runs on many threads at once.

Read one with :meth:`Weather.read` (the simulator's own format, TMY3 CSV, SAM/NSRDB PSM
CSV or EnergyPlus EPW, told from the content), or make a synthetic year for a site with
:meth:`Weather.synth`.
)doc")
      .def_static("read",
                  [](const std::filesystem::path& path, double step, int32_t year) {
                    return Weather::read(path, albedra::WeatherOptions{step, year});
                  },
                  py::arg("path"), py::arg("step") = 0.25, py::arg("year") = 0, R"doc(
Read a weather file in any of the four formats.

Parameters
----------
path : str or os.PathLike
    The weather file.
step : float, default 0.25
    Step of an imported year (TMY3, PSM, EPW). [h]
year : int, default 0
    Header year of an imported year; 0 takes it from the data.

Returns
-------
Weather

Raises
------
InputError
    The file cannot be read or used; the message names the file and the line.
)doc")
      .def_static("from_text",
                  [](std::string_view text, std::string_view name, double step, int32_t year) {
                    return Weather::from_text(text, name, albedra::WeatherOptions{step, year});
                  },
                  py::arg("text"), py::arg("name") = "weather text", py::arg("step") = 0.25,
                  py::arg("year") = 0, "A Weather from the text of a weather file (see read).")
      .def_static("synth",
                  [](double alat, double along, double zone, int32_t year, double step) {
                    return Weather::synthetic(alat, along, zone, year, step);
                  },
                  py::arg("alat") = 34.897, py::arg("along") = 117.022, py::arg("zone") = 8.0,
                  py::arg("year") = 1977, py::arg("step") = 0.25, R"doc(
A deterministic synthetic year for a site: a clear-sky beam model, a repeatable pattern of
overcast and partly cloudy days, daily cycles of temperature, dew point and wind.  The
defaults are the default plant's site.

Parameters
----------
alat : float, default 34.897
    Latitude, north positive. [deg]
along : float, default 117.022
    Longitude, west positive. [deg]
zone : float, default 8
    Hours to add to local standard time to get universal time. [h]
year : int, default 1977
    Header year.
step : float, default 0.25
    Step of the records. [h]

Returns
-------
Weather
)doc")
      .def_static("_from_observations",
                  [](const albedra::WeatherObservations& o, std::string name, std::string site_name,
                     double latitude, double longitude_east, double tz, int32_t first_year,
                     std::string title, double step, int32_t year) {
                    return Weather::from_observations(
                        o, name, albedra::ObservedSite{site_name, latitude, longitude_east, tz, first_year},
                        std::move(title), step, year);
                  })
      .def_property_readonly("name", &Weather::name, "File name, for messages and the report.")
      .def_property_readonly("format", &Weather::format,
                             "Format read: 'ALBEDRA', 'TMY3', 'PSM' or 'EPW'.")
      .def_property_readonly("year", &Weather::year, "Year of the header.")
      .def_property_readonly("title", &Weather::title, "Title of the header, trailing blanks removed.")
      .def_property_readonly("step", &Weather::step,
                             "Step of the records [h]; 0 when the file does not say (the "
                             "simulator's own format: the plant's DELT).")
      .def_property_readonly("site", [](const Weather& w) { return site_object(w.site()); },
                             "The site an imported file carries, as a dict of name, ALAT [deg, "
                             "north positive], ALONG [deg, west positive], ZONE [h]; or None.")
      .def_property_readonly("records", &Weather::records, "Number of complete records.")
      .def_property_readonly("annual_dni", &Weather::annual_dni,
                             "Sum of DNI times the step [kWh/m2]; 0 when the step is not known.")
      .def_property_readonly("text", &Weather::text, "The simulator's own weather text of this year.")
      .def("_records",
           [](const Weather& w) {
             const std::size_t n = w.records();
             py::array_t<double> a({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(6)});
             auto v = a.mutable_unchecked<2>();
             for (std::size_t i = 0; i < n; ++i) {
               const auto r = w.record(i);
               for (int k = 0; k < 6; ++k) v(static_cast<py::ssize_t>(i), k) = r[static_cast<std::size_t>(k)];
             }
             return a;
           },
           "The records as an (n, 6) array: DNI [W/m2], wind direction [deg], wind speed [m/s], "
           "dew point [F], station pressure [inHg], dry bulb [F].")
      .def_property_readonly("fingerprint", &Weather::fingerprint,
                             "32 hexadecimal digits made from the year's content (its text, name, format, "
                             "step and site): equal years have equal fingerprints, in every process.")
      .def(py::self == py::self)
      .def("__repr__",
           [](const Weather& w) {
             return "<albedra.Weather " + w.format() + " " + std::to_string(w.year()) + " '" +
                    w.title() + "' from " + w.name() + ">";
           })
      .def(py::pickle(
          [](const Weather& w) {
            return py::make_tuple(py::bytes(w.text()), w.name(), w.format(), w.step(), site_object(w.site()));
          },
          [](const py::tuple& t) {
            return Weather::from_parts(t[0].cast<std::string>(), t[1].cast<std::string>(),
                                       t[2].cast<std::string>(), t[3].cast<double>(),
                                       site_of(t[4]));
          }));

  // ---------------------------------------------------------------------------------------
  // What one run produced; albedra.Result wraps it.
  py::class_<Result>(m, "_Run")
      .def_property_readonly("status", [](const Result& r) { return albedra::status_name(r.status); })
      .def_readonly("message", &Result::message)
      .def_readonly("error_records", &Result::error_records)
      .def_readonly("warnings", &Result::warnings)
      .def_readonly("notes", &Result::notes)
      .def_readonly("title", &Result::title)
      .def_readonly("year", &Result::year)
      .def_readonly("step", &Result::step)
      .def_property_readonly("zone", [](const Result& r) { return r.site.ZONE; },
                             "ZONE of the site the run used: hours to add to local standard time "
                             "to get universal time.")
      .def_readonly("run_seconds", &Result::run_seconds)
      .def("table",
           [](py::object self, const std::string& which) {
             const Result& r = self.cast<const Result&>();
             const Table& t = which == "steps" ? r.steps : which == "daily" ? r.daily : r.monthly;
             return table_columns(t, self);
           })
      .def("summary_json", [](const Result& r) { return albedra::summary_json(r); })
      .def("headline",
           [](const Result& r) {
             py::list out;
             for (const auto& h : albedra::sweep_headline()) out.append(h.value(r));
             return out;
           },
           "The values of the sweep's headline results (see sweep_headline), as the run has them.");

  {
    py::class_<Plant> plant_class(m.attr("Plant"));
    py::class_<Weather> weather_class(m.attr("Weather"));
    refuse_old_pickle_protocols(plant_class, "Plant");
    refuse_old_pickle_protocols(weather_class, "Weather");
  }

  m.def("_run_batch",
        [](const Plant& plant, const Weather& weather, const py::list& variants,
           std::shared_ptr<const albedra::Costs> costs) {
          // The overrides read under the GIL: a number, a value list as text or a sequence of
          // numbers; NaN and blank text leave the variable as the plant has it.
          struct Value {
            std::string name, text;
            double number = 0;
            bool is_number = false;
          };
          std::vector<std::vector<Value>> todo;
          todo.reserve(variants.size());
          for (const py::handle v : variants) {
            std::vector<Value> values;
            for (const auto& [key, val] : v.cast<py::dict>()) {
              Value x;
              x.name = py::str(key).cast<std::string>();
              if (py::isinstance<py::str>(val)) {
                x.text = val.cast<std::string>();
                if (x.text.find_first_not_of(" \t\r\n") == std::string::npos) continue;
              } else if (py::isinstance<py::float_>(val) || py::isinstance<py::int_>(val) ||
                         py::hasattr(val, "__float__")) {
                x.number = val.cast<double>();
                x.is_number = true;
                if (std::isnan(x.number)) continue;
              } else if (py::isinstance<py::sequence>(val)) {
                x.text = value_list(val.cast<py::sequence>());
              } else {
                throw py::type_error("variant value of " + x.name + ": a number, a value list as text or a "
                                     "sequence of numbers, not " + py::str(py::type::of(val)).cast<std::string>());
              }
              values.push_back(std::move(x));
            }
            todo.push_back(std::move(values));
          }
          const std::size_t n = todo.size(), columns = albedra::sweep_headline().size();
          std::vector<std::string> status(n), message(n), warnings(n);
          py::array_t<double> values({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(columns)});
          double* const out = values.mutable_data();
          {
            py::gil_scoped_release release;
            const auto headline = albedra::sweep_headline();
            std::fill(out, out + n * columns, std::nan(""));
            for (std::size_t i = 0; i < n; ++i) {
              Plant p = plant;
              try {
                for (const Value& x : todo[i]) {
                  if (x.is_number) {
                    p.set(x.name, x.number);
                  } else {
                    p.set(x.name, x.text);
                  }
                }
              } catch (const albedra::InputError& e) {
                status[i] = albedra::status_name(albedra::Status::InputError);
                message[i] = e.what();
                continue;
              }
              albedra::Options o;
              o.keep_steps = false;
              o.costs = costs;
              const Result r = albedra::simulate(p, weather, o);
              status[i] = albedra::status_name(r.status);
              message[i] = r.message;
              // as results.csv's warnings cell has them
              std::string& cell = warnings[i];
              for (const std::string& w : r.warnings) {
                const std::size_t b = w.find_first_not_of(" \t");
                if (b == std::string::npos) continue;
                if (!cell.empty()) cell += " | ";
                cell += w.substr(b, w.find_last_not_of(" \t\r") - b + 1);
              }
              for (char& c : cell) {
                if (c == '\n' || c == '\r') c = ' ';
              }
              if (r.status == albedra::Status::Completed) {
                for (std::size_t k = 0; k < columns; ++k) out[i * columns + k] = headline[k].value(r);
              }
            }
          }
          return py::make_tuple(py::cast(status), py::cast(message), py::cast(warnings), std::move(values));
        },
        py::arg("plant"), py::arg("weather"), py::arg("variants"), py::arg("costs") = nullptr,
        "Runs variants (dicts of overrides) of the plant on the weather, one after the other "
        "without the GIL: their statuses, messages and warnings (lists, a variant each) and "
        "headline values (an array, a row a variant).");

  m.def("_simulate",
        [](const Plant& plant, const Weather& weather, bool keep_steps,
           std::shared_ptr<const albedra::Costs> costs) {
          // Copies under the GIL; the run itself lets other Python threads go on.
          const Plant p = plant;
          const Weather w = weather;
          albedra::Options o;
          o.keep_steps = keep_steps;
          o.costs = std::move(costs);
          py::gil_scoped_release release;
          return std::make_unique<Result>(albedra::simulate(p, w, o));
        },
        py::arg("plant"), py::arg("weather"), py::arg("keep_steps") = true, py::arg("costs") = nullptr);

  // Design quantities and economics.
  py::class_<albedra::Costs, std::shared_ptr<albedra::Costs>>(m, "_Costs");
  m.def("_costs",
        [](const std::string& json, const std::string& name, const std::vector<double>& hourly,
           const std::string& hourly_name) {
          auto c = std::make_shared<albedra::Costs>(json.empty() ? albedra::Costs::defaults()
                                                                 : albedra::costs_from_json(json, name));
          if (!hourly.empty()) {
            if (hourly.size() != 8760 && hourly.size() != 8784) {
              throw albedra::InputError(hourly_name + ": " + std::to_string(hourly.size()) +
                                        " hourly prices; a year has 8760 (8784 in a leap year)");
            }
            for (std::size_t i = 0; i < hourly.size(); ++i) {
              if (!std::isfinite(hourly[i]) || std::fabs(hourly[i]) > 1e5) {
                throw albedra::InputError(hourly_name + ": hour " + std::to_string(i + 1) +
                                          ": not a price in -100000..100000 $/MWh");
              }
            }
            c->prices.hourly = hourly;
            c->prices.hourly_source = hourly_name;
          }
          return std::shared_ptr<const albedra::Costs>(c);
        },
        py::arg("json"), py::arg("name"), py::arg("hourly"), py::arg("hourly_name"));
  m.def("_costs_json", [] { return albedra::costs_json(); }, "The default costs as the costs file's JSON.");
  m.def("_read_prices", [](const std::string& path) { return albedra::read_prices(path); });
  m.def("_read_costs_text",
        [](const std::string& path) { return albedra::costs_json(albedra::read_costs(path)); });
  m.def("design_quantities", [] {
    py::list out;
    for (const auto& q : albedra::design_quantities()) {
      out.append(py::make_tuple(std::string(q.name), std::string(q.unit), std::string(q.meaning), q.min, q.max));
    }
    return out;
  }, "(name, unit, meaning, min, max) of every design quantity.");
  m.def("_design",
        [](const Plant& plant, const py::dict& quantities,
           const std::vector<std::pair<std::string, std::string>>& explicit_values) {
          albedra::Design d;
          for (const auto& [k, v] : quantities) {
            albedra::set_design_quantity(d, k.cast<std::string>(), v.cast<double>(), "design");
          }
          std::vector<std::string> warnings;
          Plant p = albedra::design_with(plant, d, explicit_values, &warnings);
          return py::make_tuple(p, warnings);
        },
        py::arg("plant"), py::arg("quantities"), py::arg("explicit_values"));
}
