// The step series as CSV text while the run goes on: the run hands over each step's values,
// a few threads turn slices of rows into text, and the slices are written in order.  The
// bytes are those of write_steps_csv on the same run.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <ostream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "albedra/albedra.h"

namespace albedra {

// The CSV header line of a table of these series ("name [unit],...\n").
std::string csv_header(std::span<const SeriesInfo> series);
// One row of values as CSV text at p (room for CSV_ROOM characters a value); returns its end.
constexpr std::size_t CSV_ROOM = 32;
char* csv_row(char* p, const float* values, std::size_t n);

class StepCsvStream {
 public:
  StepCsvStream(std::ostream& os, std::span<const SeriesInfo> series);
  ~StepCsvStream();
  StepCsvStream(const StepCsvStream&) = delete;
  StepCsvStream& operator=(const StepCsvStream&) = delete;

  // Where the next row's values go (one per series); the row counts as written.  Rows are
  // made in a small block of the run's own and copied to the slice a block at a time: the
  // slice's memory was last read on another core, and storing into it a row at a time
  // would wait on that core at every step.
  float* next_row() {
    if (block_rows_ == BLOCK) flush_block();
    return block_.data() + ncol_ * block_rows_++;
  }
  // Writes the rows still held; afterwards nothing more is written.
  void finish();

 private:
  static constexpr std::size_t ROWS = 1024;  // rows a slice
  static constexpr std::size_t SLOTS = 12;   // slices in flight
  static constexpr std::size_t BLOCK = 32;   // rows a block (ROWS is a multiple)
  void flush_block();
  struct Slot {
    std::vector<float> values;
    std::unique_ptr<char[]> text;  // room for every row (not cleared: only what is made is read)
    std::size_t length = 0;        // of the text made
    std::size_t rows = 0;
    bool formatted = false;
  };
  void hand_over();                  // the filling slice to the formatters, the next one to fill
  void format(Slot& s) const;
  void write_ready();                // slices formatted and next in order (lock held)
  void work();

  std::ostream& os_;
  const std::size_t ncol_;
  std::vector<Slot> slots_;
  // The run's own, on cache lines the formatters do not read.
  alignas(64) std::vector<float> block_;
  std::size_t block_rows_ = 0;
  std::size_t fill_ = 0, fill_rows_ = 0;  // the slot being filled and its rows (run's thread)
  alignas(64) std::mutex m_;
  std::condition_variable work_cv_, free_cv_;
  std::size_t handed_ = 0, claimed_ = 0, written_ = 0;  // slices, counted from the first
  bool done_ = false, finished_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace albedra
