// The weather: a year in the simulator's own format, read from that format (told from its
// content) or imported from TMY3, PSM or EPW, or made synthetic.
#include <bit>
#include <cmath>
#include <cstdint>

#include "api/internal.h"
#include "weather/weather_tool.h"

namespace albedra {

namespace {

std::string base_name(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string trimmed_title(const char (&WTITLE)[77]) {
  std::string t(WTITLE, 76);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.pop_back();
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  return t;
}

Weather make(std::string text, std::string name, std::string format, double step,
             std::optional<Site> site, std::string_view view = {}) {
  auto d = std::make_shared<WeatherData>();
  d->year = WeatherYear::parse(text.empty() ? view : std::string_view(text), name);
  d->text = std::move(text);
  d->name = std::move(name);
  d->format = std::move(format);
  d->step = step;
  d->site = std::move(site);
  d->title = trimmed_title(d->year->WTITLE);
  return Weather::from_data(std::move(d));
}

}  // namespace

Weather Weather::from_data(std::shared_ptr<const WeatherData> d) {
  Weather w;
  w.d_ = std::move(d);
  return w;
}

Weather Weather::read(const std::filesystem::path& path, const WeatherOptions& options) {
  return from_text(read_text_file(path, "weather file"), path.string(), options);
}

Weather Weather::from_text(std::string_view text, std::string_view name, const WeatherOptions& options) {
  namespace w = albedra::weather;
  // The format is told from the first three lines.
  std::size_t head = 0;
  for (int n = 0; n < 3 && head != std::string_view::npos; ++n) {
    head = text.find('\n', head == 0 && n == 0 ? 0 : head + 1);
  }
  bool foreign = true;
  try {
    w::detect_format(std::string(text.substr(0, head)), std::string(name));
  } catch (const w::ToolError&) {
    foreign = false;  // the simulator's own format
  }
  if (!foreign) {
    Weather out = from_own_text(std::string(text), name);
    if (!out.d_->year->header_error.empty()) {
      // not the simulator's own format either: say which formats are read
      throw InputError(out.d_->year->header_error +
                       " (the weather formats read, told from the first lines: TMY3 CSV, SAM/NSRDB PSM "
                       "CSV, EnergyPlus EPW, and the simulator's own: a header line, then 24/DELT "
                       "records a day of DNI, wind direction, wind speed, dew point, station "
                       "pressure and dry bulb; albedra-weather import converts the first three)");
    }
    return out;
  }
  const std::string s(text);
  try {
    w::check_step(options.step);
    const w::WeatherData data = w::parse_weather(s, base_name(name));
    const int32_t year = w::header_year(data, options.year);
    std::string legacy = w::legacy_text(data.series, year, w::legacy_title(data.site), options.step);
    Site site{data.site.name, data.site.latitude, -data.site.longitude, -data.site.tz};
    const char* fmt = data.format == w::Format::TMY3 ? "TMY3" : data.format == w::Format::PSM ? "PSM" : "EPW";
    return make(std::move(legacy), std::string(name), fmt, options.step, site);
  } catch (const w::ToolError& e) {
    std::string m = e.what();
    throw InputError(m.rfind(base_name(name), 0) == 0 ? std::string(name) + m.substr(base_name(name).size()) : m);
  }
}

Weather Weather::from_own_text(std::string text, std::string_view name) {
  return make(std::move(text), std::string(name), "ALBEDRA", 0.0, std::nullopt);
}

Weather Weather::from_own_view(std::string_view text, std::string_view name) {
  return make(std::string(), std::string(name), "ALBEDRA", 0.0, std::nullopt, text);
}

Weather Weather::synthetic(double alat, double along, double zone, int32_t year, double step) {
  namespace w = albedra::weather;
  try {
    w::check_step(step);
    std::string text = w::legacy_text(w::synth_series(alat, along, zone, year), year, "SYNTHETIC YEAR", step);
    const std::string name = "synthetic year " + std::to_string(year);
    return make(std::move(text), name, "ALBEDRA", step, Site{name, alat, along, zone});
  } catch (const w::ToolError& e) {
    throw InputError(e.what());
  }
}

Weather Weather::from_observations(const WeatherObservations& o, std::string_view name,
                                   const ObservedSite& site, std::string title, double step, int32_t year) {
  namespace w = albedra::weather;
  try {
    w::check_step(step);
    const w::Observations obs{o.t, o.dni, o.wd, o.ws, o.dpt_c, o.p_mbar, o.dbt_c, o.labels, o.dni_offset};
    const w::Site s{site.name, "", site.latitude, site.longitude_east, site.tz, site.first_year};
    const std::string n(name);
    const w::WeatherData data = w::from_observations(obs, s, n);
    if (title.empty()) title = site.name.empty() ? n : site.name + ", " + n;
    for (char& c : title) {
      if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    }
    if (title.size() > 75) title.resize(75);
    std::string text = w::legacy_text(data.series, w::header_year(data, year), title, step);
    return make(std::move(text), n, "DataFrame", step,
                Site{site.name.empty() ? n : site.name, site.latitude, -site.longitude_east, -site.tz});
  } catch (const w::ToolError& e) {
    throw InputError(e.what());
  }
}

Weather Weather::from_parts(std::string_view text, std::string_view name, std::string_view format,
                            double step, const std::optional<Site>& site) {
  return make(std::string(text), std::string(name), std::string(format), step, site);
}

const std::string& Weather::name() const { return d_->name; }
const std::string& Weather::format() const { return d_->format; }
int32_t Weather::year() const { return d_->year->IYEAR; }
std::string Weather::title() const { return d_->title; }
double Weather::step() const { return d_->step; }
const std::optional<Site>& Weather::site() const { return d_->site; }
std::size_t Weather::records() const {
  return d_->year->records();
}
std::array<float, 6> Weather::record(std::size_t i) const {
  std::array<float, 6> r{};
  for (int k = 0; k < 6; ++k) r[k] = d_->year->values.at(6 * i + k);
  return r;
}
double Weather::annual_dni() const {
  if (d_->step <= 0) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < records(); ++i) sum += d_->year->values[6 * i];
  return sum * d_->step / 1000.0;
}
const std::string& Weather::text() const { return d_->text; }

bool Weather::operator==(const Weather& o) const {
  if (d_ == o.d_) return true;
  const auto same_site = [](const std::optional<Site>& a, const std::optional<Site>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->name == b->name && a->ALAT == b->ALAT && a->ALONG == b->ALONG && a->ZONE == b->ZONE);
  };
  return d_->text == o.d_->text && d_->name == o.d_->name && d_->format == o.d_->format &&
         d_->step == o.d_->step && same_site(d_->site, o.d_->site);
}

