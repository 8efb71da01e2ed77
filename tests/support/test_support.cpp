#include "support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace albedra::test {

std::filesystem::path shared_dir() {
  if (const char* env = std::getenv("ALBEDRA_SHARED")) return env;
  std::filesystem::path p = std::filesystem::path(ALBEDRA_SOURCE_DIR).parent_path() / "shared";
  if (std::filesystem::exists(p / "weather")) return p;
  return {};
}

std::filesystem::path albedra_bin() {
  if (const char* env = std::getenv("ALBEDRA_BIN")) return env;
  return std::filesystem::path(ALBEDRA_BINARY_DIR) / "albedra";
}

std::filesystem::path scratch_dir(const std::string& name) {
  std::filesystem::path p = std::filesystem::path(ALBEDRA_BINARY_DIR) / "scratch" / name;
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

void write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + p.string());
  f << text;
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + p.string());
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace albedra::test
