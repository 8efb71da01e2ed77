#include "cli/output_set.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace albedra::cli {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t BUFSIZE = 1 << 16;

std::string reason(int err) { return err != 0 ? std::strerror(err) : "an unknown error"; }

// Syncs the entries of dir (a rename into it is durable once this returns).
bool sync_dir(const fs::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // a file system without directory sync
  const int e = errno;
  ::close(fd);
  errno = e;
  return ok;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
bool FileBuf::open(const fs::path& path) {
  close();
  error_ = 0;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) return false;
  if (!buf_) buf_ = std::make_unique<char[]>(BUFSIZE);
  setp(buf_.get(), buf_.get() + BUFSIZE);
  return true;
}

bool FileBuf::write_out(const char* s, std::size_t n) {
  if (error_ != 0) return false;
  if (fd_ < 0) {
    error_ = EBADF;
    return false;
  }
  while (n > 0) {
    const ssize_t w = ::write(fd_, s, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return false;
    }
    s += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool FileBuf::drain() {
  const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
  setp(buf_.get(), buf_.get() + BUFSIZE);
  return n == 0 || write_out(buf_.get(), n);
}

FileBuf::int_type FileBuf::overflow(int_type ch) {
  if (!buf_ || !drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(ch, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
  }
  return traits_type::not_eof(ch);
}

std::streamsize FileBuf::xsputn(const char* s, std::streamsize n) {
  if (!buf_) return 0;
  const std::size_t len = static_cast<std::size_t>(n);
  if (len <= static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), s, len);
    pbump(static_cast<int>(len));
    return n;
  }
  if (!drain()) return 0;
  if (len >= BUFSIZE / 2) return write_out(s, len) ? n : 0;
  std::memcpy(pptr(), s, len);
  pbump(static_cast<int>(len));
  return n;
}

int FileBuf::sync() { return buf_ && drain() ? 0 : -1; }

int FileBuf::finish() {
  if (buf_) drain();
  if (error_ == 0 && fd_ >= 0 && ::fsync(fd_) != 0) error_ = errno;
  if (fd_ >= 0 && ::close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  return error_;
}

void FileBuf::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (buf_) setp(buf_.get(), buf_.get() + BUFSIZE);
}

// ---------------------------------------------------------------------------------------------
std::ostream& OutputSet::open(const std::string& name) {
  File f;
  f.name = name;
  f.temp = dir_ / ("." + name + ".part-" + std::to_string(::getpid()));
  f.buf = std::make_unique<FileBuf>();
  if (!f.buf->open(f.temp)) {
    throw std::runtime_error("cannot create files in " + dir_.string() + ": " + reason(errno));
  }
  f.os = std::make_unique<std::ostream>(f.buf.get());
  files_.push_back(std::move(f));
  return *files_.back().os;
}

bool OutputSet::commit(std::string& message) {
  const bool any = !files_.empty();
  // Every byte on the disk before any file takes its name: after a crash or a power loss the
  // directory holds the earlier files or the complete new ones.
  for (File& f : files_) {
    f.os->flush();
    const int err = f.buf->finish();
    if (err != 0 || !*f.os) {
      message = "writing " + (dir_ / f.name).string() + " failed: " + reason(err != 0 ? err : EIO);
      discard();
      return false;
    }
  }
  // An earlier file of the name is exchanged with the new one and then removed: readers see
  // the old file or the new, never neither.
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
  if (any && !sync_dir(dir_)) {
    message = "syncing the directory " + dir_.string() + " failed: " + reason(errno);
    return false;
  }
  return true;
}

void OutputSet::discard() {
  for (File& f : files_) {
    if (f.buf) f.buf->close();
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
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw std::runtime_error("cannot write in the directory " + dir.string() + ": " + reason(errno));
    ::close(fd);
  }
  fs::remove(probe, ec);
}

// ---------------------------------------------------------------------------------------------
DirLock::DirLock(const fs::path& dir) {
  // The directory itself is locked (nothing is left in it); where its file system cannot lock
  // a directory, a lock file in it.
  fd_ = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
  if (fd_ >= 0 && errno != EWOULDBLOCK) {
    ::close(fd_);
    fd_ = ::open((dir / ".albedra.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
  }
  const int err = errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (err == EWOULDBLOCK) {
    throw std::runtime_error(dir.string() + " is in use by another albedra run or sweep (it holds the "
                             "directory's lock): wait for it to end, or choose another --out");
  }
  throw std::runtime_error("cannot lock the directory " + dir.string() + ": " + reason(err));
}

DirLock::~DirLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t remove_stale_temps(const fs::path& dir) {
  std::size_t removed = 0;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return 0;
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n.size() < 2 || n[0] != '.') continue;
    std::size_t mark = std::string_view::npos;
    for (const char* m : {".part-", ".new-", "albedra-probe-"}) {
      const std::size_t p = n.rfind(m);
      if (p != std::string_view::npos && p > 0 && (mark == std::string_view::npos || p > mark)) {
        mark = p + std::strlen(m);
      }
    }
    if (mark == std::string_view::npos || mark >= n.size()) continue;
    long pid = 0;
    bool digits = true;
    for (std::size_t k = mark; k < n.size(); ++k) {
      if (n[k] < '0' || n[k] > '9' || pid > 1'000'000'000) {
        digits = false;
        break;
      }
      pid = pid * 10 + (n[k] - '0');
    }
    if (!digits || pid <= 0 || pid == ::getpid()) continue;
    // left by a process that no longer runs
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    stale.emplace_back(n);
  }
  ::closedir(d);
  for (const std::string& n : stale) {
    std::error_code ec;
    if (fs::remove(dir / n, ec)) ++removed;
  }
  return removed;
}

bool sync_path(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  const int e = errno;
  ::close(fd);
  errno = e;
  return ok;
}

void write_file_durably(const fs::path& path, std::string_view text) {
  const fs::path dir = path.parent_path();
  const fs::path temp = (dir.empty() ? fs::path(".") : dir) /
                        ("." + path.filename().string() + ".new-" + std::to_string(::getpid()));
  FileBuf buf;
  int err = 0;
  if (!buf.open(temp)) {
    err = errno;
  } else {
    buf.sputn(text.data(), static_cast<std::streamsize>(text.size()));
    err = buf.finish();
  }
  if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err == 0 && !sync_dir(dir)) err = errno;
  if (err != 0) {
    std::error_code ec;
    fs::remove(temp, ec);
    throw std::runtime_error("writing " + path.string() + " failed: " + reason(err));
  }
}

}  // namespace albedra::cli
