// albedra sweep: many variants of a plant on every core, sliced into shards for a cluster,
// with the shards' tables merged again.
//
// DIR holds results.csv (one row per variant, in the plan's order), sweep.json (what the
// sweep is: the number of variants, the shard, a fingerprint of the plan, the plant and the
// weather's content) and, while the sweep runs, journal.csv (each row appended as its variant
// finishes, so that --resume can skip it after an interruption).  One sweep at a time holds
// DIR (a lock); every file but the journal is written aside and renamed into place, synced.
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "albedra/albedra.h"
#include "cli/design_args.h"
#include "cli/output_set.h"
#include "cli/subcommands.h"

namespace albedra::cli {

namespace {

namespace fs = std::filesystem;

// Set by SIGINT: no further variant starts.  A signal handler can reach nothing else.
std::atomic<bool> g_interrupted{false};
extern "C" void on_sigint(int) { g_interrupted.store(true); }

struct SweepArgs {
  std::string plan, plant, weather, out = ".", keep, shard;
  std::vector<std::string> grid;
  unsigned threads = 0;
  bool resume = false, quiet = false;
  DesignArgs design;
};

struct MergeArgs {
  std::vector<std::string> dirs;
  std::string out;
};

struct Keep {
  bool csv = false, json = false, legacy = false, html = false;
  bool any() const { return csv || json || legacy || html; }
};

Keep parse_keep(const std::string& s) {
  Keep k;
  std::stringstream ss(s);
  std::string item;
  while (std::getline(ss, item, ',')) {
    if (item == "csv") k.csv = true;
    else if (item == "json") k.json = true;
    else if (item == "legacy") k.legacy = true;
    else if (item == "html") k.html = true;
    else throw UsageError("--keep: '" + item + "' is not one of csv, json, legacy, html");
  }
  if (k.html && !html_report_available()) {
    throw UsageError("--keep html: this albedra was built without the HTML report (install nodejs and "
                     "npm, then configure and build again)");
  }
  return k;
}

// "I/N", I from 0 to N-1.
std::pair<std::size_t, std::size_t> parse_shard(const std::string& s) {
  if (s.empty()) return {0, 1};
  const std::size_t slash = s.find('/');
  std::size_t i = 0, n = 0;
  try {
    std::size_t a = 0, b = 0;
    if (slash == std::string::npos) throw std::invalid_argument(s);
    i = std::stoul(s.substr(0, slash), &a);
    n = std::stoul(s.substr(slash + 1), &b);
    if (a != slash || b != s.size() - slash - 1) throw std::invalid_argument(s);
  } catch (const std::exception&) {
    throw UsageError("--shard " + s + ": expected I/N with I from 0 to N-1");
  }
  if (n == 0 || i >= n) throw UsageError("--shard " + s + ": I must be at least 0 and below N");
  return {i, n};
}

std::string read_all(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// FNV-1a over what decides the rows: the base plant (every value), the plan, and each weather
// file by its name (which the rows print) and its bytes, so that a file replaced under the
// same name is another sweep.
std::string fingerprint(const Plant& base, const std::string& weather, const SweepPlan& plan) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](std::string_view s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xff) * 1099511628211ull;
  };
  std::map<std::string, std::string> contents;  // file -> its bytes' hash
  auto content = [&](const std::string& file) -> const std::string& {
    auto it = contents.find(file);
    if (it != contents.end()) return it->second;
    uint64_t c = 1469598103934665603ull;
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(file, ec)) {
      c = 0;  // none, or unreadable: the variants are input errors
    } else {
      for (unsigned char b : read_all(file)) c = (c ^ b) * 1099511628211ull;
    }
    return contents.emplace(file, std::to_string(c)).first->second;
  };
  mix(base.to_text(true));
  mix(weather);
  mix(content(weather));
  for (const std::string& v : plan.variables) mix(v);
  for (const Variant& v : plan.variants) {
    mix(v.name);
    mix(v.weather);
    if (!v.weather.empty()) mix(content(v.weather));
    for (const auto& [n, val] : v.overrides) mix(val);
  }
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

