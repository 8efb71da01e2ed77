// ALBEDRA as a library: plant, weather, one plant-year, and what it produced.
//
//   albedra::Plant plant = albedra::Plant::read("ALBNML.DAT");
//   plant.set("EMAX", 1000.0);
//   albedra::Weather weather = albedra::Weather::read("723650TYA.CSV");
//   albedra::Options options;
//   options.keep_steps = true;
//   albedra::Result r = albedra::simulate(plant, weather, options);
//   if (r.status == albedra::Status::Completed) std::cout << r.annual.net_electricity << '\n';
//
// Every object is a value; nothing is global.  A Weather is immutable and may be shared by
// many runs on many threads at once; simulate() is re-entrant.  Input errors (a plant file
// or a value that cannot be used, a weather file that cannot be read) throw InputError
// from Plant and Weather; simulate() never throws for a run that stops, it returns the
// status and the messages in its Result.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "albedra/design.h"         // design quantities, costs and economics
#include "albedra/errors.h"         // albedra::InputError, albedra::RunTerminated
#include "albedra/plant_warning.h"  // albedra::PlantWarning

namespace albedra {

struct PlantData;
struct WeatherData;

// ----------------------------------------------------------------------------------------
// The plant: every variable of the plant file's eleven groups, with its default.

class Plant {
 public:
  // The built-in default plant (every default of the plant file).
  Plant();
  // A plant file: a title line, then the eleven groups.  Throws InputError naming the
  // file, the line, the group and the variable.
  static Plant read(const std::filesystem::path& path);
  static Plant from_text(std::string_view text, std::string_view name = "plant text");

  // One variable by its name, with the group optional and subscripts as in the file:
  // "EMAX", "NMLSTRG.EMAX", "PA(28)", "FR(2,3)".  The value is read and checked exactly
  // as the plant file would be; a bad name or value throws InputError naming it.
  void set(std::string_view name, double value);
  // The value list as it would stand in the file after "NAME =": "1000", "3*0.5, 2"; an
  // empty or blank list is refused (it would assign nothing).
  void set(std::string_view name, std::string_view values);
  // One element's value (a scalar, or the element the subscripts name).
  double get(std::string_view name) const;
  // Every element of a variable (named without subscripts), in the file's order (the first
  // subscript varying fastest): one value for a scalar.
  std::vector<double> values(std::string_view name) const;
  // The variable back to its default, no longer given.
  void reset(std::string_view name);
  // True when a file or set() assigned the variable (any element of it).
  bool given(std::string_view name) const;
  // The run title (the plant file's first line, at most 80 characters).
  const std::string& title() const;
  void set_title(std::string_view title);
  // Where the plant came from (a file name, "plant text", "default plant").
  const std::string& source() const;
  // What the reading of the plant file skipped that a user may have meant to be read (a group
  // marker of no group of the file, a group given twice, text after the last group): one
  // line each, naming the file and the line.
  const std::vector<std::string>& text_warnings() const;

  // A plant file of this plant: the title, then every group with the variables given,
  // values in the shortest form that reads back to the same number.  Reading it gives an
  // equal plant.  With all = true every variable is written.
  std::string to_text(bool all = false) const;

  bool operator==(const Plant& other) const;

  // This plant sized by the design quantities (albedra::design in design.h).
  Plant design(const Design& d, std::vector<std::string>* warnings = nullptr) const;

  Plant(const Plant&);
  Plant& operator=(const Plant&);
  Plant(Plant&&) noexcept;
  Plant& operator=(Plant&&) noexcept;
  ~Plant();

  const PlantData& data() const { return *d_; }
  PlantData& data() { return *d_; }

