// Reading TMY3 CSV, SAM/NSRDB PSM CSV and EnergyPlus EPW weather files.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "weather/weather_tool.h"

namespace albedra::weather {

namespace {

constexpr double MBAR_PER_INHG = 33.8639;
constexpr double DNI_LIMIT = 1400.0;  // W/m2: above the solar constant at the ground
constexpr double TEMP_LOW_C = -90.0, TEMP_HIGH_C = 60.0;  // C: beyond any weather on record
constexpr double PRESSURE_LOW_MBAR = 500.0, PRESSURE_HIGH_MBAR = 1100.0;  // mbar
constexpr double WIND_LIMIT = 100.0;  // m/s

const int MONTH_START[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
const int MONTH_DAYS[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

double c_to_f(double c) { return c * 9.0 / 5.0 + 32.0; }

std::string trim(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  std::string out(s.substr(a, b - a));
  if (out.size() >= 2 && out.front() == '"' && out.back() == '"') out = out.substr(1, out.size() - 2);
  return out;
}

// Split one CSV line, keeping commas inside double quotes.
std::vector<std::string> split_csv(std::string_view line) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      cur += c;
    } else if (c == ',' && !quoted) {
      out.push_back(trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(trim(cur));
  return out;
}

struct Lines {
  std::vector<std::string_view> v;
  explicit Lines(const std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::string_view l(text.data() + pos, end - pos);
      if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
      v.push_back(l);
      pos = end + 1;
    }
    while (!v.empty() && trim(v.back()).empty()) v.pop_back();
  }
};

class Reader {
 public:
  Reader(std::string name) : name_(std::move(name)) {}
  // Records named by labels (their time stamps) instead of lines: "line" n is labels[n - 1].
  Reader(std::string name, const std::vector<std::string>* labels)
      : name_(std::move(name)), labels_(labels) {}
  [[noreturn]] void fail(std::size_t line, const std::string& what) const {
    if (labels_ != nullptr) {
      if (line >= 1 && line <= labels_->size()) throw ToolError(name_ + " at " + (*labels_)[line - 1] + ": " + what);
      throw ToolError(name_ + ": " + what);
    }
    throw ToolError(name_ + " line " + std::to_string(line) + ": " + what);
  }
  double number(const std::vector<std::string>& f, std::size_t col, std::size_t line,
                const char* what) const {
    if (col >= f.size()) fail(line, std::string("no ") + what + " field (the record is short)");
    const std::string& s = f[col];
    double v = 0;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    if (!s.empty() && *b == '+') ++b;
    auto r = std::from_chars(b, e, v);
    if (s.empty() || r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) {
      fail(line, std::string(what) + " '" + s + "' is not a number");
    }
    return v;
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  const std::vector<std::string>* labels_ = nullptr;
};

std::size_t column(const std::vector<std::string>& head, const std::string& want,
                   const Reader& rd, std::size_t line) {
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (head[i] == want) return i;
  }
  rd.fail(line, "no column named '" + want + "'");
}

// Hours from 1 January 00:00 of a 365-day year to month/day hh:mm.
double year_hours(int month, int day, double hour) {
  return (MONTH_START[month] + day - 1) * 24.0 + hour;
}

void check_date(const Reader& rd, std::size_t line, int month, int day) {
  if (month < 1 || month > 12) rd.fail(line, "month " + std::to_string(month) + " is not 1 to 12");
  const int last = month == 2 ? 29 : MONTH_DAYS[month];
  if (day < 1 || day > last) rd.fail(line, "day " + std::to_string(day) + " is not a day of month " + std::to_string(month));
}

struct Record {
  std::size_t line;
  double t_stamp;  // stamp, hours of the year
  double dni, wd, ws, dpt_c, p_mbar, dbt_c;
};

// A value as the messages show it.
std::string value_text(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.7g", v);
  return b;
}

// The values no weather has: a dry bulb or dew point outside -90..60 C, a wind speed
// outside 0..100 m/s, a wind direction outside 0..360 degrees, a station pressure outside
// 500..1100 mbar, a DNI outside 0..1400 W/m2.  Missing-value codes (at or below
// missing_below) are named as such first.
void check_values(const Reader& rd, const Record& r, double missing_below) {
  auto missing = [&](double v, const char* what) {
    if (v <= missing_below) rd.fail(r.line, std::string(what) + " is missing (value " + std::to_string(v) + ")");
  };
  missing(r.dni, "DNI");
  missing(r.dbt_c, "dry bulb");
  missing(r.dpt_c, "dew point");
  missing(r.p_mbar, "pressure");
  missing(r.wd, "wind direction");
  missing(r.ws, "wind speed");
  auto range = [&](double v, double lo, double hi, const char* what, const char* unit) {
    if (!(v >= lo && v <= hi)) {
      rd.fail(r.line, std::string(what) + " " + value_text(v) + " " + unit + " is outside " +
                          value_text(lo) + ".." + value_text(hi) + " " + unit);
    }
  };
  range(r.dni, 0.0, DNI_LIMIT, "DNI", "W/m2");
  range(r.dbt_c, TEMP_LOW_C, TEMP_HIGH_C, "dry bulb", "C");
  range(r.dpt_c, TEMP_LOW_C, TEMP_HIGH_C, "dew point", "C");
  range(r.p_mbar, PRESSURE_LOW_MBAR, PRESSURE_HIGH_MBAR, "pressure", "mbar");
  range(r.wd, 0.0, 360.0, "wind direction", "degrees");
  range(r.ws, 0.0, WIND_LIMIT, "wind speed", "m/s");
}

// Turn records (one per interval) into the series.  irr_offset: where an irradiance value
// sits relative to its stamp (-0.5 h for an hour-ending mean); interval: record spacing [h].
WeatherData assemble(Format fmt, Site site, const std::vector<Record>& recs, double irr_offset,
                     const Reader& rd, std::size_t last_line) {
  if (recs.size() < 2) rd.fail(last_line, "a short year: fewer than two records");
  const double interval = recs[1].t_stamp - recs[0].t_stamp;
  if (!(interval > 0)) rd.fail(recs[1].line, "time stamps do not increase");
  const double expected = 8760.0 / interval;
  for (std::size_t i = 1; i < recs.size(); ++i) {
    if (std::fabs(recs[i].t_stamp - recs[i - 1].t_stamp - interval) > 1e-6) {
      rd.fail(recs[i].line, "time stamp out of sequence (records must follow every " +
                                std::to_string(interval * 60.0).substr(0, 4) + " minutes)");
    }
  }
  if (std::fabs(recs.size() - expected) > 0.5) {
    rd.fail(last_line, "a short year: " + std::to_string(recs.size()) + " records, " +
                           std::to_string(static_cast<long>(std::lround(expected))) +
                           " expected for 365 days");
  }
  WeatherData w{fmt, std::move(site), {}, 0, 1e9, -1e9};
  for (const Record& r : recs) {
    w.series.dni.push_back({r.t_stamp + irr_offset, r.dni});
    w.series.wd.push_back({r.t_stamp, r.wd});
    w.series.ws.push_back({r.t_stamp, r.ws});
    w.series.dpt.push_back({r.t_stamp, c_to_f(r.dpt_c)});
    w.series.sp.push_back({r.t_stamp, r.p_mbar / MBAR_PER_INHG});
    w.series.dbt.push_back({r.t_stamp, c_to_f(r.dbt_c)});
    w.annual_dni_kwh += r.dni * interval / 1000.0;
    w.tmin_c = std::min(w.tmin_c, r.dbt_c);
    if (r.dpt_c > r.dbt_c) ++w.dew_above_dry;
    w.tmax_c = std::max(w.tmax_c, r.dbt_c);
  }
  return w;
}

// "H:MM" or "HH:MM:SS" to hours.
double clock_hours(const std::string& s, const Reader& rd, std::size_t line) {
  int h = 0, m = 0, sec = 0;
  char c1 = 0, c2 = 0;
  const int n = std::sscanf(s.c_str(), "%d%c%d%c%d", &h, &c1, &m, &c2, &sec);
  if (n < 3 || c1 != ':' || h < 0 || h > 24 || m < 0 || m > 59) rd.fail(line, "time '" + s + "' is not HH:MM");
  return h + m / 60.0 + sec / 3600.0;
}

WeatherData parse_tmy3(const Lines& L, const std::string& name) {
  Reader rd(name);
  auto meta = split_csv(L.v[0]);
  if (meta.size() < 7) rd.fail(1, "the site line needs station, name, state, time zone, latitude, longitude, elevation");
  Site site;
  site.name = meta[1] + (meta[2].empty() ? "" : ", " + meta[2]);
  site.tz = rd.number(meta, 3, 1, "time zone");
  site.latitude = rd.number(meta, 4, 1, "latitude");
  site.longitude = rd.number(meta, 5, 1, "longitude");
  if (L.v.size() < 3) rd.fail(L.v.size(), "no data records");
  auto head = split_csv(L.v[1]);
  const std::size_t cdate = column(head, "Date (MM/DD/YYYY)", rd, 2);
  const std::size_t ctime = column(head, "Time (HH:MM)", rd, 2);
  const std::size_t cdni = column(head, "DNI (W/m^2)", rd, 2);
  const std::size_t cdbt = column(head, "Dry-bulb (C)", rd, 2);
  const std::size_t cdpt = column(head, "Dew-point (C)", rd, 2);
  const std::size_t cp = column(head, "Pressure (mbar)", rd, 2);
  const std::size_t cwd = column(head, "Wdir (degrees)", rd, 2);
  const std::size_t cws = column(head, "Wspd (m/s)", rd, 2);
  std::vector<Record> recs;
  recs.reserve(8760);
  for (std::size_t i = 2; i < L.v.size(); ++i) {
    const std::size_t line = i + 1;
    auto f = split_csv(L.v[i]);
    if (f.size() <= std::max({cdate, ctime, cdni, cdbt, cdpt, cp, cwd, cws})) rd.fail(line, "the record is short");
    int mo = 0, dy = 0, yr = 0;
    if (std::sscanf(f[cdate].c_str(), "%d/%d/%d", &mo, &dy, &yr) != 3) rd.fail(line, "date '" + f[cdate] + "' is not MM/DD/YYYY");
    check_date(rd, line, mo, dy);
    if (recs.empty()) site.first_year = yr;
    if (mo == 2 && dy == 29) continue;
    Record r{line, year_hours(mo, dy, clock_hours(f[ctime], rd, line)),
             rd.number(f, cdni, line, "DNI"), rd.number(f, cwd, line, "wind direction"),
             rd.number(f, cws, line, "wind speed"), rd.number(f, cdpt, line, "dew point"),
             rd.number(f, cp, line, "pressure"), rd.number(f, cdbt, line, "dry bulb")};
    check_values(rd, r, -9000.0);
    recs.push_back(r);
  }
  site.source = std::string("TMY3 ") + name;
  // Irradiance is the mean of the hour ending at the stamp: it counts at the middle.
  return assemble(Format::TMY3, site, recs, -0.5, rd, L.v.size());
}

WeatherData parse_epw(const Lines& L, const std::string& name) {
  Reader rd(name);
  auto loc = split_csv(L.v[0]);
  if (loc.size() < 10) rd.fail(1, "the LOCATION line needs city, state, country, source, WMO, latitude, longitude, time zone, elevation");
  Site site;
  site.name = loc[1] + (loc[2].empty() || loc[2] == "-" ? "" : ", " + loc[2]);
  site.latitude = rd.number(loc, 6, 1, "latitude");
  site.longitude = rd.number(loc, 7, 1, "longitude");
  site.tz = rd.number(loc, 8, 1, "time zone");
  if (L.v.size() < 9) rd.fail(L.v.size(), "no data records after the eight header lines");
  std::vector<Record> recs;
  recs.reserve(8760);
  for (std::size_t i = 8; i < L.v.size(); ++i) {
    const std::size_t line = i + 1;
    auto f = split_csv(L.v[i]);
    if (f.size() < 22) rd.fail(line, "the record has " + std::to_string(f.size()) + " fields, 22 or more expected");
    const int yr = static_cast<int>(rd.number(f, 0, line, "year"));
    const int mo = static_cast<int>(rd.number(f, 1, line, "month"));
    const int dy = static_cast<int>(rd.number(f, 2, line, "day"));
    const double hr = rd.number(f, 3, line, "hour");
    const double mi = rd.number(f, 4, line, "minute");
    check_date(rd, line, mo, dy);
    if (hr < 1 || hr > 24) rd.fail(line, "hour " + f[3] + " is not 1 to 24");
    if (recs.empty()) site.first_year = yr;
    if (mo == 2 && dy == 29) continue;
    // Hour h is the hour ending at h:00 (hour 1 is 00:00-01:00); a minute field of 60 or 0
    // both mean the end of the hour.
    (void)mi;
    Record r{line, year_hours(mo, dy, hr), rd.number(f, 14, line, "DNI"),
             rd.number(f, 20, line, "wind direction"), rd.number(f, 21, line, "wind speed"),
             rd.number(f, 7, line, "dew point"), rd.number(f, 9, line, "pressure") / 100.0,
             rd.number(f, 6, line, "dry bulb")};
    auto code = [&](double v, double missing, const char* what) {
      if (v >= missing) rd.fail(line, std::string(what) + " is missing (value " + std::to_string(v) + ")");
    };
    code(r.dbt_c, 99.9, "dry bulb");
    code(r.dpt_c, 99.9, "dew point");
    code(r.p_mbar, 999999.0 / 100.0, "pressure");
    code(r.dni, 9999.0, "DNI");
    code(r.wd, 999.0, "wind direction");
    code(r.ws, 999.0, "wind speed");
    check_values(rd, r, -9000.0);
    recs.push_back(r);
  }
  site.source = std::string("EPW ") + name;
  return assemble(Format::EPW, site, recs, -0.5, rd, L.v.size());
}

WeatherData parse_psm(const Lines& L, const std::string& name) {
  Reader rd(name);
  if (L.v.size() < 4) rd.fail(L.v.size(), "no data records after the three header lines");
  auto mnames = split_csv(L.v[0]);
  auto mvals = split_csv(L.v[1]);
  auto meta = [&](const char* key) -> std::size_t {
    for (std::size_t i = 0; i < mnames.size(); ++i)
      if (mnames[i] == key) return i;
    return std::string::npos;
  };
  Site site;
  const std::size_t ilat = meta("Latitude"), ilon = meta("Longitude");
  std::size_t itz = meta("Local Time Zone");
  if (itz == std::string::npos) itz = meta("Time Zone");
  if (ilat == std::string::npos || ilon == std::string::npos || itz == std::string::npos) {
    rd.fail(1, "the site lines need Latitude, Longitude and Time Zone");
  }
  site.latitude = rd.number(mvals, ilat, 2, "latitude");
  site.longitude = rd.number(mvals, ilon, 2, "longitude");
  site.tz = rd.number(mvals, itz, 2, "time zone");
  std::string loc;
  for (const char* k : {"City", "State"}) {
    const std::size_t i = meta(k);
    if (i != std::string::npos && i < mvals.size() && !mvals[i].empty() && mvals[i] != "-") {
      loc += (loc.empty() ? "" : ", ") + mvals[i];
    }
  }
  const std::size_t iid = meta("Location ID");
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s%sNSRDB %s %.2f %.2f", loc.c_str(), loc.empty() ? "" : ", ",
                iid != std::string::npos && iid < mvals.size() ? mvals[iid].c_str() : "",
                site.latitude, site.longitude);
  site.name = buf;
  auto head = split_csv(L.v[2]);
  const std::size_t cy = column(head, "Year", rd, 3), cmo = column(head, "Month", rd, 3),
                    cdy = column(head, "Day", rd, 3), chr = column(head, "Hour", rd, 3),
                    cmi = column(head, "Minute", rd, 3), cdni = column(head, "DNI", rd, 3),
                    cdbt = column(head, "Temperature", rd, 3), cdpt = column(head, "Dew Point", rd, 3),
                    cp = column(head, "Pressure", rd, 3), cwd = column(head, "Wind Direction", rd, 3),
                    cws = column(head, "Wind Speed", rd, 3);
  std::vector<Record> recs;
  recs.reserve(8760);
  for (std::size_t i = 3; i < L.v.size(); ++i) {
    const std::size_t line = i + 1;
    auto f = split_csv(L.v[i]);
    const int yr = static_cast<int>(rd.number(f, cy, line, "year"));
    const int mo = static_cast<int>(rd.number(f, cmo, line, "month"));
    const int dy = static_cast<int>(rd.number(f, cdy, line, "day"));
    const double hr = rd.number(f, chr, line, "hour");
    const double mi = rd.number(f, cmi, line, "minute");
    check_date(rd, line, mo, dy);
    if (hr < 0 || hr > 23 || mi < 0 || mi >= 60) rd.fail(line, "time is not 00:00 to 23:59");
    if (recs.empty()) site.first_year = yr;
    if (mo == 2 && dy == 29) continue;
    // Each value stands at its stamp (mid-interval stamps for typical years).
    Record r{line, year_hours(mo, dy, hr + mi / 60.0), rd.number(f, cdni, line, "DNI"),
             rd.number(f, cwd, line, "wind direction"), rd.number(f, cws, line, "wind speed"),
             rd.number(f, cdpt, line, "dew point"), rd.number(f, cp, line, "pressure"),
             rd.number(f, cdbt, line, "dry bulb")};
    check_values(rd, r, -9000.0);
    recs.push_back(r);
  }
  site.source = std::string("NSRDB PSM ") + name;
  return assemble(Format::PSM, site, recs, 0.0, rd, L.v.size());
}

}  // namespace

WeatherData from_observations(const Observations& o, const Site& site, const std::string& name) {
  const Reader rd(name, &o.labels);
  const std::size_t n = o.t.size();
  for (const std::vector<double>* c : {&o.dni, &o.wd, &o.ws, &o.dpt_c, &o.p_mbar, &o.dbt_c}) {
    if (c->size() != n) throw ToolError(name + ": the columns differ in length");
  }
  if (o.labels.size() != n) throw ToolError(name + ": a label for every record is needed");
  std::vector<Record> recs;
  recs.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Record r{i + 1, o.t[i], o.dni[i], o.wd[i], o.ws[i], o.dpt_c[i], o.p_mbar[i], o.dbt_c[i]};
    const std::pair<double, const char*> values[] = {{r.dni, "DNI"}, {r.dbt_c, "dry bulb"},
        {r.dpt_c, "dew point"}, {r.p_mbar, "pressure"}, {r.wd, "wind direction"}, {r.ws, "wind speed"}};
    for (const auto& [v, what] : values) {
      if (std::isnan(v)) rd.fail(r.line, std::string(what) + " is missing (NaN)");
    }
    check_values(rd, r, -HUGE_VAL);
    recs.push_back(r);
  }
  Site s = site;
  if (s.source.empty()) s.source = name;
  return assemble(Format::PSM, s, recs, o.dni_offset, rd, n + 1);
}

