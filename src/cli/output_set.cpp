#include "cli/output_set.h"

#include <cstdio>
#include <fcntl.h>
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
  // An earlier file of the name is exchanged with the new one and then removed: readers see
  // the old file or the new, never neither.  (Renaming over it would do the same, but ext4
  // then writes the new file out before the rename returns, milliseconds for a year of steps.)
  for (File& f : files_) {
    const fs::path target = dir_ / f.name;
#ifdef RENAME_EXCHANGE
    if (::renameat2(AT_FDCWD, f.temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
      continue;  // the earlier file now has the temporary name, removed below
    }
#endif
    std::error_code ec;
    fs::rename(f.temp, target, ec);
    if (ec) {
      message = "cannot write " + target.string() + ": " + ec.message();
      discard();
      return false;
    }
  }
  discard();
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