 private:
  std::unique_ptr<PlantData> d_;
};

// The plant's values that cannot work as meant together (each value within its range), each
// with the variables it names: what simulate() adds to its warnings before the run.  The
// default plant has none.
std::vector<PlantWarning> plant_warnings(const Plant& plant);

// One variable of the plant file: the table the reader, the checks, the reference
// document and `albedra explain` share.
struct VariableInfo {
  std::string_view group;    // "NMLSTRG"
  std::string_view name;     // "EMAX"
  bool integer;              // int32 (else a 32-bit real)
  int32_t n1, n2;            // dimensions (1, 1 for a scalar)
  std::string default_text;  // the default, as the echo would write it
  std::string_view unit;     // "MWh(t)", "fraction", "" where it has none
  std::string range_text;    // the accepted range, "0..1", "any finite", "1..7"
  std::string_view meaning;  // one line
};
std::span<const VariableInfo> plant_variables();
// The entry of one variable (name as in Plant::set, subscripts ignored), or null.
const VariableInfo* find_variable(std::string_view name);
// For a name no variable has: the names nearest it (a misspelling), nearest first (of its
// group when the name gives one, "NMLSTRG.EMAXX"); empty when none is near.
std::vector<std::string> nearest_variables(std::string_view name);
// What `albedra explain NAME` prints of one variable: "GROUP.NAME  type  [unit]", then its
// meaning, default and accepted range on lines of their own.
std::string explain_text(const VariableInfo& v);

// ----------------------------------------------------------------------------------------
// The weather: a year of records in the simulator's own format, read once.

// Where a weather year lies, in the plant file's conventions.
struct Site {
  std::string name;
  double ALAT = 0;   // latitude, north positive [deg]
  double ALONG = 0;  // longitude, west positive [deg]
  double ZONE = 0;   // hours to add to local standard time to get universal time [h]
};

struct WeatherOptions {
  double step = 0.25;  // step of an imported year [h] (the simulator's own format has none)
  int32_t year = 0;    // header year of an imported year (0: from the data)
};

// A year of observations at one interval (a data frame's columns), in the units named.
struct WeatherObservations {
  std::vector<double> t;       // stamp, hours after 1 January 00:00 local standard time of a 365-day year
  std::vector<double> dni;     // direct normal insolation [W/m2]
  std::vector<double> wd;      // wind direction [deg from north]
  std::vector<double> ws;      // wind speed [m/s]
  std::vector<double> dpt_c;   // dew point [C]
  std::vector<double> p_mbar;  // station pressure [mbar]
  std::vector<double> dbt_c;   // dry bulb [C]
  std::vector<std::string> labels;  // how the messages name each record (its time stamp)
  double dni_offset = 0;  // where a DNI value counts relative to its stamp [h] (-step/2: a mean of the step ending there)
};

// Where observations were made.
struct ObservedSite {
  std::string name;
  double latitude = 0;        // north positive [deg]
  double longitude_east = 0;  // east positive [deg]
  double tz = 0;              // hours of local standard time ahead of universal time [h]
  int32_t first_year = 0;     // year of the first observation
};

class Weather {
 public:
  // A weather file in any of the four formats, told from its content: the simulator's own
  // (a header with the year in columns 1-4), TMY3 CSV, SAM/NSRDB PSM CSV, EnergyPlus EPW.
  // Throws InputError naming the file (and the line) on a file that cannot be used.
  static Weather read(const std::filesystem::path& path, const WeatherOptions& options = {});
  static Weather from_text(std::string_view text, std::string_view name,
                           const WeatherOptions& options = {});
  // A text in the simulator's own format, whatever it looks like (as the fixed-name run reads
  // ALBWEA77.dat), taken over without a copy.  A header that holds no year is not refused
  // here: the run that reads it stops with the message.
  static Weather from_own_text(std::string text, std::string_view name);
  // The same from a view that need not outlive the call, for a run that reads the year only
  // (as the fixed-name run does): the text is not kept, text() is empty.
  static Weather from_own_view(std::string_view text, std::string_view name);
  // A deterministic synthetic year for a site (ALAT north positive, ALONG west positive, ZONE
  // hours to add to local standard time to get universal time [h]) at steps of `step` [h]:
  // a clear-sky beam model, a repeatable pattern of overcast and partly cloudy days, daily
  // cycles of temperature, dew point and wind.  Throws InputError for a step that does not
  // divide the day.
  static Weather synthetic(double alat, double along, double zone, int32_t year, double step = 0.25);
  // A year of observations at one interval (format "DataFrame"), with the checks of an
  // imported file (a missing or impossible value, stamps that do not follow at one interval,
  // a short year), at steps of `step` [h]; the header year `year` (0: from the data) and
  // title (empty: from the site and the name).  Throws InputError naming the record.
  static Weather from_observations(const WeatherObservations& o, std::string_view name, const ObservedSite& site,
                                   std::string title, double step, int32_t year);

  const std::string& name() const;    // file name, for messages and the report
  const std::string& format() const;  // "ALBEDRA", "TMY3", "PSM", "EPW"
  int32_t year() const;               // year of the header
  std::string title() const;          // title of the header, trailing blanks removed
  double step() const;                // step of an imported year [h]; 0 when not known
  const std::optional<Site>& site() const;  // the site an imported file carries
  std::size_t records() const;        // complete records
  // Record i: DNI [W/m2], wind direction [deg], wind speed [m/s], dew point [F],
  // station pressure [inHg], dry bulb [F].
  std::array<float, 6> record(std::size_t i) const;
  double annual_dni() const;          // sum of DNI times the step [kWh/m2]; 0 step unknown
  // The simulator's own weather text of this year (the file read, or the import).
  const std::string& text() const;
  // A Weather made again from text() and the metadata (for pickling): equal to this one.
  static Weather from_parts(std::string_view text, std::string_view name, std::string_view format,
                            double step, const std::optional<Site>& site);

