// Output files that appear complete or not at all: written beside their final names and
// renamed when everything is written.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace albedra::cli {

class OutputSet {
 public:
  explicit OutputSet(std::filesystem::path dir) : dir_(std::move(dir)) {}
  ~OutputSet() { discard(); }
  OutputSet(const OutputSet&) = delete;

  // A stream for the file name in the directory; throws std::runtime_error when it cannot
  // be created.
  std::ofstream& open(const std::string& name);
  // Renames every file to its final name; false (and a message) when a write failed.
  bool commit(std::string& message);
  // Removes the files written so far.
  void discard();
  const std::filesystem::path& dir() const { return dir_; }

 private:
  struct File {
    std::string name;
    std::filesystem::path temp;
    std::unique_ptr<std::ofstream> os;
  };
  std::filesystem::path dir_;
  std::vector<File> files_;
};

// Make sure dir exists (created with its parents when missing) and files can be created in
// it; throws std::runtime_error with the reason.
void check_output_dir(const std::filesystem::path& dir);

}  // namespace albedra::cli
