#include "cli/outputs.h"

#include <stdexcept>
#include <unistd.h>

namespace albedra::cli {

namespace fs = std::filesystem;

std::ofstream& OutputSet::open(const std::string& name) {
  File f;
  f.name = name;
  f.temp = dir_ / ("." + name + ".part-" + std::to_string(::getpid()));
  f.os = std::make_unique<std::ofstream>(f.temp, std::ios::binary | std::ios::trunc);
  if (!*f.os) throw std::runtime_error("cannot create files in " + dir_.string());
  files_.push_back(std::move(f));
  return *files_.back().os;
}

bool OutputSet::commit(std::string& message) {
  for (File& f : files_) {
    f.os->flush();
    const bool ok = static_cast<bool>(*f.os);
    f.os->close();
    if (!ok) {
      message = "writing " + (dir_ / f.name).string() + " failed";
      discard();
      return false;
    }
  }
  for (File& f : files_) {
    std::error_code ec;
    fs::rename(f.temp, dir_ / f.name, ec);
    if (ec) {
      message = "cannot write " + (dir_ / f.name).string() + ": " + ec.message();
      discard();
      return false;
    }
  }
  files_.clear();
  return true;
}

void OutputSet::discard() {
  for (File& f : files_) {
    if (f.os) f.os->close();
    std::error_code ec;
    fs::remove(f.temp, ec);
  }
  files_.clear();
}

void check_output_dir(const fs::path& dir) {
  std::error_code ec;
  if (fs::exists(dir, ec)) {
    if (!fs::is_directory(dir, ec)) throw std::runtime_error(dir.string() + " is not a directory");
  } else {
    fs::create_directories(dir, ec);
    if (ec) throw std::runtime_error("cannot create the directory " + dir.string() + ": " + ec.message());
  }
  const fs::path probe = dir / (".albedra-probe-" + std::to_string(::getpid()));
  {
    std::ofstream f(probe, std::ios::binary);
    if (!f) throw std::runtime_error("cannot write in the directory " + dir.string());
  }
  fs::remove(probe, ec);
}

}  // namespace albedra::cli
