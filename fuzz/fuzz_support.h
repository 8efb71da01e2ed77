// Shared pieces of the fuzz targets: reading the input bytes, a stream that only counts,
// the formats of the program's WRITE calls, and the checks every target makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace albedra::fuzz {

// Takes values off the front of the input; past its end every value is zero.
class Bytes {
 public:
  Bytes(const uint8_t* data, std::size_t size) : p_(data), n_(size) {}
  uint8_t u8() {
    if (n_ == 0) return 0;
    --n_;
    return *p_++;
  }
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | u8();
    return v;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  // A real: raw bits, or one of the values that break number layouts.
  float real();
  // Up to max bytes of text.
  std::string_view text(std::size_t max) {
    std::size_t k = u8();
    if (k > max) k = max;
    if (k > n_) k = n_;
    std::string_view s(reinterpret_cast<const char*>(p_), k);
    p_ += k;
    n_ -= k;
    return s;
  }
  // Everything that is left.
  std::string_view rest() {
    std::string_view s(reinterpret_cast<const char*>(p_), n_);
    p_ += n_;
    n_ = 0;
    return s;
  }
  std::size_t left() const { return n_; }

 private:
  const uint8_t* p_;
  std::size_t n_;
};

// An output stream that discards what it is given and keeps its length, its lines and a
// hash of its bytes.
class CountingBuf : public std::streambuf {
 public:
  std::size_t chars = 0, lines = 0;
  uint64_t hash = 1469598103934665603ull;

 protected:
  void add(char c) {
    ++chars;
    lines += c == '\n';
    hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  }
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) add(static_cast<char>(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) add(s[i]);
    return n;
  }
};

struct NullStream : std::ostream {
  CountingBuf buf;
  NullStream() : std::ostream(&buf) {}
};

// The format literal of every WRITE call in the program's sources under src_dir, in file
// order without repeats.  A call whose format is not a literal is counted in *skipped.
std::vector<std::string> program_formats(const std::string& src_dir, int* skipped = nullptr);

// Stops the target with a message: a finding.
[[noreturn]] void finding(const std::string& what);

// An input error must name the file it is about first.
void check_names_file(const char* what, std::string_view file);

}  // namespace albedra::fuzz
