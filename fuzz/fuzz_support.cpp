#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace albedra::fuzz {

float Bytes::real() {
  static const float special[] = {
      0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
      std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
      std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
      std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(),
      -std::numeric_limits<float>::denorm_min(), 1e-30f, 0.5f, -0.5f, 0.05f, 0.099999994f, 0.1f,
      9.9999995f, 99999.99f, 999999.94f, 9999999.0f, 1e7f, 1e8f, -1e8f, 1e10f, 2147483648.0f,
      -2147483904.0f, 0.005f, 0.0049999999f, 1.0f, -1.0f, 123.456f};
  const uint8_t sel = u8();
  if (sel < sizeof special / sizeof special[0]) return special[sel];
  const uint32_t bits = u32();
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

namespace {

bool ident(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Past blanks, line ends and comments.
std::size_t skip_space(const std::string& t, std::size_t p) {
  for (;;) {
    while (p < t.size() && (t[p] == ' ' || t[p] == '\n' || t[p] == '\t' || t[p] == '\r')) ++p;
    if (t.compare(p, 2, "//") == 0) {
      p = t.find('\n', p);
      if (p == std::string::npos) return t.size();
    } else if (t.compare(p, 2, "/*") == 0) {
      p = t.find("*/", p);
      if (p == std::string::npos) return t.size();
      p += 2;
    } else {
      return p;
    }
  }
}

// Past the string or character literal that opens at p.
std::size_t skip_literal(const std::string& t, std::size_t p) {
  const char q = t[p++];
  while (p < t.size() && t[p] != q) p += t[p] == '\\' ? 2 : 1;
  return p + 1;
}

}  // namespace

std::vector<std::string> program_formats(const std::string& src_dir, int* skipped) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(src_dir)) {
    if (e.is_regular_file() && e.path().extension() == ".cpp") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> out;
  int skip = 0;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    const std::string t((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // formats prepared once: PreparedFormat NAME("...")
    for (std::size_t at = t.find("PreparedFormat "); at != std::string::npos;
         at = t.find("PreparedFormat ", at + 15)) {
      std::size_t p = at + 15;
      while (p < t.size() && ident(t[p])) ++p;
      if (t.compare(p, 2, "(\"") != 0) continue;
      std::string fmt;
      for (p += 2; p < t.size() && t[p] != '"'; ++p) fmt += t[p];
      if (std::find(out.begin(), out.end(), fmt) == out.end()) out.push_back(fmt);
    }
    for (std::size_t at = t.find("WRITE("); at != std::string::npos; at = t.find("WRITE(", at + 6)) {
      if (at > 0 && ident(t[at - 1])) continue;
      // the stream argument
      std::size_t p = at + 6;
      int depth = 0;
      while (p < t.size() && !(depth == 0 && (t[p] == ',' || t[p] == ')'))) {
        if (t[p] == '"' || t[p] == '\'') {
          p = skip_literal(t, p);
          continue;
        }
        depth += t[p] == '(' ? 1 : t[p] == ')' ? -1 : 0;
        ++p;
      }
      if (p >= t.size() || t[p] != ',') {
        ++skip;
        continue;
      }
      // the format: adjacent string literals
      std::string fmt;
      bool any = false;
      for (p = skip_space(t, p + 1); p < t.size() && t[p] == '"'; p = skip_space(t, p)) {
        any = true;
        for (++p; p < t.size() && t[p] != '"'; ++p) {
          if (t[p] == '\\' && p + 1 < t.size()) ++p;
          fmt += t[p];
        }
        ++p;
      }
      if (!any) {
        ++skip;
        continue;
      }
      if (std::find(out.begin(), out.end(), fmt) == out.end()) out.push_back(fmt);
    }
  }
  if (skipped) *skipped = skip;
  return out;
}

void finding(const std::string& what) {
  std::fprintf(stderr, "FUZZ FINDING: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

void check_names_file(const char* what, std::string_view file) {
  if (std::string_view(what).substr(0, file.size()) != file) {
    finding("an input error that does not name its file first: " + std::string(what));
  }
}

}  // namespace albedra::fuzz