std::size_t cell_count(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t pos = 0;
  csv_record(line, pos, cells);
  return cells.size();
}

// The rows of a results table or journal: index -> row text (line end included), a row a
// line.  The header must be `header`.  A last line without its line end (cut short by a
// kill or a full disk) is dropped; any other line that is not a row of this sweep (its
// cells, its index below `variants`) stops with the file and the line.
std::map<std::size_t, std::string> read_rows(const fs::path& p, const std::string& header,
                                             std::size_t variants, bool allow_repeats) {
  std::map<std::size_t, std::string> rows;
  const std::string text = read_all(p);
  if (text.empty()) return rows;
  if (text.compare(0, header.size(), header) != 0) {
    throw UsageError(p.string() + ": its columns are not those of this sweep");
  }
  const std::size_t ncells = cell_count(header);
  std::size_t pos = header.size();
  std::vector<std::string> cells;
  for (int line = 2; pos < text.size(); ++line) {
    const std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) break;  // the last row, unfinished
    const std::string row = text.substr(pos, end + 1 - pos);
    pos = end + 1;
    const std::string where = p.string() + ": line " + std::to_string(line) + ": ";
    std::size_t at = 0;
    bool open_quote = false;
    csv_record(row, at, cells, open_quote);
    if (open_quote || cells.size() != ncells) {
      throw UsageError(where + "not a row of this sweep (" + std::to_string(cells.size()) + " cells, the header has " +
                       std::to_string(ncells) + (open_quote ? ", a quote left open" : "") +
                       "): mend or remove the line, then --resume");
    }
    std::size_t i = 0, used = 0;
    try {
      i = std::stoul(cells[0], &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used == 0 || used != cells[0].size() || i >= variants) {
      throw UsageError(where + "'" + cells[0] + "' is not the index of a variant of this sweep");
    }
    if (!rows.emplace(i, row).second && !allow_repeats) {
      throw UsageError(where + "variant " + std::to_string(i) + " appears twice");
    }
  }
  return rows;
}

// A row's status cell.
std::string row_status(const std::string& row, std::size_t status_col) {
  std::vector<std::string> cells;
  std::size_t pos = 0;
  csv_record(row, pos, cells);
  return status_col < cells.size() ? cells[status_col] : std::string();
}

// The row with its status and message replaced.
std::string with_status(const std::string& row, std::size_t status_col, const std::string& status,
                        const std::string& message) {
  std::vector<std::string> cells;
  std::size_t pos = 0;
  csv_record(row, pos, cells);
  if (status_col + 1 >= cells.size()) return row;
  cells[status_col] = status;
  cells[status_col + 1] = message;
  std::string out;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    if (c > 0) out += ',';
    out += csv_field(cells[c]);
  }
  return out + '\n';
}

constexpr const char* OUTPUT_ERROR = "output error";

// journal.csv: rows appended as their variants finish, each written at once (a killed sweep
// keeps it) and synced to the disk at most a second later and at the end.
class Journal {
 public:
  explicit Journal(const fs::path& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) throw UsageError("cannot write " + path.string() + ": " + std::strerror(errno));
  }
  ~Journal() {
    if (fd_ >= 0) ::close(fd_);
  }
  Journal(const Journal&) = delete;

  // False once a write failed (error() then says why).
  bool append(const std::string& row) {
    if (error_ != 0) return false;
    const char* s = row.data();
    std::size_t n = row.size();
    while (n > 0) {
      const ssize_t w = ::write(fd_, s, n);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        error_ = errno;
        return false;
      }
      s += w;
      n -= static_cast<std::size_t>(w);
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - synced_ >= std::chrono::seconds(1)) return sync(now);
    return true;
  }
  bool finish() { return error_ == 0 && sync(std::chrono::steady_clock::now()); }
  int error() const { return error_; }
  std::string message() const { return "writing " + path_.string() + " failed: " + std::strerror(error_); }

 private:
  bool sync(std::chrono::steady_clock::time_point now) {
    synced_ = now;
    if (::fdatasync(fd_) != 0) {
      error_ = errno;
      return false;
    }
    return true;
  }
  fs::path path_;
  int fd_ = -1;
  int error_ = 0;
  std::chrono::steady_clock::time_point synced_ = std::chrono::steady_clock::now();
};