  bool operator==(const Weather& other) const;
  // A text of 32 hexadecimal digits made from everything the comparison compares (the text,
  // the name, the format, the step, the site): equal years have equal fingerprints, and years
  // that differ almost surely differ in it.  The same in every process; made once, on demand.
  const std::string& fingerprint() const;

  const WeatherData& data() const { return *d_; }
  static Weather from_data(std::shared_ptr<const WeatherData> d);

 private:
  Weather() = default;
  std::shared_ptr<const WeatherData> d_;
};

// ----------------------------------------------------------------------------------------
// A run.

struct Options {
  // The legacy outputs, written to these streams when not null.
  std::ostream* report = nullptr;   // printed report (ALBOUT.PRT)
  std::ostream* energy = nullptr;   // energy file (EGEN.DAT)
  std::ostream* trace = nullptr;    // dispatch trace (DISPAT.TRC)
  std::ostream* console = nullptr;  // console progress lines
  bool keep_steps = false;          // keep the step series in Result::steps
  // Write the step series as CSV to this stream while the run goes on (the bytes
  // write_steps_csv writes from the kept series), without keeping them unless keep_steps.
  std::ostream* steps_csv = nullptr;
  // Take the site (ALAT, ALONG, ZONE), the step (DELT) and the run's length (NDAL) from the
  // weather wherever the plant does not assign them.  The fixed-name run sets it false.
  bool adapt_to_weather = true;
  // Keep the energy file's step records as numbers and format them all at the end of the
  // run, the text written to `energy` in one piece (the same bytes; for an energy stream
  // nobody reads while the run goes on).
  bool energy_at_end = false;
  // The costs, finance and prices the run's economics are figured with (null: the defaults,
  // without revenue).  An hourly price series makes the run keep its hourly net energy.
  std::shared_ptr<const Costs> costs;
};

enum class Status { Completed, ComponentError, InputError };
const char* status_name(Status s);  // "completed", "component error", "input error"

// A named series: its name, its unit, one line of meaning.
struct SeriesInfo {
  std::string_view name;     // "dni"
  std::string_view unit;     // "W/m2" ("" for a count or a flag)
  std::string_view meaning;
};
// The step series (one value per step), the daily and monthly columns.
std::span<const SeriesInfo> step_series();
std::span<const SeriesInfo> daily_series();
std::span<const SeriesInfo> monthly_series();  // month, days run, then the daily sums

// Columns of equal length, one per series of the table they were made from.
struct Table {
  std::span<const SeriesInfo> series;
  std::vector<std::vector<double>> columns;
  std::size_t rows() const { return columns.empty() ? 0 : columns[0].size(); }
  const std::vector<double>& column(std::string_view name) const;  // throws std::out_of_range
};

// Run totals of the year, the report's own yearly values.
struct Annual {
  double dni_on_field = 0;        // energy on the field, outage days included [MWh(t)]
  double insolation = 0;          // direct normal insolation of the year, YIRR [kWh/m2]
  double outage_loss = 0;         // energy lost to outage days [MWh(t)]
  double energy_to_field = 0;     // YDNI [MWh(t)]
  double energy_to_receiver = 0;  // YPTR [MWh(t)]
  double energy_to_fluid = 0;     // YPTWF [MWh(t)]
  double energy_after_piping = 0; // YPWF [MWh(t)]
  double energy_to_storage = 0;   // YPTS [MWh(t)]
  double energy_from_storage = 0; // YPFS [MWh(t)]
  double energy_to_turbine = 0;   // YPTT [MWh(t)]
  double gross_electricity = 0;   // YGPFT [MWh(e)]
  double net_electricity = 0;     // YPFT [MWh(e)]
  double parasitics = 0;          // YPARN [MWh(e)]
  double field_limit_loss = 0;    // YPWRLS [MWh(t)]
  double defocused = 0;           // YSUPTR [MWh(t)]
  double hours_receiver = 0;      // YRCVHR [h]
  double hours_rated = 0;         // YRTRHR [h]
  double hours_derated = 0;       // YDTRHR [h]
  double capacity_factor = 0;     // net electricity / (turbine net power x hours of the run)
  double storage_peak_fraction = 0;  // largest stored energy / EMAX [fraction]
};

// The counters of the run.
struct Counters {
  int32_t receiver_starts = 0;        // IBEGIN4
  int32_t turbine_starts = 0;         // NTSTRT
  int32_t turbine_starts_completed = 0;  // NTSTCM
  int32_t days_not_operated = 0;      // INOP
  int32_t days_multiple_starts = 0;   // IMULTI
  int32_t days = 0;                   // days run
};

// The annual and design-point efficiencies of the report.
struct Efficiency {
  double field = 0, receiver = 0, piping = 0, storage = 0, epgs = 0, overall = 0;  // annual
  double design_field = 0, design_receiver = 0, design_piping = 0, design_epgs = 0;
};

// One stage of the loss cascade from the energy on the field to the net electricity.
struct Stage {
  std::string name;        // "available energy"
  double energy = 0;       // energy left after the stage [MWh]
  double efficiency = 0;   // energy / energy of the stage before [fraction]
  std::string loss_name;   // what the stage loses ("outage")
  double loss = 0;         // energy lost [MWh]
};

// One loss of the plant summary, as the report labels it.
struct Loss {
  std::string stage;   // the box it leaves from
  std::string name;    // "reflectivity loss"
  std::string key;     // the report's name, "YEOUTAGE", or ""
  double energy = 0;   // [MWh]
};

// One kind of warning of a run and how often it came (a warning of the run on every step
// is one kind).
struct WarningKind {
  std::string text;                    // the warning without its day
  std::vector<std::string> variables;  // the plant variables it is about (plant checks), else empty
  std::size_t count = 0;               // how many times it came
  int32_t first_day = 0, last_day = 0; // days of its first and last line (0: not of a day)
};

struct Result {
  Status status = Status::Completed;
  std::string message;               // input error: the message; component error: the stop
  std::vector<std::string> error_records;  // component error: the report's error records
  // Input warnings, warnings of the run and of the plant, kind by kind: at most the first
  // three lines of a kind, then one line "N more: TEXT (the last on day D)".  (The printed
  // report and the console keep every line.)
  std::vector<std::string> warnings;
  std::vector<WarningKind> warning_kinds;  // every kind, in the order of its first line
  std::vector<std::string> notes;     // what the run took from the weather, and the like

