#include "api/steps_csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace albedra {

namespace {

// The shortest text that reads back to the same float, with integers written plainly.
char* put_number(char* p, float f) {
  if (f == 0.0f) {
    *p++ = '0';
    return p;
  }
  if (std::isnan(f)) {
    std::memcpy(p, "NaN", 3);
    return p + 3;
  }
  if (std::fabs(f) < 16777216.0f && f == std::trunc(f)) {
    return std::to_chars(p, p + 16, static_cast<int32_t>(f)).ptr;
  }
  return std::to_chars(p, p + 32, f).ptr;
}

}  // namespace

std::string csv_header(std::span<const SeriesInfo> series) {
  std::string h;
  for (std::size_t i = 0; i < series.size(); ++i) {
    if (i > 0) h += ',';
    h += series[i].name;
    if (!series[i].unit.empty()) h += " [" + std::string(series[i].unit) + "]";
  }
  return h + '\n';
}

char* csv_row(char* p, const float* values, std::size_t n) {
  for (std::size_t c = 0; c < n; ++c) {
    if (c > 0) *p++ = ',';
    p = put_number(p, values[c]);
  }
  *p++ = '\n';
  return p;
}

StepCsvStream::StepCsvStream(std::ostream& os, std::span<const SeriesInfo> series)
    : os_(os),
      ncol_(series.size()),
      values_(ROWS * series.size()),
      text_(new char[ROWS * (series.size() * CSV_ROOM + 1)]) {
  const std::string h = csv_header(series);
  os_.write(h.data(), static_cast<std::streamsize>(h.size()));
}

StepCsvStream::~StepCsvStream() { finish(); }

void StepCsvStream::write_block() {
  char* const b = text_.get();
  char* p = b;
  const float* const values = values_.data();
  for (std::size_t r = 0; r < rows_; ++r) p = csv_row(p, values + r * ncol_, ncol_);
  os_.write(b, static_cast<std::streamsize>(p - b));
  rows_ = 0;
}

void StepCsvStream::finish() {
  if (finished_) return;
  finished_ = true;
  if (rows_ > 0) write_block();
}

}  // namespace albedra