// What a killed run or sweep left in DIR and its variants' folders.
void clean_up(const fs::path& dir) {
  remove_stale_temps(dir);
  std::error_code ec;
  const fs::path variants = dir / "variants";
  if (!fs::is_directory(variants, ec)) return;
  for (const fs::directory_entry& e : fs::directory_iterator(variants, ec)) {
    if (e.is_directory(ec)) remove_stale_temps(e.path());
  }
}


// Progress on stderr: a bar redrawn on a terminal, else a line every few seconds.
class Progress {
 public:
  Progress(std::ostream& err, bool tty, std::size_t total, bool quiet)
      : err_(err), tty_(tty), total_(total), quiet_(quiet), t0_(clock::now()), last_(t0_) {}

  void tick(std::size_t done) {
    done_ = done;
    if (quiet_) return;
    const auto now = clock::now();
    const double since = std::chrono::duration<double>(now - last_).count();
    if (done_ < total_ && since < (tty_ ? 0.1 : 5.0)) return;
    last_ = now;
    draw(now);
  }

  // Before a line of its own on a terminal: the bar's line blanked (it is drawn again).
  void clear() {
    if (quiet_ || !tty_ || drawn_ == 0) return;
    err_ << '\r' << std::string(100, ' ') << '\r';
  }

  void finish() {
    if (quiet_ || total_ == 0) return;
    if (drawn_ != done_) draw(clock::now());
    if (tty_) err_ << '\n';
    err_.flush();
  }

 private:
  using clock = std::chrono::steady_clock;

  static std::string duration(double s) {
    char buf[32];
    const long t = static_cast<long>(s + 0.5);
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", t / 3600, t / 60 % 60, t % 60);
    return buf;
  }

  void draw(clock::time_point now) {
    const double el = std::chrono::duration<double>(now - t0_).count();
    const double rate = el > 0 ? static_cast<double>(done_) / el : 0.0;
    const double left = rate > 0 ? static_cast<double>(total_ - done_) / rate : 0.0;
    char line[200];
    if (tty_) {
      constexpr int W = 30;
      const int fill = total_ == 0 ? W : static_cast<int>(W * done_ / total_);
      std::string bar(static_cast<std::size_t>(fill), '#');
      bar.resize(W, '.');
      std::snprintf(line, sizeof line, "\r[%s] %zu/%zu  %.1f/s  %s left ", bar.c_str(), done_, total_,
                    rate, duration(left).c_str());
    } else {
      std::snprintf(line, sizeof line, "albedra: sweep: %zu/%zu variants, %.1f/s, %s left\n", done_,
                    total_, rate, duration(left).c_str());
    }
    err_ << line;
    err_.flush();
    drawn_ = done_;
  }

  std::ostream& err_;
  bool tty_;
  std::size_t total_, done_ = 0, drawn_ = 0;
  bool quiet_;
  clock::time_point t0_, last_;
};

void write_table(const fs::path& dir, const std::string& header,
                 const std::map<std::size_t, std::string>& rows, const nlohmann::json& info) {
  OutputSet files(dir);
  std::ostream& os = files.open("results.csv");
  os << header;
  for (const auto& [i, row] : rows) os << row;
  files.open("sweep.json") << info.dump(2) << '\n';
  std::string message;
  if (!files.commit(message)) throw UsageError(message);
}

std::string folder_name(std::size_t i, const std::string& name) {
  std::string f = std::to_string(i);
  f.insert(0, f.size() < 6 ? 6 - f.size() : 0, '0');
  if (!name.empty()) {
    f += '-';
    for (char c : name) f += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ? c : '_';
  }
  return f;
}

