// The step series as CSV text while the run goes on: the run hands over each step's values,
// a block of rows at a time is turned into text and written.  The bytes are those of
// write_steps_csv on the same run.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <span>
#include <string>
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
  // kept a block at a time and the block turned into text and written when it is full.
  float* next_row() {
    if (rows_ == ROWS) write_block();
    return values_.data() + ncol_ * rows_++;
  }
  // Writes the rows still held; afterwards nothing more is written.
  void finish();

 private:
  static constexpr std::size_t ROWS = 1024;  // rows a block
  void write_block();

  std::ostream& os_;
  const std::size_t ncol_;
  std::vector<float> values_;    // ROWS rows of ncol_ values
  std::unique_ptr<char[]> text_;  // room for a block's text
  std::size_t rows_ = 0;
  bool finished_ = false;
};

}  // namespace albedra
