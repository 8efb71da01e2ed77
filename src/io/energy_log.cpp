#include "io/energy_log.h"

#include <chrono>
#include <system_error>

#include "io/format.h"

namespace albedra {

namespace {

const PreparedFormat RECORD("2F8.3, 2I2");
constexpr std::size_t RECORD_CHARS = 21;

}  // namespace

void write_energy_record(std::ostream& os, const EnergyRecord& r) {
  WRITE(os, RECORD, r.GPFT, r.PARMW, r.IFORC, r.ISCHED);
}

EnergyLog::EnergyLog(std::size_t expected)
    : recs_(std::make_unique_for_overwrite<EnergyRecord[]>(expected)), cap_(expected) {
  try {
    worker_ = std::thread([this] {
      text_.reserve(cap_ * RECORD_CHARS);
      std::unique_lock<std::mutex> lock(m_);
      for (;;) {
        const bool last = last_;
        lock.unlock();
        format_upto(ready_.load(std::memory_order_acquire));
        lock.lock();
        if (last) return;
        if (!last_) cv_.wait_for(lock, std::chrono::microseconds(500));
      }
    });
  } catch (const std::system_error&) {
    // no thread: write() formats them all
  }
}

EnergyLog::~EnergyLog() { stop(); }

void EnergyLog::format_upto(std::size_t end) {
  const EnergyRecord* const recs = recs_.get();
  std::size_t i = done_;
  for (; i < end; ++i) {
    const EnergyRecord& r = recs[i];
    WRITE(text_, RECORD, r.GPFT, r.PARMW, r.IFORC, r.ISCHED);
  }
  done_ = i;
}

void EnergyLog::flush_block() {
  const std::size_t part = n_ % BATCH;
  if (part > 0) std::memcpy(&recs_[n_ - part], block_, part * sizeof(EnergyRecord));
}

void EnergyLog::stop() {
  flush_block();
  if (!worker_.joinable()) return;
  ready_.store(n_, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(m_);
    last_ = true;
  }
  cv_.notify_one();
  worker_.join();
}

void EnergyLog::write(std::ostream& os) {
  stop();
  format_upto(n_);  // all of them when there was no thread
  for (const EnergyRecord& r : more_) WRITE(text_, RECORD, r.GPFT, r.PARMW, r.IFORC, r.ISCHED);
  more_.clear();
  os.write(text_.data(), static_cast<std::streamsize>(text_.size()));
}

}  // namespace albedra
