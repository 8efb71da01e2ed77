#include "input/weather_day.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "input/weather_file.h"
#include "albedra/errors.h"
#include "io/format.h"
#include "solar/sun_table.h"
#include "solar/sunpos.h"

namespace albedra {

float wet_bulb(float DBT, float DPT, float SP) {
  const float X = R((D(DBT) - DPT) / 10.0_r);
  // The test is on 0 F, not on the freezing point.
  if (DBT < 0.0f) {
    return R(D(DBT) - (0.034_r * X - 0.006_r * X * X) * (0.6_r * (D(DBT) + DPT) - 2.0_r * SP +
                                                         108.0_r));
  }
  return R(D(DBT) -
           (0.034_r * X - 0.00072_r * X * (D(X) - 1.0_r)) * (D(DBT) + DPT - 2.0_r * SP + 108.0_r));
}

namespace {

constexpr std::string_view PLANT_FILE_NAME = "ALBNML.DAT";

// The end of the weather file in the middle of day NDA: say where, and how NDAL sets the
// number of days the run reads.
[[noreturn]] void weather_ended(const SimState& S, const WeatherFile& w, int32_t NDA,
                                int32_t record) {
  const int32_t per_day = S.run.NSTEP - 1;
  const int32_t full = NDA - 1;
  std::string m = w.name() + ": the weather file ends at line " + std::to_string(w.line()) +
                  ", during day " + std::to_string(NDA) + " (record " + std::to_string(record) +
                  " of " + std::to_string(per_day);
  if (w.partial() > 0) m += ", after " + std::to_string(w.partial()) + " of its six numbers";
  m += "); the run asks for " + std::to_string(S.inp.NDAL) + " days (NDAL of group PRNTOUT in " +
       std::string(PLANT_FILE_NAME) + ", default 366)";
  const std::string days = std::to_string(full) + (full == 1 ? " full day" : " full days");
  if (record == 1 && w.partial() == 0 && full == 365) {
    m += ": set NDAL = 365 for a 365-day year";
  } else if (record == 1 && w.partial() == 0 && full > 0) {
    m += ": the file holds " + days + "; set NDAL = " + std::to_string(full) + " to run " +
         (full == 1 ? "it" : "them");
  } else {
    m += ": the file holds " + days + " and " + std::to_string(record - 1) + " of the " +
         std::to_string(per_day) + " records of day " + std::to_string(NDA) +
         " (a day has 24/DELT records)";
  }
  throw InputError(m);
}

// A weather value that no weather has stops the run, naming the file, the line, the day,
// the record of the day and the value.
[[noreturn]] void weather_refused(const SimState& S, const WeatherFile& w, int32_t line,
                                  int32_t NDA, int32_t record, const std::string& what) {
  throw InputError(w.name() + " line " + std::to_string(line) + ": day " + std::to_string(NDA) +
                   ", record " + std::to_string(record) + " of " +
                   std::to_string(S.run.NSTEP - 1) + ": " + what);
}

std::string value_text(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.7g", static_cast<double>(v));
  return b;
}

// The range a weather value must lie in, in the units of the weather file.
struct WeatherRange {
  const char* what;
  float lo, hi;
  const char* unit;
  const char* note;  // the range in other units, or empty
};
// Dry bulb and dew point -90..60 C, wind speed 0..100 m/s, wind direction 0..360 degrees,
// station pressure 500..1100 mbar, DNI at most 1400 W/m2 (above the solar constant at the
// ground).
constexpr WeatherRange DNI_RANGE{"DNI", 0.0f, 1400.0f, "W/m2", ""};
constexpr WeatherRange WD_RANGE{"wind direction", 0.0f, 360.0f, "degrees", ""};
constexpr WeatherRange WS_RANGE{"wind speed", 0.0f, 100.0f, "m/s", ""};
constexpr WeatherRange DPT_RANGE{"dew point", -130.0f, 140.0f, "F", " (-90..60 C)"};
constexpr WeatherRange SP_RANGE{"station pressure", 14.7f, 32.5f, "inHg", " (500..1100 mbar)"};
constexpr WeatherRange DBT_RANGE{"dry bulb", -130.0f, 140.0f, "F", " (-90..60 C)"};

constexpr const WeatherRange* RANGES[6] = {&DNI_RANGE, &WD_RANGE, &WS_RANGE, &DPT_RANGE, &SP_RANGE, &DBT_RANGE};

// The first of a record's six values outside its range (a negative DNI passes here: it is
// refused in daylight only), or -1.
int refused_value(const float (&v)[6]) {
  for (int i = 0; i < 6; ++i) {
    const float lo = i == 0 ? -FLT_MAX : RANGES[i]->lo;
    if (!(v[i] >= lo && v[i] <= RANGES[i]->hi)) return i;
  }
  return -1;
}

// A record's values as a step holds them: DNI in kW/m2, and the wet bulb derived.  Reading a
// day record by record and making the year's columns both take them from here, so that the
// two give the same bits.
struct StepWeather {
  float DNI, WD, WS, DPT, SP, DBT, WBT;
};
StepWeather step_weather(const float (&v)[6]) {
  StepWeather s{R(D(v[0]) * 0.001_r), v[1], v[2], v[3], v[4], v[5], 0.0f};
  s.WBT = wet_bulb(s.DBT, s.DPT, s.SP);
  return s;
}
// Stores them at place i of a day's arrays or of the year's columns.
template <class Columns, class Index>
void put_step_weather(Columns& c, Index i, const StepWeather& s) {
  c.DNI[i] = s.DNI;
  c.WD[i] = s.WD;
  c.WS[i] = s.WS;
  c.DPT[i] = s.DPT;
  c.SP[i] = s.SP;
  c.DBT[i] = s.DBT;
  c.WBT[i] = s.WBT;
}

std::string outside(const WeatherRange& r, float v, const char* where = "") {
  if (!std::isfinite(v)) return std::string(r.what) + " " + value_text(v) + " is not a finite number";
  return std::string(r.what) + " " + value_text(v) + " " + r.unit + where + " is outside " +
         value_text(r.lo) + ".." + value_text(r.hi) + " " + r.unit + r.note;
}

// Hints that the floats p[0..n) are read soon.  The tables a sweep's runs share are read
// a day at a time, in pieces too short for the hardware to see a stream, so each piece
// would come from a far cache level when its day reaches it.  A hint only: no value changes.
void read_soon(const float* p, std::size_t n) {
#if defined(__GNUC__)
  if (p == nullptr) return;
  for (std::size_t i = 0; i < n; i += 64 / sizeof(float)) __builtin_prefetch(p + i);
  __builtin_prefetch(p + (n - 1));
#else
  (void)p;
  (void)n;
#endif
}

}  // namespace

void INPUT2(SimState& S, Io& io, int32_t NDA, int32_t IPRNT) {
  const RunConstants& run = S.run;
  DayArrays& d = S.day;
  WeatherFile& w = *io.WEA;

  // The whole day is read, with the wet bulb, before the first sun position.  A value that
  // no weather has is refused; a negative DNI only in daylight, below.
  int32_t LINE[MAXGRID + 1];  // line of the record of each grid point
  float DNIW[MAXGRID + 1];    // DNI as the file gives it [W/m2]
  const std::size_t per_day = static_cast<std::size_t>(run.NSTEP - 1);
  const std::size_t first = w.next_record();  // the day's first record
  // The day from the columns made once for the year (the same values, read and derived as
  // below) where every record of the day is there and within its range; else read here,
  // where the checks stop the run as reading record by record does.
  const WeatherColumns* cols = io.SUN != nullptr ? io.SUN->columns(w.year()) : nullptr;
  const bool shared = cols != nullptr && first + per_day <= cols->records() && first + per_day <= cols->refused;
  if (shared) {
    const auto take = [&](DayArray& to, const std::vector<float>& from) {
      std::copy_n(from.data() + first, per_day, to.data() + 1);
    };
    take(d.DNI, cols->DNI);
    take(d.WD, cols->WD);
    take(d.WS, cols->WS);
    take(d.DPT, cols->DPT);
    take(d.SP, cols->SP);
    take(d.DBT, cols->DBT);
    take(d.WBT, cols->WBT);
    w.skip_records(per_day);
  } else {
    for (int32_t J = 2; J <= run.NSTEP; ++J) {
      float v[6];
      if (!w.read_record(v)) weather_ended(S, w, NDA, J - 1);
      LINE[J] = w.line();
      DNIW[J] = v[0];
      const int bad = refused_value(v);
      if (bad >= 0) weather_refused(S, w, LINE[J], NDA, J - 1, outside(*RANGES[bad], v[bad]));
      put_step_weather(d, J, step_weather(v));
    }
  }
  // XLP at each step's dry bulb, made once for the year and this plant's curve,
  const float* xlp = io.SUN != nullptr ? io.SUN->piping_losses(S) : nullptr;
  d.XLPAHEAD = shared && xlp != nullptr ? xlp + first : nullptr;
  // and XLR at each step's wind speed
  const float* xlr = io.SUN != nullptr ? io.SUN->receiver_losses(S) : nullptr;
  d.XLRAHEAD = shared && xlr != nullptr ? xlr + first : nullptr;
  // and EPSS at full load at each step's wet bulb
  const float* epss = io.SUN != nullptr ? io.SUN->epgs_full_load(S) : nullptr;
  d.EPSSAHEAD = shared && epss != nullptr ? epss + first : nullptr;

  if (IPRNT >= 4) {
    WRITE(io.PRT, "'1', /, '  DAY ', I4, ' YEAR ', I4, /", NDA, run.IYEAR);
    WRITE(io.PRT, "/");
    WRITE(io.PRT,
          "4X, 'TIME', 6X, 'AZ', 8X, 'EL', 7X, 'DNI', 7X, 'WD', 7X, 'WS', 6X, 'DBT', 7X, 'DPT', "
          "7X, 'SP', 7X, 'WBT', /");
  }

  // The sun of each grid point: from the table made once for this site, year and grid
  // (the values SUNPOS gives) where there is one, else from SUNPOS.  Either way every check
  // and every line below is the same.
  const float DAY = static_cast<float>(NDA);
  const SunTable* sun = io.SUN != nullptr ? io.SUN->table(S) : nullptr;
  if (sun != nullptr && !(NDA >= 1 && NDA <= sun->days)) sun = nullptr;
  const std::size_t at = sun != nullptr ? static_cast<std::size_t>(NDA - 1) * static_cast<std::size_t>(run.NSTEP - 1) : 0;
  // COLF and field_limits made ahead with this sun (and its field) and these records
  const FieldYear* field = sun != nullptr ? io.SUN->field_year(S) : nullptr;
  if (field != nullptr && (field->sun != sun || !shared)) field = nullptr;
  const std::size_t day = static_cast<std::size_t>(NDA - 1);
  if (field != nullptr && day < field->made.size() && field->made[day] != 0) {
    d.COLFAHEAD = FieldDayAhead{field->EF.data() + at, field->PTR.data() + at, field->EFDAY[day], field->clear[day] != 0};
  } else {
    d.COLFAHEAD = FieldDayAhead{};
  }
  d.EFAHEAD = sun != nullptr && (field != nullptr || sun->field_fits(S.inp)) ? sun->EF.data() + at : nullptr;
  const float* cs = sun != nullptr ? io.SUN->clear_sky_table(*sun) : nullptr;
  d.CSAHEAD = cs != nullptr ? cs + at : nullptr;
  // What the day's steps read from the shared tables, and what the next day copies from them.
  for (const float* p : {d.EFAHEAD, d.CSAHEAD, d.XLPAHEAD, d.XLRAHEAD, d.EPSSAHEAD}) read_soon(p, per_day);
  if (shared && first + 2 * per_day <= cols->records()) {
    for (const auto* c : {&cols->DNI, &cols->WD, &cols->WS, &cols->DPT, &cols->SP, &cols->DBT, &cols->WBT}) {
      read_soon(c->data() + first + per_day, per_day);
    }
  }
  if (sun != nullptr && at + 2 * per_day <= sun->EL.size()) {
    read_soon(sun->EL.data() + at + per_day, per_day);
    read_soon(sun->AZ.data() + at + per_day, per_day);
    if (field != nullptr && at + 2 * per_day <= field->EF.size()) {
      read_soon(field->EF.data() + at + per_day, per_day);
      read_soon(field->PTR.data() + at + per_day, per_day);
    }
  }
  // A negative DNI is refused where the sun is up.
  const auto refuse_negative_dni = [&](int32_t J) {
    const std::size_t r = first + static_cast<std::size_t>(J - 2);  // its record
    const float dni = shared ? w.year().values[6 * r] : DNIW[J];
    const int32_t line = shared ? w.year().lines[r] : LINE[J];
    const std::string where = " in daylight (sun elevation " + value_text(d.EL[J]) + " degrees)";
    weather_refused(S, w, line, NDA, J - 1, outside(DNI_RANGE, dni, where.c_str()));
  };
  if (sun != nullptr && S.inp.IFLAGP != 1 && IPRNT < 4) {
    // the loop below where it has no diagnostics and no table to write: the day's sun at once
    std::copy_n(sun->EL.data() + at, per_day, d.EL.data() + 1);
    std::copy_n(sun->AZ.data() + at, per_day, d.AZ.data() + 1);
    if (d.DAYLST != DAY) {
      d.DAYLST = DAY;
      d.SUNRISE = sun->SUNRISE[day];
      d.SUNSET = sun->SUNSET[day];
    }
    for (int32_t J = 2; J <= run.NSTEP; ++J) {
      if (d.EL[J] <= 0.0f) {
        d.DNI[J] = 0.0f;
      } else if (d.DNI[J] < 0.0f) {
        refuse_negative_dni(J);
      }
    }
    return;
  }
  for (int32_t J = 2; J <= run.NSTEP; ++J) {
    float H = 0, M = 0, SEC = 0;
    if (sun == nullptr || S.inp.IFLAGP == 1) clock_parts(run.TIM[J], H, M, SEC);
    if (sun != nullptr) {
      d.EL[J] = sun->EL[at + static_cast<std::size_t>(J - 2)];
      d.AZ[J] = sun->AZ[at + static_cast<std::size_t>(J - 2)];
      const bool first = d.DAYLST != DAY;
      if (first) {
        d.DAYLST = DAY;
        d.SUNRISE = sun->SUNRISE[static_cast<std::size_t>(NDA - 1)];
        d.SUNSET = sun->SUNSET[static_cast<std::size_t>(NDA - 1)];
      }
      if (S.inp.IFLAGP == 1) {
        const SunInputs in{S.inp.ALAT, S.inp.ALONG, S.inp.ZONE, run.IYEAR, DAY, H, M, SEC};
        const SunAngles a = sun_angles(in);
        sun_diagnostics(io, a, first ? sun_day(in, a).H0 : a.H);
      }
    } else {
      SUNPOS(S, io, DAY, H, M, SEC, d.EL[J], d.AZ[J]);
    }
    if (d.EL[J] <= 0.0f) {
      d.DNI[J] = 0.0f;
    } else if (d.DNI[J] < 0.0f) {
      refuse_negative_dni(J);
    }
    if (IPRNT >= 4) {
      WRITE(io.PRT, "1X, F7.3, 2F10.1, F10.3, F9.0, F9.2, 3F9.1, F9.1", run.TIM[J], d.AZ[J],
            d.EL[J], d.DNI[J], d.WD[J], d.WS[J], d.DBT[J], d.DPT[J], d.SP[J], d.WBT[J]);
    }
  }

  if (IPRNT >= 4) WRITE(io.PRT, "/");
}

WeatherColumns weather_columns(const WeatherYear& y) {
  WeatherColumns c;
  const std::size_t n = y.records();
  for (auto* col : {&c.DNI, &c.WD, &c.WS, &c.DPT, &c.SP, &c.DBT, &c.WBT}) col->resize(n);
  for (std::size_t r = 0; r < n; ++r) {
    float v[6];
    std::copy_n(y.values.data() + 6 * r, 6, v);
    if (c.refused == SIZE_MAX && refused_value(v) >= 0) c.refused = r;
    put_step_weather(c, r, step_weather(v));
  }
  return c;
}


}  // namespace albedra