namespace {

// Two 64-bit lanes over the bytes of the fields, eight bytes at a time (in the same order on
// every machine), each field led by its length so that bytes moved from one field to the
// next change the result.
class ContentHash {
 public:
  void add(std::string_view s) {
    word(s.size());
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) word(load(s.data() + i, 8));
    word(load(s.data() + i, s.size() - i));
  }
  // the value, with 0 and -0 as one (as the comparison has them)
  void add(double x) { word(x == 0 ? 0 : std::bit_cast<uint64_t>(x)); }

  std::string hex() const {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const uint64_t h : {mix(a_ ^ std::rotl(b_, 23)), mix(b_ + a_)}) {
      for (int k = 60; k >= 0; k -= 4) out += digits[(h >> k) & 15];
    }
    return out;
  }

 private:
  static uint64_t load(const char* p, std::size_t n) {
    uint64_t w = 0;
    for (std::size_t k = 0; k < n; ++k) w |= uint64_t{static_cast<unsigned char>(p[k])} << (8 * k);
    return w;
  }
  static uint64_t mix(uint64_t x) {
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
  }
  void word(uint64_t w) {
    a_ = (a_ ^ w) * 0x100000001b3ULL;
    a_ ^= a_ >> 29;
    b_ = std::rotl(b_ + w * 0x9e3779b97f4a7c15ULL, 31) * 0xc2b2ae3d27d4eb4fULL;
  }
  uint64_t a_ = 0xcbf29ce484222325ULL, b_ = 0x6a09e667f3bcc909ULL;
};

}  // namespace

const std::string& Weather::fingerprint() const {
  std::call_once(d_->fingerprint_once, [this] {
    ContentHash h;
    h.add(d_->text);
    h.add(d_->name);
    h.add(d_->format);
    h.add(d_->step);
    h.add(std::string_view(d_->site ? "site" : "no site"));
    if (d_->site) {
      h.add(d_->site->name);
      h.add(d_->site->ALAT);
      h.add(d_->site->ALONG);
      h.add(d_->site->ZONE);
    }
    d_->fingerprint = h.hex();
  });
  return d_->fingerprint;
}

}  // namespace albedra