int run_sweep(const SweepArgs& a, Context& ctx) {
  // Everything is read and checked before anything is written.
  SweepPlan plan;
  if (!a.plan.empty() && !a.grid.empty()) throw UsageError("give a PLAN or --grid, not both");
  if (a.plan.empty() && a.grid.empty()) throw UsageError("sweep needs a PLAN file or --grid NAME=FROM:TO:STEP");
  plan = a.plan.empty() ? grid_plan(a.grid) : read_sweep_plan(a.plan);

  Plant base;
  if (!a.plant.empty()) {
    base = Plant::read(a.plant);
  } else if (fs::is_regular_file("ALBNML.DAT")) {
    base = Plant::read("ALBNML.DAT");
  }
  // Every variant's values are checked on the base plant first: a bad name is a usage error.
  std::optional<Weather> weather;
  std::string wname = a.weather;
  if (wname.empty() && fs::is_regular_file("ALBWEA77.dat")) wname = "ALBWEA77.dat";
  bool need_default = false;
  for (const Variant& v : plan.variants) need_default = need_default || v.weather.empty();
  if (!wname.empty()) {
    weather = Weather::read(wname);
  } else if (need_default) {
    throw UsageError("no --weather and no ALBWEA77.dat here, and the plan names no weather file for "
                     "some variants: name one with --weather FILE");
  }
  const DesignInputs di = read_design_inputs(a.design);
  // tariff-period prices on a go/no-go plant that no variant turns into a value-maximizing one
  if (di.costs && di.costs->prices.hourly.empty() && di.costs->prices.base_price) {
    bool sets_idisp = false;
    for (const std::string& v : plan.variables) {
      const VariableInfo* info = find_variable(v);
      sets_idisp = sets_idisp || (info != nullptr && info->name == "IDISP");
    }
    if (!sets_idisp) {
      try {
        check_prices_fit(base, di.costs->prices, 0);
      } catch (const InputError& e) {
        throw UsageError(a.design.costs + ": " + e.what());
      }
    }
  }
  const Keep keep = parse_keep(a.keep);
  const auto [shard, nshards] = parse_shard(a.shard);
  // One sweep at a time in DIR: held from before the earlier rows are read until the table
  // is written.
  std::optional<DirLock> lock;
  try {
    check_output_dir(a.out);
    lock.emplace(a.out);
  } catch (const std::runtime_error& e) {
    throw UsageError(std::string("--out: ") + e.what());
  }
  const fs::path dir = a.out;
  clean_up(dir);
  const std::string header = sweep_csv_header(plan);
  const std::size_t status_col = 2 + plan.variables.size() + 1;

  nlohmann::json info;
  info["format"] = 1;
  info["variants"] = plan.variants.size();
  info["shard"] = std::to_string(shard) + "/" + std::to_string(nshards);
  const bool designed = !di.design.empty() || di.costs;
  info["fingerprint"] = fingerprint(base, designed ? wname + "\n" + di.fingerprint() : wname, plan);

  // Rows of an earlier call.
  std::map<std::size_t, std::string> rows;
  const fs::path results = dir / "results.csv", journal = dir / "journal.csv", infofile = dir / "sweep.json";
  const bool earlier = fs::exists(results) || fs::exists(journal);
  if (earlier && !a.resume) {
    throw UsageError(dir.string() + " already holds a sweep's results: --resume to continue it, "
                     "or choose another --out");
  }
  if (a.resume && earlier) {
    if (!fs::exists(infofile)) {
      throw UsageError(dir.string() + " holds rows but no sweep.json: it cannot tell which sweep they are of");
    }
    nlohmann::json old;
    try {
      old = nlohmann::json::parse(read_all(infofile));
    } catch (const std::exception&) {
      throw UsageError(infofile.string() + ": not a sweep description");
    }
    if (old.value("fingerprint", "") != info["fingerprint"] || old.value("shard", "") != info["shard"]) {
      throw UsageError(dir.string() + " holds another sweep (another plan, plant, weather or shard: a file "
                       "named as before may have changed)");
    }
    if (fs::exists(results)) rows = read_rows(results, header, plan.variants.size(), false);
    if (fs::exists(journal)) rows.merge(read_rows(journal, header, plan.variants.size(), true));
    // variants whose own files could not be written run again
    std::erase_if(rows, [&](const auto& r) { return row_status(r.second, status_col) == OUTPUT_ERROR; });
  }

  SweepOptions so;
  so.threads = a.threads;
  so.design = di.design;
  so.run.costs = di.costs;
  for (std::size_t i = shard; i < plan.variants.size(); i += nshards) {
    if (rows.count(i) == 0) so.only.push_back(i);
  }

  // sweep.json, then the journal with the rows kept so far (a cut last line is gone), each
  // written aside and renamed: a crash leaves the earlier file or the new one.
  try {
    write_file_durably(infofile, info.dump(2) + "\n");
    std::string text = header;
    for (const auto& [i, row] : rows) text += row;
    write_file_durably(journal, text);
  } catch (const std::runtime_error& e) {
    throw UsageError(e.what());
  }
  Journal jf(journal);

  // --keep: the variant's own files; what could not be written makes its row an output error.
  std::vector<std::unique_ptr<OutputSet>> kept(keep.any() ? plan.variants.size() : 0);
  std::vector<std::string> keep_error(keep.any() ? plan.variants.size() : 0);
  if (keep.legacy) so.run.adapt_to_weather = true;
  so.before = [&](std::size_t i, Options& o) {
    if (!keep.any()) return;
    const fs::path vdir = dir / "variants" / folder_name(i, plan.variants[i].name);
    try {
      std::error_code ec;
      fs::create_directories(vdir, ec);
      if (ec) throw std::runtime_error("cannot create " + vdir.string() + ": " + ec.message());
      kept[i] = std::make_unique<OutputSet>(vdir);
      if (keep.legacy) {
        o.report = &kept[i]->open("ALBOUT.PRT");
        o.energy = &kept[i]->open("EGEN.DAT");
        o.trace = &kept[i]->open("DISPAT.TRC");
      }
    } catch (const std::exception& e) {
      keep_error[i] = e.what();
      kept[i].reset();
      o.report = o.energy = o.trace = nullptr;
    }
    o.keep_steps = keep.csv || keep.html;
  };
  so.after = [&](std::size_t i, const Result& r) {
    if (!keep.any() || !kept[i]) return;
    if (r.status == Status::InputError) {
      kept[i]->discard();
      keep_error[i].clear();
    } else {
      try {
        if (keep.csv) {
          write_steps_csv(r, kept[i]->open("steps.csv"));
          write_daily_csv(r, kept[i]->open("daily.csv"));
          write_monthly_csv(r, kept[i]->open("monthly.csv"));
        }
        if (keep.json) kept[i]->open("summary.json") << summary_json(r);
        if (keep.html) kept[i]->open("report.html") << html_report(r);
        std::string message;
        if (!kept[i]->commit(message)) keep_error[i] = message;
      } catch (const std::exception& e) {
        keep_error[i] = e.what();
      }
    }
    kept[i].reset();
  };
  const bool tty = &ctx.err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
  Progress progress(ctx.err, tty, so.only.size(), a.quiet);
  std::size_t done = 0, unwritten = 0;
  // The variants' warnings on stderr (also with -q): each kind three times over the whole
  // sweep, then how many more there were at the end.
  struct Repeats {
    std::size_t shown = 0, more = 0;
    std::size_t last_variant = 0;
    int32_t last_day = 0;
  };
  std::map<std::string, Repeats> repeats;
  std::vector<std::string> repeat_order;
  so.done = [&](std::size_t i, const Result& r) {
    std::string row = sweep_csv_row(plan, i, r, wname);
    if (keep.any() && !keep_error[i].empty() && r.status != Status::InputError) {
      row = with_status(row, status_col, OUTPUT_ERROR, keep_error[i]);
      ++unwritten;
    }
    if (!jf.append(row)) {
      g_interrupted.store(true);  // no further variant starts
      return;
    }
    rows.emplace(i, std::move(row));
    {
      std::size_t line = 0;
      for (const WarningKind& k : r.warning_kinds) {
        // a plant's warning is of its kind whatever its values: the variables it names
        std::string key;
        for (const std::string& v : k.variables) key += (key.empty() ? "the warning on " : ", ") + v;
        if (key.empty()) key = k.text;
        auto [it, added] = repeats.try_emplace(key);
        if (added) repeat_order.push_back(key);
        Repeats& rp = it->second;
        // the lines of this kind in r.warnings (at most three), then its count
        for (std::size_t n = 0; n < k.count; ++n) {
          if (rp.shown < 3 && n < 3 && line < r.warnings.size()) {
            progress.clear();
            ctx.err << "albedra: variant " << i
                    << (plan.variants[i].name.empty() ? "" : " (" + plan.variants[i].name + ")")
                    << ": warning: " << r.warnings[line] << '\n';
            ++rp.shown;
          } else {
            ++rp.more;
          }
          if (n < 3) ++line;
        }
        if (k.count > 3) ++line;  // the line of how many more
        rp.last_variant = i;
        rp.last_day = k.last_day;
      }
    }
    progress.tick(++done);
  };

  g_interrupted.store(false);
  so.stop = &g_interrupted;
  struct sigaction sa {}, old {};
  sa.sa_handler = on_sigint;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &old);
  sweep(base, weather ? &*weather : nullptr, plan, so);
  sigaction(SIGINT, &old, nullptr);
  progress.finish();
  for (const std::string& text : repeat_order) {
    const Repeats& rp = repeats[text];
    if (rp.more == 0) continue;
    ctx.err << "albedra: warning: " << rp.more << " more: " << text << " (the last in variant "
            << rp.last_variant << (rp.last_day > 0 ? ", day " + std::to_string(rp.last_day) : std::string()) << ")\n";
  }

  std::size_t failed = 0, expected = 0;
  for (std::size_t i = shard; i < plan.variants.size(); i += nshards) ++expected;
  if (!jf.finish()) {
    // The rows done are in the journal (or those the disk took): --resume goes on from them.
    ctx.err << "albedra: " << jf.message() << ": the sweep stopped with " << rows.size() << " of " << expected
            << " variants done; --resume continues\n";
    try {
      write_table(dir, header, rows, info);
    } catch (const std::exception&) {
      // the disk is full: the journal holds the rows
    }
    return 1;
  }
  write_table(dir, header, rows, info);
  std::error_code ec;
  fs::remove(journal, ec);

  for (const auto& [i, row] : rows) failed += row_status(row, status_col) == "completed" ? 0 : 1;
  if (g_interrupted.load() || rows.size() < expected) {
    ctx.err << "albedra: sweep interrupted: " << rows.size() << " of " << expected
            << " variants done, in " << results.string() << "; --resume continues\n";
    return 130;
  }
  if (unwritten > 0) {
    ctx.err << "albedra: the files of " << unwritten << " of " << rows.size() << " variants could not be "
            << "written (status \"" << OUTPUT_ERROR << "\" in " << results.string()
            << "; --resume runs them again)\n";
  }
  if (failed > unwritten) {
    ctx.err << "albedra: " << failed - unwritten << " of " << rows.size() << " variants failed (see the status "
            << "and message columns of " << results.string() << ")\n";
  }
  return failed > 0 ? 1 : 0;
}

