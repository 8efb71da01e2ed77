// The albedra command line.
#include "cli/commands.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <system_error>
#include <string>

#include "albedra/albedra.h"
#include "cli/output_set.h"
#include "cli/subcommands.h"

namespace albedra {

namespace {

constexpr const char* WEATHER_FILE = "ALBWEA77.dat";
constexpr const char* PLANT_FILE = "ALBNML.DAT";

bool read_file(const std::filesystem::path& p, std::string& text) {
  // a directory opens, but its size is no size: only a plain file is read
  std::error_code ec;
  if (!std::filesystem::is_regular_file(p, ec)) return false;
  std::ifstream f(p, std::ios::binary | std::ios::ate);
  if (!f) return false;
  const std::streamoff size = f.tellg();
  if (size < 0) return false;
  text.resize(static_cast<std::size_t>(size));
  f.seekg(0);
  f.read(text.data(), size);
  return !f.bad() && f.gcount() == size;
}

// A plain file's bytes mapped read-only, all at once (no copy, no page-by-page faults).
class MappedFile {
 public:
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  MappedFile() = default;
  ~MappedFile() {
    if (map_ != nullptr) ::munmap(map_, size_);
  }
  // False when the path is not a plain file that can be read and mapped.
  bool open(const std::filesystem::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && st.st_size > 0) {
      size_ = static_cast<std::size_t>(st.st_size);
      void* m = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
      ok = m != MAP_FAILED;
      map_ = ok ? m : nullptr;
    }
    ::close(fd);
    return ok;
  }
  std::string_view text() const {
    return map_ != nullptr ? std::string_view(static_cast<const char*>(map_), size_) : std::string_view();
  }

 private:
  void* map_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace

int ALBEDRA(const std::filesystem::path& dir, std::ostream& console, std::ostream& errors) {
  // Both input files must be there before any output file is created.
  std::string plant_text;
  MappedFile weather_text;
  const auto no_weather = [&] {
    errors << "albedra: cannot open the weather file " << WEATHER_FILE << " in "
           << dir.string() << ": the run needs it in the working directory\n";
    return 2;
  };
  if (!weather_text.open(dir / WEATHER_FILE)) return no_weather();
  if (!read_file(dir / PLANT_FILE, plant_text)) {
    errors << "albedra: cannot open the plant input file " << PLANT_FILE << " in "
           << dir.string() << ": the run needs it in the working directory\n";
    return 2;
  }
  Plant plant;
  try {
    plant = Plant::from_text(plant_text, PLANT_FILE);
  } catch (const InputError& e) {
    errors << "albedra: " << e.what() << '\n';
    return 2;
  }
  const Weather weather = Weather::from_own_view(weather_text.text(), WEATHER_FILE);
  cli::OutputSet files(dir);
  Options o;
  try {
    o.energy = &files.open("EGEN.DAT");
    o.trace = &files.open("DISPAT.TRC");
    o.report = &files.open("ALBOUT.PRT");
  } catch (const std::exception&) {
    errors << "albedra: cannot create the output files in " << dir.string() << '\n';
    return 2;
  }
  o.console = &console;
  o.adapt_to_weather = false;
  o.energy_at_end = true;
  const Result r = simulate(plant, weather, o);
  console.flush();
  // the plant's own warnings (the console and the report keep the run's, as ever)
  for (const std::string& w : plant.text_warnings()) errors << "albedra: warning: " << w << '\n';
  for (const WarningKind& k : r.warning_kinds) {
    if (!k.variables.empty()) errors << "albedra: warning: " << k.text << '\n';
  }
  if (r.status == Status::InputError) {
    files.discard();
    errors << "albedra: " << r.message << '\n';
    return 2;
  }
  std::string message;
  if (!files.commit(message)) {
    errors << "albedra: " << message << '\n';
    return 2;
  }
  // a weather year longer than the run: what is left unread
  const long per_day = r.step > 0 ? std::lround(24.0 / r.step) : 0;
  if (r.status == Status::Completed && per_day > 0) {
    const auto days = static_cast<int32_t>(weather.records() / static_cast<std::size_t>(per_day));
    if (days > r.counters.days) {
      errors << "albedra: " << unused_days_note(WEATHER_FILE, r.counters.days, static_cast<int32_t>(plant.get("NDAL")), days) << '\n';
    }
  }
  return r.status == Status::Completed ? 0 : 1;
}

namespace cli {

namespace {

const char* const LEGACY_USAGE =
    "usage: albedra [DIR]\n"
    "       albedra COMMAND [OPTIONS]   (albedra --help lists the commands)\n"
    "\n"
    "Simulates a year of a solar power tower plant with thermal storage.  Without a\n"
    "command it runs in DIR (default: the current directory) with the fixed file names:\n"
    "  ALBNML.DAT    plant input file (read)\n"
    "  ALBWEA77.dat  weather file (read)\n"
    "  ALBOUT.PRT    printed report (written)\n"
    "  EGEN.DAT      energy file, one record per time step (written)\n"
    "  DISPAT.TRC    dispatch trace (written)\n"
    "Progress lines go to standard output, error messages to standard error.\n"
    "Exit status: 0 run completed, 1 stopped by a component error, 2 input error.\n";

}  // namespace

int main(int argc, char** argv, std::ostream& out, std::ostream& err) {
  // No arguments: the fixed-name run, which needs none of the command line's machinery.
  if (argc == 1) return ALBEDRA(".", out, err);
  Context ctx{out, err};
  CLI::App app{LEGACY_USAGE, "albedra"};
  app.set_version_flag("--version", std::string("albedra ") + version());
  app.require_subcommand(0, 1);
  add_run(app, ctx);
  add_explain(app, ctx);
  add_report(app, ctx);
  add_sweep(app, ctx);
  add_optimize(app, ctx);
  add_costs(app, ctx);
  add_serve(app, ctx);

  // An argument that names a directory rather than a command: the fixed-name run there.
  std::set<std::string> commands;
  for (const CLI::App* sub : app.get_subcommands({})) commands.insert(sub->get_name());
  const std::string first = argv[1];
  if (first.empty() || (first[0] != '-' && commands.count(first) == 0)) {
    if (argc > 2) {
      err << "albedra: too many arguments (albedra DIR runs the fixed-name run in DIR)\n";
      return 2;
    }
    if (!std::filesystem::is_directory(first)) {
      err << "albedra: " << first << " is neither a command nor a directory (albedra --help)\n";
      return 2;
    }
    return ALBEDRA(first, out, err);
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    return 0;
  } catch (const CLI::CallForVersion&) {
    out << app.version() << '\n';
    return 0;
  } catch (const CLI::ParseError& e) {
    err << "albedra: " << e.what() << " (albedra --help)\n";
    return 2;
  } catch (const UsageError& e) {
    err << "albedra: " << e.what() << '\n';
    return 2;
  } catch (const InputError& e) {
    err << "albedra: " << e.what() << '\n';
    return 2;
  } catch (const std::exception& e) {
    err << "albedra: " << e.what() << '\n';
    return 2;
  }
  return ctx.status;
}

}  // namespace cli
}  // namespace albedra
