#include "api/steps_csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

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
    : os_(os), ncol_(series.size()), slots_(SLOTS), block_(BLOCK * series.size()) {
  for (Slot& s : slots_) {
    s.values.resize(ROWS * ncol_);
    s.text.reset(new char[ROWS * (ncol_ * CSV_ROOM + 1)]);
  }
  const std::string h = csv_header(series);
  os_.write(h.data(), static_cast<std::streamsize>(h.size()));
  // Three formatters keep up with a run; without threads the run formats its own slices.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned n = std::min(3u, cores > 1 ? cores - 1 : 0u);
  try {
    for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // the threads made so far, or none, do the work
  }
}

StepCsvStream::~StepCsvStream() { finish(); }

void StepCsvStream::format(Slot& s) const {
  char* const b = s.text.get();
  char* p = b;
  const std::size_t ncol = ncol_, rows = s.rows;
  const float* const values = s.values.data();
  for (std::size_t r = 0; r < rows; ++r) p = csv_row(p, values + r * ncol, ncol);
  s.length = static_cast<std::size_t>(p - b);
}

void StepCsvStream::write_ready() {
  while (written_ < handed_ && slots_[written_ % SLOTS].formatted) {
    Slot& s = slots_[written_ % SLOTS];
    os_.write(s.text.get(), static_cast<std::streamsize>(s.length));
    s.formatted = false;
    s.rows = 0;
    ++written_;
    free_cv_.notify_one();
  }
}

void StepCsvStream::flush_block() {
  if (fill_rows_ == ROWS) hand_over();
  std::memcpy(slots_[fill_].values.data() + ncol_ * fill_rows_, block_.data(), block_rows_ * ncol_ * sizeof(float));
  fill_rows_ += block_rows_;
  block_rows_ = 0;
}

void StepCsvStream::hand_over() {
  std::unique_lock<std::mutex> lock(m_);
  slots_[fill_].rows = fill_rows_;
  ++handed_;
  if (workers_.empty()) {
    format(slots_[fill_]);
    slots_[fill_].formatted = true;
    ++claimed_;
    write_ready();
  } else {
    work_cv_.notify_one();
  }
  fill_ = handed_ % SLOTS;
  fill_rows_ = 0;
  // the next slot is free once the slice it held is written
  free_cv_.wait(lock, [&] { return handed_ - written_ < SLOTS; });
}

void StepCsvStream::work() {
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    work_cv_.wait(lock, [&] { return claimed_ < handed_ || done_; });
    if (claimed_ == handed_) return;  // done and nothing left
    Slot& s = slots_[claimed_++ % SLOTS];
    lock.unlock();
    format(s);
    lock.lock();
    s.formatted = true;
    write_ready();
  }
}

void StepCsvStream::finish() {
  if (finished_) return;
  finished_ = true;
  if (block_rows_ > 0) flush_block();
  if (fill_rows_ > 0) hand_over();
  {
    std::lock_guard<std::mutex> lock(m_);
    done_ = true;
  }
  work_cv_.notify_all();
  for (std::thread& t : workers_) t.join();
  workers_.clear();
}

}  // namespace albedra