int run_merge(const MergeArgs& a, Context& ctx) {
  if (a.dirs.empty()) throw UsageError("sweep merge: name the shards' directories");
  std::string header, fp;
  std::size_t total = 0;
  std::map<std::size_t, std::string> rows;
  for (const std::string& d : a.dirs) {
    const fs::path info = fs::path(d) / "sweep.json", res = fs::path(d) / "results.csv";
    if (!fs::is_regular_file(info) || !fs::is_regular_file(res)) {
      throw UsageError(d + ": no sweep.json and results.csv (not a sweep's output directory)");
    }
    if (fs::exists(fs::path(d) / "journal.csv")) throw UsageError(d + ": the sweep is still running or was interrupted");
    nlohmann::json j;
    try {
      j = nlohmann::json::parse(read_all(info));
    } catch (const std::exception&) {
      throw UsageError(info.string() + ": not a sweep description");
    }
    const std::string text = read_all(res);
    const std::string h = text.substr(0, text.find('\n') + 1);
    const std::size_t n = j.value("variants", std::size_t{0});
    const std::string f = j.value("fingerprint", "");
    if (header.empty()) {
      header = h;
      total = n;
      fp = f;
    } else if (h != header || n != total || f != fp) {
      throw UsageError(d + ": a shard of another sweep (another plan, plant or weather)");
    }
    for (auto& [i, row] : read_rows(res, header, total, false)) {
      if (!rows.emplace(i, row).second) throw UsageError(d + ": variant " + std::to_string(i) + " is in two shards");
    }
  }
  if (rows.size() != total) {
    std::string missing;
    int shown = 0;
    for (std::size_t i = 0; i < total && shown < 5; ++i) {
      if (rows.count(i) == 0) {
        missing += (shown++ ? ", " : "") + std::to_string(i);
      }
    }
    throw UsageError("sweep merge: " + std::to_string(total - rows.size()) + " of " + std::to_string(total) +
                     " variants missing (" + missing + (total - rows.size() > 5 ? ", ..." : "") + ")");
  }
  std::optional<DirLock> lock;
  try {
    check_output_dir(a.out);
    lock.emplace(a.out);
  } catch (const std::runtime_error& e) {
    throw UsageError(std::string("--out: ") + e.what());
  }
  remove_stale_temps(a.out);
  nlohmann::json info;
  info["format"] = 1;
  info["variants"] = total;
  info["shard"] = "0/1";
  info["fingerprint"] = fp;
  write_table(a.out, header, rows, info);
  ctx.out << "merged " << a.dirs.size() << " shards: " << total << " variants in "
          << (fs::path(a.out) / "results.csv").string() << '\n';
  return 0;
}

}  // namespace

