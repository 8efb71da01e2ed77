// The plant: the plant file's values, overrides by name, and the plant file text again.
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "api/internal.h"
#include "input/plant_checks.h"
#include "input/namelist.h"

namespace albedra {

std::string read_text_file(const std::filesystem::path& path, std::string_view what) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    throw InputError(path.string() + ": cannot open the " + std::string(what) +
                     (std::filesystem::exists(path, ec) ? " (not a plain file)" : " (no such file)"));
  }
  std::ifstream f(path, std::ios::binary);
  if (!f) throw InputError(path.string() + ": cannot open the " + std::string(what));
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) throw InputError(path.string() + ": cannot read the " + std::string(what));
  return text;
}

Plant::Plant() : d_(std::make_unique<PlantData>()) {}
Plant::Plant(const Plant& o) : d_(std::make_unique<PlantData>(*o.d_)) {}
Plant& Plant::operator=(const Plant& o) {
  if (this != &o) *d_ = *o.d_;
  return *this;
}
Plant::Plant(Plant&& o) noexcept : d_(std::move(o.d_)) {}
Plant& Plant::operator=(Plant&& o) noexcept {
  d_ = std::move(o.d_);
  return *this;
}
Plant::~Plant() = default;

Plant Plant::read(const std::filesystem::path& path) {
  return from_text(read_text_file(path, "plant input file"), path.string());
}

Plant Plant::from_text(std::string_view text, std::string_view name) {
  if (text.empty()) {
    throw InputError(std::string(name) + ": the file is empty: its first line must be the run title");
  }
  Plant p;
  const std::size_t eol = text.find('\n');
  std::string_view first = text.substr(0, eol == std::string_view::npos ? text.size() : eol);
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  p.d_->title = std::string(first.substr(0, 80));
  p.d_->source = std::string(name);
  read_plant_values(text, name, p.d_->v, &p.d_->text_warnings);
  return p;
}

void Plant::set(std::string_view name, std::string_view values) {
  if (values.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    plant_var_value(d_->v, name);  // an unknown name is named first
    throw InputError("override " + std::string(name) + ": an empty value (give a number or a value list)");
  }
  set_plant_value(d_->v, name, values);
}

void Plant::set(std::string_view name, double value) {
  if (!std::isfinite(value)) {
    plant_var_value(d_->v, name);  // an unknown name is named first
    throw InputError("override " + std::string(name) + " = " + std::to_string(value) +
                     ": the value is not a finite number");
  }
  const int32_t i = plant_var_index(name);
  const bool integer = i >= 0 && PlantGroups(d_->v.inp, d_->v.ES).vars[i].type == NmlType::Int;
  if (integer) {
    if (value != std::floor(value) || std::fabs(value) > 2147483647.0) {
      throw InputError("override " + std::string(name) + " = " + shortest(static_cast<float>(value)) +
                       ": " + std::string(plant_var_info()[i].name) + " is an integer");
    }
    set_plant_value(d_->v, name, std::to_string(static_cast<long long>(value)));
    return;
  }
  // A value beyond a float's range would read as infinity: refuse it as the file would.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  set_plant_value(d_->v, name, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

double Plant::get(std::string_view name) const { return plant_var_value(d_->v, name); }

std::vector<double> Plant::values(std::string_view name) const {
  const int32_t i = plant_var_index(name);
  if (i < 0 || name.find('(') != std::string_view::npos) {
    plant_var_value(d_->v, name);  // throws the unknown-name message
    throw InputError(std::string(name) + ": name the variable without subscripts for all its values");
  }
  PlantValues v = d_->v;
  const PlantGroups pg(v.inp, v.ES);
  const NmlVar& var = pg.vars[static_cast<std::size_t>(i)];
  std::vector<double> out(static_cast<std::size_t>(var.size()));
  for (int32_t k = 0; k < var.size(); ++k) {
    out[static_cast<std::size_t>(k)] = var.type == NmlType::Int ? static_cast<const int32_t*>(var.data)[k]
                                                                 : static_cast<const float*>(var.data)[k];
  }
  return out;
}

void Plant::reset(std::string_view name) {
  const int32_t i = plant_var_index(name);
  if (i < 0) plant_var_value(d_->v, name);  // throws the unknown-name message
  PlantValues defaults;
  const PlantGroups from(defaults.inp, defaults.ES);
  const PlantGroups to(d_->v.inp, d_->v.ES);
  const NmlVar& f = from.vars[static_cast<std::size_t>(i)];
  const NmlVar& t = to.vars[static_cast<std::size_t>(i)];
  for (int32_t k = 0; k < f.size(); ++k) {
    if (f.type == NmlType::Int) {
      static_cast<int32_t*>(t.data)[k] = static_cast<const int32_t*>(f.data)[k];
    } else {
      static_cast<float*>(t.data)[k] = static_cast<const float*>(f.data)[k];
    }
  }
  d_->v.given[static_cast<std::size_t>(i)] = false;
}

bool Plant::given(std::string_view name) const {
  const int32_t i = plant_var_index(name);
  if (i < 0) plant_var_value(d_->v, name);  // throws the unknown-name message
  return d_->v.given[static_cast<std::size_t>(i)];
}

const std::string& Plant::title() const { return d_->title; }
void Plant::set_title(std::string_view title) {
  const std::size_t eol = title.find_first_of("\r\n");
  d_->title = std::string(title.substr(0, std::min<std::size_t>(eol, 80)));
}
const std::string& Plant::source() const { return d_->source; }

std::string Plant::to_text(bool all) const {
  PlantValues v = d_->v;
  PlantGroups pg(v.inp, v.ES);
  std::string out = d_->title + "\n";
  for (int g = 0; g < NPLANTGROUPS; ++g) {
    out += "&" + std::string(pg.groups[g].name);
    for (int32_t i = pg.first[g]; i < pg.first[g + 1]; ++i) {
      if (!all && !v.given[static_cast<std::size_t>(i)]) continue;
      const NmlVar& var = pg.vars[i];
      out += "\n  " + std::string(var.name) + " =";
      for (int32_t k = 0; k < var.size(); ++k) {
        if (k > 0) out += ",";
        if (k > 0 && k % 8 == 0) out += "\n   ";
        out += " ";
        if (var.type == NmlType::Int) {
          out += std::to_string(static_cast<const int32_t*>(var.data)[k]);
        } else {
          out += shortest(static_cast<const float*>(var.data)[k]);
        }
      }
    }
    out += " /\n";
  }
  return out;
}

const std::vector<std::string>& Plant::text_warnings() const { return d_->text_warnings; }

bool Plant::operator==(const Plant& o) const {
  return d_->title == o.d_->title && d_->v == o.d_->v;
}

std::string shortest(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, static_cast<std::size_t>(r.ptr - buf));
}

