// Writing the simulator's weather file from time series.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "weather/weather_tool.h"

namespace albedra::weather {

namespace {

constexpr double YEAR_HOURS = 8760.0;

// Linear interpolation in a series that repeats every year (a typical year is cyclic:
// 1 January 00:15 lies between the last value of 31 December and the first of 1 January).
class Cyclic {
 public:
  Cyclic(const std::vector<Sample>& s, bool angle) : s_(s), angle_(angle) {}

  // Value at time t; calls must come with t increasing.
  double at(double t) {
    const std::size_t n = s_.size();
    // Position i: the last sample at or before t, in the series extended by a year on both
    // sides (index -1 is the last sample a year earlier, index n the first a year later).
    while (i_ + 1 < static_cast<long>(n) && time(i_ + 1) <= t) ++i_;
    const double t0 = time(i_), t1 = time(i_ + 1);
    const double v0 = value(i_), v1 = value(i_ + 1);
    const double f = t1 > t0 ? (t - t0) / (t1 - t0) : 0.0;
    if (!angle_) return v0 + f * (v1 - v0);
    double d = v1 - v0;
    if (d > 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    double v = v0 + f * d;
    if (v < 0) v += 360.0;
    if (v >= 360.0) v -= 360.0;
    return v;
  }

 private:
  double time(long i) const {
    const long n = static_cast<long>(s_.size());
    if (i < 0) return s_[n - 1].t - YEAR_HOURS;
    if (i >= n) return s_[0].t + YEAR_HOURS;
    return s_[i].t;
  }
  double value(long i) const {
    const long n = static_cast<long>(s_.size());
    if (i < 0) return s_[n - 1].v;
    if (i >= n) return s_[0].v;
    return s_[i].v;
  }
  const std::vector<Sample>& s_;
  bool angle_;
  long i_ = -1;
};

}  // namespace

bool simulator_leap(int32_t year) { return std::abs(year - 1980) % 4 == 0; }

int32_t header_year(const WeatherData& w, int32_t requested) {
  if (requested != 0) {
    if (requested < 1000 || requested > 9999) throw ToolError("--year " + std::to_string(requested) + ": the header holds a four-digit year");
    if (simulator_leap(requested)) {
      throw ToolError("--year " + std::to_string(requested) +
                      " is a leap year for the simulator (a multiple of 4 away from 1980); "
                      "the imported year has 365 days");
    }
    return requested;
  }
  int32_t y = w.site.first_year;
  if (y < 1000 || y > 9999) y = 1977;
  while (simulator_leap(y)) ++y;
  return y;
}

std::string legacy_title(const Site& site) {
  std::string t = site.name + ", " + site.source;
  for (char& c : t) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  if (t.size() > 75) t.resize(75);
  return t;
}

void check_step(double step) {
  if (!(step >= 0.125) || step > 24.0) throw ToolError("--step must be 0.125 to 24 hours");
  const double n = 24.0 / step;
  if (std::fabs(n - std::round(n)) > 1e-9) throw ToolError("--step must divide the day into a whole number of steps");
}

std::string legacy_text(const Series& s, int32_t year, const std::string& title, double step) {
  check_step(step);
  const int per_day = static_cast<int>(std::lround(24.0 / step));
  std::string out;
  out.reserve(static_cast<std::size_t>(365 * per_day) * 48 + 100);
  char buf[128];
  std::snprintf(buf, sizeof buf, "%4d %-75.75s\n", static_cast<int>(year), title.c_str());
  out += buf;
  Cyclic dni(s.dni, false), wd(s.wd, true), ws(s.ws, false), dpt(s.dpt, false), sp(s.sp, false),
      dbt(s.dbt, false);
  for (int d = 0; d < 365; ++d) {
    for (int r = 1; r <= per_day; ++r) {
      const double t = d * 24.0 + r * step;  // the end of the step
      const double v = std::max(0.0, dni.at(t));
      std::snprintf(buf, sizeof buf, "%7.1f %6.1f %6.2f %6.1f %7.3f %6.1f\n", v, wd.at(t),
                    std::max(0.0, ws.at(t)), dpt.at(t), sp.at(t), dbt.at(t));
      out += buf;
    }
  }
  return out;
}

std::string nmlloc_line(double latitude, double longitude_east, double tz) {
  char buf[128];
  auto num = [](double v, int decimals) {
    char b[32];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    std::string s = b;
    if (s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
  };
  std::snprintf(buf, sizeof buf, "&NMLLOC ALAT=%s, ALONG=%s, ZONE=%s /", num(latitude, 3).c_str(),
                num(-longitude_east, 3).c_str(), num(-tz, 2).c_str());
  return buf;
}

void write_atomic(const std::string& path, const std::string& text) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::string tmpl = (dir / (".albedra-weather.XXXXXX")).string();
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) throw ToolError(path + ": cannot create a file in " + dir.string() + ": " + std::strerror(errno));
  const std::string tmp(name.data());
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      const int err = errno;
      ::close(fd);
      std::remove(tmp.c_str());
      throw ToolError(path + ": writing failed: " + std::strerror(err));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    std::remove(tmp.c_str());
    throw ToolError(path + ": writing failed");
  }
  ::chmod(tmp.c_str(), 0644);
  std::error_code ec;
  fs::rename(tmp, target, ec);
  if (ec) {
    std::remove(tmp.c_str());
    throw ToolError(path + ": cannot write the file: " + ec.message());
  }
}

}  // namespace albedra::weather