void add_sweep(CLI::App& app, Context& ctx) {
  auto a = std::make_shared<SweepArgs>();
  auto m = std::make_shared<MergeArgs>();
  CLI::App* sub = app.add_subcommand(
      "sweep",
      "Run many variants of a plant on every core and tabulate them in DIR/results.csv.\n"
      "Exit status: 0 every variant completed, 1 some variant failed or its files could not\n"
      "be written (its row says why) or the journal could not be written, 2 a usage or input\n"
      "error (nothing run) or DIR in use by another albedra, 130 interrupted (Ctrl-C: the\n"
      "rows done are kept, --resume continues).");
  sub->add_option("PLAN", a->plan,
                  "CSV plan: a header of plant variables (EMAX, NMLSTRG.EMAX, PA(28), \"FR(2,3)\"), "
                  "optional name and weather columns, one variant a row");
  sub->add_option("--grid", a->grid,
                  "NAME=FROM:TO:STEP or NAME=v1,v2,... (repeatable; NAME a plant variable or a design quantity such as solar_multiple): the cartesian product, the "
                  "first axis slowest")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  sub->add_option("--plant", a->plant, "base plant file (default: ALBNML.DAT here, else the default plant)");
  sub->add_option("--weather", a->weather,
                  "weather file of the variants that name none (default: ALBWEA77.dat here)");
  sub->add_option("--out", a->out, "output directory (default: the current directory)");
  sub->add_option("-j,--jobs", a->threads, "worker threads (default: every core)");
  sub->add_option("--keep", a->keep, "also write each variant's outputs in DIR/variants/: csv,json,legacy,html");
  sub->add_option("--shard", a->shard,
                  "run only slice I of N (I from 0 to N-1: variants I, I+N, I+2N, ...)");
  sub->add_flag("--resume", a->resume, "skip the variants DIR already holds");
  add_design_options(sub, a->design, false);
  sub->add_flag("-q,--quiet", a->quiet, "no progress on stderr");

  CLI::App* merge = sub->add_subcommand("merge", "Join the results.csv of a sweep's shards into one table");
  merge->add_option("DIRS", m->dirs, "the shards' output directories")->required();
  merge->add_option("--out", m->out, "output directory")->required();
  merge->callback([m, &ctx] { ctx.status = run_merge(*m, ctx); });
  sub->require_subcommand(0, 1);
  sub->callback([a, merge, &ctx] {
    if (merge->parsed()) return;
    ctx.status = run_sweep(*a, ctx);
  });
}

}  // namespace albedra::cli
