// The energy file's step records: written at once, or kept as numbers and formatted on a
// thread of their own while the run goes on (the same bytes either way).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace albedra {

// One step of the energy file: gross electric output and parasitic power (MW(e)), the
// forced and scheduled outage flags.
struct EnergyRecord {
  float GPFT;
  float PARMW;
  int32_t IFORC;
  int32_t ISCHED;
};

// The record as "2F8.3, 2I2".
void write_energy_record(std::ostream& os, const EnergyRecord& r);

// Records kept in order in room made once for the expected number; a formatter thread
// turns them into text a batch at a time as they come.  write() gives every record kept.
class EnergyLog {
 public:
  explicit EnergyLog(std::size_t expected);
  ~EnergyLog();
  EnergyLog(const EnergyLog&) = delete;
  EnergyLog& operator=(const EnergyLog&) = delete;

  // A batch is made in a block of the run's own and copied to the records when whole: the
  // records' memory is read on the formatter's core, and storing into it a record at a time
  // would wait on that core.
  void add(const EnergyRecord& r) {
    if (n_ < cap_) {
      block_[n_ % BATCH] = r;
      if (++n_ % BATCH == 0) {
        std::memcpy(&recs_[n_ - BATCH], block_, sizeof block_);
        ready_.store(n_, std::memory_order_release);
      }
    } else {
      more_.push_back(r);  // beyond the room made: formatted at the end
    }
  }
  std::size_t size() const { return n_ + more_.size(); }
  // Every record kept, in order, then the formatter is done.
  void write(std::ostream& os);

 private:
  static constexpr std::size_t BATCH = 96;  // records handed over at a time
  void stop();
  void format_upto(std::size_t end);

  void flush_block();  // the records of a part-made batch to recs_

  std::unique_ptr<EnergyRecord[]> recs_;  // made once: the formatter reads its own copy
  // The run's own, on cache lines the formatter does not read.
  alignas(64) std::size_t cap_ = 0, n_ = 0;
  EnergyRecord block_[BATCH];
  std::vector<EnergyRecord> more_;
  // The formatter's own, on a cache line the run does not touch at every step.
  alignas(64) std::string text_;   // the records [0, done_) formatted
  std::size_t done_ = 0;           // formatter's own count
  // The run only stores the count handed over: the formatter looks at it now and then
  // (waking it at every batch would cost the run more than formatting), and is woken
  // only when the records end.
  alignas(64) std::atomic<std::size_t> ready_{0};
  std::mutex m_;
  std::condition_variable cv_;
  bool last_ = false;  // no more records come (under m_)
  std::thread worker_;
};

}  // namespace albedra