const char* format_name(Format f) {
  switch (f) {
    case Format::TMY3: return "TMY3 CSV";
    case Format::PSM: return "SAM/NSRDB PSM CSV";
    case Format::EPW: return "EnergyPlus EPW";
  }
  return "?";
}

Format detect_format(const std::string& text, const std::string& name) {
  Lines L(text);
  if (L.v.empty()) throw ToolError(name + ": the file is empty");
  const std::string first(L.v[0].substr(0, 64));
  if (first.rfind("LOCATION,", 0) == 0) return Format::EPW;
  if (L.v.size() >= 3) {
    auto head = split_csv(L.v[2]);
    if (std::find(head.begin(), head.end(), "Year") != head.end() &&
        std::find(head.begin(), head.end(), "DNI") != head.end()) {
      return Format::PSM;
    }
  }
  if (L.v.size() >= 2 && L.v[1].find("Date (MM/DD/YYYY)") != std::string_view::npos) return Format::TMY3;
  throw ToolError(name + " line 1: not a weather file this tool reads (TMY3 CSV, SAM/NSRDB PSM CSV or EnergyPlus EPW)");
}

WeatherData parse_weather(const std::string& text, const std::string& name) {
  const Format f = detect_format(text, name);
  Lines L(text);
  switch (f) {
    case Format::TMY3: return parse_tmy3(L, name);
    case Format::EPW: return parse_epw(L, name);
    case Format::PSM: return parse_psm(L, name);
  }
  throw ToolError(name + ": unknown format");
}

WeatherData read_weather(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ToolError(path + ": cannot open the file");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string name = path;
  const std::size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  return parse_weather(text, name);
}

}  // namespace albedra::weather