std::vector<PlantWarning> plant_warnings(const Plant& plant) { return plant_warnings(plant.data().v); }

double shortest_value(double x) {
  if (!(std::fabs(x) <= std::numeric_limits<float>::max())) return x;
  const std::string t = shortest(static_cast<float>(x));
  double back = 0;
  std::from_chars(t.data(), t.data() + t.size(), back);
  return back;
}

std::span<const VariableInfo> plant_variables() {
  static const std::vector<VariableInfo> table = [] {
    std::vector<VariableInfo> t;
    PlantValues v;
    PlantGroups pg(v.inp, v.ES);
    const auto info = plant_var_info();
    for (int32_t i = 0; i < NPLANTVARS; ++i) {
      const NmlVar& var = pg.vars[i];
      const PlantVarInfo& pi = info[i];
      VariableInfo e{pi.group, pi.name, var.type == NmlType::Int, var.n1, var.n2, {}, pi.unit, {},
                     pi.meaning};
      // the default, runs of equal values as r*value
      for (int32_t k = 0; k < var.size();) {
        int32_t r = 1;
        auto text = [&](int32_t j) {
          return var.type == NmlType::Int ? std::to_string(static_cast<const int32_t*>(var.data)[j])
                                          : shortest(static_cast<const float*>(var.data)[j]);
        };
        while (k + r < var.size() && text(k + r) == text(k)) ++r;
        if (!e.default_text.empty()) e.default_text += ", ";
        e.default_text += (r > 1 ? std::to_string(r) + "*" : "") + text(k);
        k += r;
      }
      e.range_text = plant_var_range(i);
      t.push_back(std::move(e));
    }
    return t;
  }();
  return table;
}

std::string explain_text(const VariableInfo& v) {
  std::string type = v.integer ? "int" : "real";
  if (v.n2 > 1) {
    type += " (" + std::to_string(v.n1) + "," + std::to_string(v.n2) + ")";
  } else if (v.n1 > 1) {
    type += " (" + std::to_string(v.n1) + ")";
  }
  std::string out = std::string(v.group) + "." + std::string(v.name) + "  " + type;
  if (!v.unit.empty()) out += "  [" + std::string(v.unit) + "]";
  out += "\n  " + std::string(v.meaning) + "\n  default: " + v.default_text + "\n  accepted: " + v.range_text + "\n";
  return out;
}

std::vector<std::string> nearest_variables(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::size_t paren = name.find('(');
  const bool grouped = dot != std::string_view::npos && dot < paren;
  std::vector<std::string> out;
  if (grouped) {
    // the right name in the wrong group (or a group the file does not have)
    const std::string_view bare = name.substr(dot + 1);
    if (const int32_t i = plant_var_index(bare); i >= 0) {
      return {std::string(plant_var_info()[i].group) + "." + std::string(plant_var_info()[i].name)};
    }
  }
  for (const std::string_view n : plant_var_nearest(grouped ? name.substr(dot + 1) : name,
                                                    grouped ? name.substr(0, dot) : std::string_view{})) {
    out.emplace_back(n);
  }
  return out;
}

std::string nearest_hint(std::string_view name) {
  std::string out;
  for (const std::string& n : nearest_variables(name)) out += (out.empty() ? " (the nearest: " : ", ") + n;
  return out.empty() ? out : out + ")";
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trim_blanks(std::string_view s, std::string_view tail) {
  const std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  const std::size_t e = s.find_last_not_of(tail);
  return std::string(s.substr(b, e - b + 1));
}

const VariableInfo* find_variable(std::string_view name) {
  const int32_t i = plant_var_index(name);
  return i < 0 ? nullptr : &plant_variables()[static_cast<std::size_t>(i)];
}

}  // namespace albedra
