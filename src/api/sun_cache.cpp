#include "api/sun_cache.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <vector>

#include "driver/driver.h"
#include "field/field.h"
#include "input/weather_day.h"
#include "input/weather_file.h"
#include "numeric/spline.h"
#include "power/epgs.h"
#include "receiver/loss_curves.h"
#include "receiver/receiver.h"

namespace albedra {

const SunTable* SharedSun::ask_table(const SimState& S) {
  const int32_t per_day = S.run.NSTEP - 1;
  if (per_day <= 0) return nullptr;
  const int32_t days =
      static_cast<int32_t>(std::min<std::size_t>(year_.records() / static_cast<std::size_t>(per_day), 366));
  // A table of fewer days serves a run of fewer days (beyond its days a run computes the
  // sun itself).
  const int32_t needed = S.inp.NDAL >= 1 ? std::min(days, S.inp.NDAL) : days;
  // the positions of the night are shown by the steps and by the daily weather print
  const bool night = shows_steps_ || S.inp.MFLAG >= 4;
  std::lock_guard<std::mutex> lock(cache_.m);
  const SunTable* same_sun = nullptr;  // the sun of this site, year and grid, for another field
  const auto serves = [&](const SunTable& t) { return t.night || !night; };
  for (const auto& t : cache_.tables) {
    if (t->days < needed || !t->fits(S)) continue;
    if (serves(*t) && t->field_fits(S.inp)) return t.get();
    if (same_sun == nullptr || (serves(*t) && !serves(*same_sun))) same_sun = t.get();
  }
  if (days < 1 || cache_.tables.size() >= 16) {
    return same_sun != nullptr && serves(*same_sun) ? same_sun : nullptr;
  }
  if (same_sun != nullptr) {
    // the sun made once serves every field: only the field's efficiencies (and the night's
    // positions, where the run shows them) are new
    auto t = std::make_shared<SunTable>(*same_sun);
    if (night) add_night(*t);
    if (!t->field_fits(S.inp)) add_field_efficiencies(*t, S.inp);
    cache_.tables.push_back(std::move(t));
  } else {
    cache_.tables.push_back(sun_table_of(S, days, night));
  }
  return cache_.tables.back().get();
}

namespace {

// Counts what is written to it, and keeps nothing.
struct CountBuf : std::streambuf {
  std::size_t n = 0;
  int overflow(int c) override {
    ++n;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize k) override {
    n += static_cast<std::size_t>(k);
    return k;
  }
};

// The scratch state with the site, year and grid of the plant on the weather text's header,
// and the days of the table; null when the header holds no year or the step no grid.
std::unique_ptr<SimState> sun_state(const Plant& plant, std::string_view weather_text, int32_t& days) {
  const Inputs& in = plant.data().v.inp;
  auto S = std::make_unique<SimState>();
  S->inp = in;
  if (!header_year(weather_text, S->run.IYEAR) || !time_grid(S->run, in.DELT)) return nullptr;
  days = in.NDAL >= 1 ? std::min(in.NDAL, 366) : 366;
  return S;
}

// The curves keyed, as the first element of their keys.
constexpr float PIPING_CURVE = 1.0f, RECEIVER_CURVE = 2.0f, WIND_CURVE = 3.0f, EPGS_TABLE = 4.0f;

// The points of a curve as one key: which curve, the number of points and every abscissa
// and ordinate.
template <class A>
std::vector<float> curve_key(float curve, int32_t n, const A& x, const A& y) {
  std::vector<float> key{curve, static_cast<float>(n)};
  key.insert(key.end(), x.data(), x.data() + x.size());
  key.insert(key.end(), y.data(), y.data() + y.size());
  return key;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Makes the entry `e` of the cache, found under `lock`, on its second demand: false where
// the run takes its own path (the first demand, which left the mark, or another run is making
// it meanwhile), true where it is made.  The making is outside the lock: runs asking for
// another table do not wait.
template <class Entry, class Make>
bool on_second_demand(std::unique_lock<std::mutex>& lock, Entry& e, Make make) {
  using Made = SunCache::Made;
  if (e.state != Made::ASKED) return e.state == Made::MADE;
  e.state = Made::MAKING;
  lock.unlock();
  try {
    make(e);
  } catch (...) {
    lock.lock();
    e.state = Made::ASKED;
    throw;
  }
  lock.lock();
  e.state = Made::MADE;
  return true;
}

// The entry of `entries` that `matches`, found under the cache's lock; or, on the first
// demand, null after a mark is left for the next (a new entry, given its key by `mark`,
// while there are fewer than 16).
template <class Entry, class Matches, class Mark>
std::shared_ptr<Entry> find_or_mark(std::vector<std::shared_ptr<Entry>>& entries, Matches matches, Mark mark) {
  for (const auto& e : entries) {
    if (matches(*e)) return e;
  }
  if (entries.size() < 16) {
    entries.push_back(std::make_shared<Entry>());
    mark(*entries.back());
  }
  return nullptr;
}

}  // namespace

const WeatherColumns* SharedSun::ask_columns() {
  std::unique_lock<std::mutex> lock(cache_.m);
  if (!cache_.columns) {
    // the first demand: a mark, and INPUT2 reads the records itself
    cache_.columns = std::make_shared<SunCache::Columns>();
    return nullptr;
  }
  const auto make = [this](SunCache::Columns& c) { c.values = weather_columns(year_); };
  if (!on_second_demand(lock, *cache_.columns, make)) return nullptr;
  return &cache_.columns->values;
}

namespace {

// One of the plant's curves at one column of every record of the year, made on its second
// demand and kept under its key (which curve, its points); a demand without the column (the
// records not yet by column) leaves its mark only.  `ask` gives what the run would
// get at a value on a scratch state, `fitted` whether that state's curve is fitted: a value
// where the curve writes a message is left to the run (NaN), and a curve that cannot be
// fitted is not shared (the run stops itself where it first asks).
template <class Ask, class Fitted>
const float* shared_curve(SunCache& cache, const std::vector<float>* column, std::vector<float> key,
                          const Inputs& in, Ask ask, Fitted fitted) {
  std::unique_lock<std::mutex> lock(cache.m);
  // the first demand: a mark, and the run's own lookups
  const std::shared_ptr<SunCache::Curve> found =
      find_or_mark(cache.curves, [&](const SunCache::Curve& c) { return same_bits(c.key, key); },
                   [&](SunCache::Curve& c) { c.key = std::move(key); });
  if (!found) return nullptr;
  if (column == nullptr) return nullptr;
  const auto make = [&](SunCache::Curve& c) {
    auto T = std::make_unique<SimState>();
    T->inp = in;
    CountBuf counted;
    std::ostream quiet(&counted);
    Io io{quiet, quiet, quiet, quiet, nullptr};
    // Once the curve is fitted, what it gives (a value, or NaN for a message) depends on
    // the value looked up alone: a value seen before (the same bits; a year's dry bulbs
    // and wind speeds repeat) takes what it gave then.
    constexpr std::size_t SLOTS = 1024;
    uint32_t seen_bits[SLOTS];
    float seen_value[SLOTS];
    bool seen[SLOTS] = {};
    try {
      c.values.resize(column->size());
      for (std::size_t r = 0; r < column->size(); ++r) {
        const uint32_t bits = std::bit_cast<uint32_t>((*column)[r]);
        const std::size_t slot = (bits * 0x9E3779B1u) >> 22;
        if (seen[slot] && seen_bits[slot] == bits) {
          c.values[r] = seen_value[slot];
          continue;
        }
        const std::size_t before = counted.n;
        float v = NAN;
        try {
          v = ask(*T, io, (*column)[r]);
        } catch (const RunTerminated&) {
          if (!fitted(*T)) throw;
        }
        c.values[r] = counted.n == before ? v : NAN;
        if (fitted(*T)) {
          seen[slot] = true;
          seen_bits[slot] = bits;
          seen_value[slot] = c.values[r];
        }
      }
    } catch (const RunTerminated&) {
      c.values.clear();
    }
  };
  if (!on_second_demand(lock, *found, make)) return nullptr;
  return found->values.empty() ? nullptr : found->values.data();
}

}  // namespace

const float* SharedSun::ask_piping_losses(const SimState& S) {
  const WeatherColumns* cols = columns(year_);
  const Inputs& in = S.inp;
  std::vector<float> key = curve_key(PIPING_CURVE, in.NXLP, in.TXLP, in.YXLP);
  return shared_curve(
             cache_, cols != nullptr ? &cols->DBT : nullptr, std::move(key), in,
             [](SimState& T, Io& io, float DBT) { return XLP(T, io, DBT, 0, 0); },
             [](const SimState& T) { return T.crv.xlp.set; });
}

const float* SharedSun::ask_receiver_losses(const SimState& S) {
  const WeatherColumns* cols = columns(year_);
  const Inputs& in = S.inp;
  // a constant loss is no lookup
  if (in.PLXLR[1] == in.PLXLR[in.NXLR]) return nullptr;
  std::vector<float> key = curve_key(RECEIVER_CURVE, in.NXLR, in.WXLR, in.PLXLR);
  return shared_curve(
             cache_, cols != nullptr ? &cols->WS : nullptr, std::move(key), in, [](SimState& T, Io& io, float WS) { return XLR(T, io, WS); },
             [](const SimState& T) { return T.crv.xlr.set; });
}

const float* SharedSun::ask_epgs_full_load(const SimState& S) {
  const WeatherColumns* cols = columns(year_);
  const Inputs& in = S.inp;
  // the table as one key: its counts, wet bulbs, load fractions and efficiencies
  std::vector<float> key{EPGS_TABLE, static_cast<float>(in.NREPSS), static_cast<float>(in.NCEPSS)};
  key.insert(key.end(), in.CEPSS.data(), in.CEPSS.data() + in.CEPSS.size());
  key.insert(key.end(), in.REPSS.data(), in.REPSS.data() + in.REPSS.size());
  key.insert(key.end(), in.FEPSS.data(), in.FEPSS.data() + in.FEPSS.size());
  return shared_curve(
             cache_, cols != nullptr ? &cols->WBT : nullptr, std::move(key), in,
             [](SimState& T, Io& io, float WBT) { return EPSS(T, io, WBT, 1.0f); },
             [](const SimState& T) { return T.crv.epss.ready; });
}

namespace {

// COLF and field_limits of every day of the sun table on the weather's records, for the
// field, FS, wind curve and limits of `in`; what a run would meet, step by step, as COLF
// meets it: a day with a record out of range, a step whose EF or wind factor the run must
// ask for itself (it writes a message) is left to the run.  EF stays empty where the wind
// curve cannot be fitted (the run stops itself).
void make_field_year(FieldYear& year, const WeatherColumns& cols, const Inputs& in) {
  const SunTable& sun = *year.sun;
  FieldYear* const f = &year;
  const std::size_t per_day = static_cast<std::size_t>(sun.NSTEP - 1);
  const std::size_t days = std::min<std::size_t>(static_cast<std::size_t>(sun.days), cols.records() / per_day);
  const std::size_t n = days * per_day;
  // the wind factor of every record, asked of a scratch run with the plant's curve
  std::vector<float> fws(n);
  auto T = std::make_unique<SimState>();
  T->inp = in;
  CountBuf counted;
  std::ostream quiet(&counted);
  Io io{quiet, quiet, quiet, quiet, nullptr};
  for (std::size_t r = 0; r < n; ++r) {
    const std::size_t before = counted.n;
    float v = NAN;
    try {
      v = EFWS(*T, io, cols.WS[r]);
    } catch (const RunTerminated&) {
      if (!T->fld.efws.set) return;
    }
    fws[r] = counted.n == before ? v : NAN;
  }
  f->EF.resize(n);
  f->PTR.resize(n);
  f->EFDAY.resize(days);
  f->made.resize(days);
  f->clear.resize(days);
  for (std::size_t day = 0; day < days; ++day) {
    bool made = (day + 1) * per_day <= cols.refused;
    bool clear = true;
    float most = -INFINITY;
    for (std::size_t k = day * per_day; k < (day + 1) * per_day; ++k) {
      const float EL = sun.EL[k];
      const float DNI = EL <= 0.0f ? 0.0f : cols.DNI[k];
      float EFF = 0.0f;
      if (EL > 0.0f) {
        EFF = sun.EF[k];
        if (std::isnan(EFF)) made = false;
        if (EFF > most) most = EFF;
      }
      if (std::isnan(fws[k])) made = false;
      const float PTR = field_power(EFF, DNI, in.FS, fws[k]);
      f->EF[k] = EFF;
      f->PTR[k] = PTR;
      if (PTR > 0.0f && (cols.DBT[k] > in.TLIMU || cols.DBT[k] < in.TLIML || EL < in.ELIM || cols.WS[k] > in.WSLIM)) {
        clear = false;
      }
    }
    f->EFDAY[day] = most;
    f->made[day] = made ? 1 : 0;
    f->clear[day] = clear ? 1 : 0;
  }
}

}  // namespace

const FieldYear* SharedSun::ask_field_year(const SimState& S) {
  const SunTable* sun = table(S);
  const WeatherColumns* cols = columns(year_);
  if (sun == nullptr || !sun->field_fits(S.inp) || sun->NSTEP < 2) return nullptr;
  const Inputs& in = S.inp;
  std::vector<float> key = curve_key(WIND_CURVE, in.NEFWS, in.WSX, in.WSEF);
  for (const float v : {in.FS, in.TLIMU, in.TLIML, in.ELIM, in.WSLIM}) key.push_back(v);
  std::unique_lock<std::mutex> lock(cache_.m);
  // the first demand: a mark, and COLF's own days
  const std::shared_ptr<SunCache::Field> found = find_or_mark(
      cache_.fields, [&](const SunCache::Field& f) { return f.year.sun == sun && same_bits(f.year.key, key); },
      [&](SunCache::Field& f) {
        f.year.sun = sun;
        f.year.key = std::move(key);
      });
  if (!found) return nullptr;
  if (cols == nullptr) return nullptr;
  const auto make = [&](SunCache::Field& f) { make_field_year(f.year, *cols, in); };
  if (!on_second_demand(lock, *found, make)) return nullptr;
  return found->year.EF.empty() ? nullptr : &found->year;
}

const float* SharedSun::ask_clear_sky_table(const SunTable& sun) {
  std::unique_lock<std::mutex> lock(cache_.m);
  // the first demand: a mark, and RCVR's own clear sky
  const std::shared_ptr<SunCache::ClearSky> found = find_or_mark(
      cache_.skies, [&](const SunCache::ClearSky& e) { return e.sun == &sun || e.sun->holds_sun_of(sun); },
      [&](SunCache::ClearSky& e) { e.sun = &sun; });
  if (!found) return nullptr;
  if (!on_second_demand(lock, *found, [](SunCache::ClearSky& e) { e.values = clear_sky_of(*e.sun); })) {
    return nullptr;
  }
  return found->values.data();
}

std::vector<float> clear_sky_of(const SunTable& t) {
  // clear_sky looks at the DNI only to tell that there is one; with the sun down a run's
  // DNI is 0 (NaN: not made)
  std::vector<float> CS(t.EL.size(), NAN);
  for (std::size_t k = 0; k < t.EL.size(); ++k) {
    if (t.EL[k] > 0.0f) CS[k] = clear_sky(1.0f, t.EL[k]);
  }
  return CS;
}

void add_field_efficiencies(SunTable& t, const Inputs& in) {
  // The field efficiency of every grid point with the sun up, where EFFIC neither warns nor
  // stops (elsewhere the run asks EFFIC itself).
  t.EF.assign(t.EL.size(), NAN);  // NaN: not made
  t.NX = in.NX;
  t.NY = in.NY;
  t.ELR = in.ELR;
  t.AZR = in.AZR;
  t.FR = in.FR;
  t.RFLCTY = in.RFLCTY;
  // The points where EFFIC's lookup is clean (in its ranges, on a fitted table: no message,
  // no stop) are looked up together, as EFFIC would one by one: the same values.  The
  // others go through EFFIC in their place, and the first that stops the run ends the table.
  Table2 table;
  prepare_table2(table, in.ELR.data(), in.NX, in.AZR.data(), in.NY, in.FR.data());
  constexpr std::size_t BATCH = 512;  // points looked up at a time, in room made once
  std::vector<float> X, Y, Z;
  std::vector<std::size_t> at;
  X.reserve(BATCH);
  Y.reserve(BATCH);
  Z.reserve(BATCH);
  at.reserve(BATCH);
  const auto flush = [&] {
    Z.resize(X.size());
    table2_values(table, X.data(), Y.data(), Z.data(), X.size());
    for (std::size_t i = 0; i < at.size(); ++i) t.EF[at[i]] = R(D(Z[i]) * in.RFLCTY);
    X.clear();
    Y.clear();
    at.clear();
  };
  std::unique_ptr<SimState> T;
  CountBuf counted;
  std::ostream quiet(&counted);
  Io io{quiet, quiet, quiet, quiet, nullptr};
  for (std::size_t k = 0; k < t.EL.size(); ++k) {
    const float EL = t.EL[k], AZ = t.AZ[k];
    if (!(EL > 0.0f && EL <= 89.5f && std::fabs(AZ) <= 130.0f)) continue;
    if (table2_fits(table, EL, std::fabs(AZ))) {
      X.push_back(EL);
      Y.push_back(std::fabs(AZ));
      at.push_back(k);
      if (X.size() == BATCH) flush();
      continue;
    }
    if (!T) {
      T = std::make_unique<SimState>();
      T->inp = in;
    }
    const std::size_t before = counted.n;
    try {
      const float EF = EFFIC(*T, io, AZ, EL, in.RFLCTY);
      if (counted.n == before) t.EF[k] = EF;
    } catch (const RunTerminated&) {
      break;  // no fit: the run stops there itself
    }
  }
  flush();
}

std::shared_ptr<const SunTable> sun_table_of(const SimState& S, int32_t days, bool night) {
  auto t = std::make_shared<SunTable>(make_sun_table(S, days, night));
  add_field_efficiencies(*t, S.inp);
  return t;
}

std::shared_ptr<const SunTable> sun_table_for(const Plant& plant, std::string_view weather_text) {
  int32_t days = 0;
  const auto S = sun_state(plant, weather_text, days);
  if (!S) return nullptr;
  return sun_table_of(*S, days);
}

void offer_sun_table(const Weather& weather, std::shared_ptr<const SunTable> table) {
  if (!table) return;
  SunCache& c = *weather.data().suns;
  std::lock_guard<std::mutex> lock(c.m);
  c.tables.push_back(std::move(table));
}

}  // namespace albedra
