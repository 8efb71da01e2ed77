// Output files that appear complete or not at all: written beside their final names, synced
// to the disk and renamed when everything is written; one writer at a time in a directory.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace albedra::cli {

// A file written through a buffer of its own: the first failed write is kept (its errno),
// whether or not the stream in front of the buffer noticed it, and the file can be synced.
class FileBuf : public std::streambuf {
 public:
  FileBuf() = default;
  ~FileBuf() override { close(); }
  bool open(const std::filesystem::path& path);  // created or truncated; false with errno
  // Writes what is buffered, syncs the file to the disk and closes it; the errno of the first
  // failure (0: every byte is on the disk).
  int finish();
  void close();
  int error() const { return error_; }

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool drain();
  bool write_out(const char* s, std::size_t n);
  int fd_ = -1;
  int error_ = 0;
  std::unique_ptr<char[]> buf_;
};

class OutputSet {
 public:
  explicit OutputSet(std::filesystem::path dir) : dir_(std::move(dir)) {}
  ~OutputSet() { discard(); }
  OutputSet(const OutputSet&) = delete;

  // A stream for the file name in the directory; throws std::runtime_error when it cannot
  // be created.
  std::ostream& open(const std::string& name);
  // Syncs every file to the disk and renames it to its final name; false (and a message
  // naming the file and the reason) when a write failed, and then nothing is renamed.
  bool commit(std::string& message);
  // Removes the files written so far.
  void discard();
  const std::filesystem::path& dir() const { return dir_; }

 private:
  struct File {
    std::string name;
    std::filesystem::path temp;
    std::unique_ptr<FileBuf> buf;
    std::unique_ptr<std::ostream> os;
  };
  std::filesystem::path dir_;
  std::vector<File> files_;
};

// Make sure dir exists (created with its parents when missing) and files can be created in
// it; throws std::runtime_error with the reason.
void check_output_dir(const std::filesystem::path& dir);

// An exclusive lock on an output directory, held until the object is destroyed (or the
// process ends, however it ends): a second albedra writing there is refused.
class DirLock {
 public:
  // Throws std::runtime_error naming the directory when another process holds its lock.
  explicit DirLock(const std::filesystem::path& dir);
  ~DirLock();
  DirLock(const DirLock&) = delete;
  DirLock& operator=(const DirLock&) = delete;

 private:
  int fd_ = -1;
};

// Removes the temporary files (".NAME.part-PID", ".NAME.new-PID", ".albedra-probe-PID") that a
// process no longer running left in dir; returns how many it removed.
std::size_t remove_stale_temps(const std::filesystem::path& dir);

// Writes text to path whole or not at all, and durably: beside it, synced, renamed over it,
// the directory synced.  Throws std::runtime_error with the reason.
void write_file_durably(const std::filesystem::path& path, std::string_view text);

// Syncs a file's data (fsync) or, for a directory, its entries; false with errno set on failure.
bool sync_path(const std::filesystem::path& path);

}  // namespace albedra::cli