  std::string title;                 // run title
  std::string weather_name, weather_title, weather_format;
  int32_t year = 0;
  double step = 0;                   // DELT [h]
  Site site;                         // the site the run used
  std::string site_source;           // "plant file", "weather file", "default"
  std::string length_source;         // "plant file", "weather file", "default"
  Plant plant;                       // the plant as it was run
  double turbine_net_power = 0;      // design net power [MW(e)]

  Table steps;                       // keep_steps: one row per step
  Table daily;                       // one row per day run
  Table monthly;                     // twelve rows (months with no day run are zero)
  Annual annual;
  Counters counters;
  Efficiency efficiency;
  std::vector<Stage> cascade;        // from the energy on the field to the net electricity
  std::vector<Loss> losses;          // every loss of the plant summary
  double run_seconds = 0;            // wall time of the run [s]

  // The plant's design quantities and what it costs and earns (completed runs).
  double peak_power_to_fluid = 0;    // largest power to the working fluid of the run [MW(t)]
  DesignSummary design;
  std::optional<Economics> economics;
  std::vector<double> hourly_net;    // net energy of each hour [MWh(e)], kept for hourly prices
};

// One plant-year.  Never throws for a run that stops: the status says how it ended.
Result simulate(const Plant& plant, const Weather& weather, const Options& options = {});

// ----------------------------------------------------------------------------------------
// The outputs people analyse.

void write_steps_csv(const Result& r, std::ostream& os);
void write_daily_csv(const Result& r, std::ostream& os);
void write_monthly_csv(const Result& r, std::ostream& os);  // twelve months and a year row
// summary.json, layout version SUMMARY_FORMAT (documented in docs/outputs.md).
inline constexpr int SUMMARY_FORMAT = 1;
std::string summary_json(const Result& r);

// report.html: one self-contained page of the run (charts and data inlined, no network),
// from a Result with its steps (Options::keep_steps).  Throws std::runtime_error when this
// build has no HTML report (html_report_available() false: built without npm).
std::string html_report(const Result& r);
bool html_report_available();
// The Result of a finished run made again from the summary.json and steps.csv in dir (the
// plant itself is not read back: only its title).  Throws InputError naming what is missing.
Result read_result(const std::filesystem::path& dir);

// The shortest text that reads back to the same float.
std::string shortest(float v);

// ----------------------------------------------------------------------------------------
// Sweeps: many variants of one plant, run on many threads.

// One variant: values for plant variables (a name as Plant::set takes it, and the value list
// as it would stand in the file) or design quantities ("solar_multiple", a number), and the
// weather file it runs on (empty: the sweep's own).
struct Variant {
  std::string name;
  std::vector<std::pair<std::string, std::string>> overrides;
  std::string weather;
};

// The variants of a sweep and the variable columns they set, in order.
struct SweepPlan {
  std::vector<std::string> variables;  // column names as given: "EMAX", "FR(2,3)"
  bool has_weather = false;            // the plan names a weather file per variant
  std::vector<Variant> variants;       // overrides in the order of variables
};

// A plan file: CSV with a header of plant variable names (cells may be quoted, as "FR(2,3)"
// must be), an optional "name" column and an optional "weather" column; one variant a row.
// Throws InputError naming the file, the line and the column.
SweepPlan read_sweep_plan(const std::filesystem::path& path);
SweepPlan sweep_plan_from_csv(std::string_view text, std::string_view name);
// The cartesian product of axes "NAME=FROM:TO:STEP" or "NAME=v1,v2,..."; the first axis
// varies slowest.  Throws InputError naming the axis.
SweepPlan grid_plan(const std::vector<std::string>& axes);

struct SweepOptions {
  unsigned threads = 0;             // worker threads (0: every core)
  // Design quantities applied to every variant's plant; a variant's own design-quantity
  // columns (solar_multiple, ...) take their place, its plant variables win over the rules.
  Design design;
  Options run;                      // the options of each run (streams null unless before sets them)
  std::vector<std::size_t> only;    // indices of the variants to run, in order; empty: all
  const std::atomic<bool>* stop = nullptr;  // when it becomes true no further variant starts
  // On the worker thread, before variant i runs (may set its streams and keep_steps).
  std::function<void(std::size_t i, Options& options)> before;
  // On the worker thread, after variant i ran (concurrently with other variants).
  std::function<void(std::size_t i, const Result& r)> after;
  // After `after`, one variant at a time, in the order the variants finish.
  std::function<void(std::size_t i, const Result& r)> done;
};

// The plant of variant v: the base sized by `design` and the variant's design quantities,
// then its plant variables set (they win over the rules, with warnings); an empty value leaves
// what the base has.  Throws InputError.
Plant variant_plant(const Plant& base, const Design& design, const Variant& v,
                    std::vector<std::string>* warnings = nullptr);

// Runs the variants of the plan on the base plant: each weather file is read once and shared;
// a variant whose values or weather cannot be used gets an input-error Result.  The weather
// of a variant that names none is `weather` (null: such a variant is an input error).
// Returns how many variants ran (fewer than asked when stop was set).
std::size_t sweep(const Plant& base, const Weather* weather, const SweepPlan& plan,
                  const SweepOptions& options);

// results.csv of a sweep: the header, and the row of variant i (line end included).  The
// row holds the variant's index, name, values (an empty value leaves the variable as the
// base plant has it) and weather, the status, message and the run's warnings (" | " between
// them), then the headline results (empty unless completed).  A row is one line (line ends
// in its texts become blanks).  No wall times: the bytes depend on the inputs only.
std::string sweep_csv_header(const SweepPlan& plan);
std::string sweep_csv_row(const SweepPlan& plan, std::size_t i, const Result& r,
                          std::string_view default_weather);
// The headline results of a variant, in the order of the last columns of results.csv (which
// heads each "name [unit]"); the Python sweep's table has the same columns.  value() is the
// result of a completed run (NaN where the run has none, as storage_peak_fraction without storage).
struct HeadlineResult {
  const char* name;  // "net_electricity"
  const char* unit;  // "MWh(e)"
  double (*value)(const Result& r);
};
std::span<const HeadlineResult> sweep_headline();
// One CSV field, quoted when it must be.
std::string csv_field(std::string_view text);
// The fields of one CSV record starting at pos (quoted fields may hold commas, quotes and
// line ends); pos moves past the record.  False at the end of the text.
bool csv_record(std::string_view text, std::size_t& pos, std::vector<std::string>& fields);
// The same, telling whether a quote was left open (the text ended inside a quoted field).
bool csv_record(std::string_view text, std::size_t& pos, std::vector<std::string>& fields,
                bool& open_quote);

const char* version();

// "the run covers days 1 to 20 of the 365 days of the weather file W (NDAL = 20): the last
// 345 days are not used", for a weather year longer than the run.
std::string unused_days_note(const std::string& weather, int32_t run_days, int32_t ndal, int32_t days);

}  // namespace albedra
