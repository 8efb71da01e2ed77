// The tables people analyse as CSV: the step, daily and monthly tables of a Result.
#include <algorithm>
#include <charconv>
#include <ostream>
#include <string>
#include <vector>

#include "albedra/albedra.h"
#include "api/steps_csv.h"

namespace albedra {

namespace {

// Rows [begin, end) of a table as CSV text.
std::string format_rows(const Table& t, std::size_t begin, std::size_t end) {
  std::string buf;
  const std::size_t ncol = t.columns.size();
  buf.reserve((end - begin) * ncol * 6);
  std::vector<float> values(ncol);
  std::vector<char> row(ncol * CSV_ROOM + 1);
  for (std::size_t r = begin; r < end; ++r) {
    for (std::size_t c = 0; c < ncol; ++c) values[c] = static_cast<float>(t.columns[c][r]);
    const char* e = csv_row(row.data(), values.data(), ncol);
    buf.append(row.data(), static_cast<std::size_t>(e - row.data()));
  }
  return buf;
}

void write_table(const Table& t, std::ostream& os, const char* extra_row_name = nullptr,
                 const std::vector<double>* extra = nullptr) {
  os << csv_header(t.series);
  // Rows formatted a block at a time, each block written when made.
  constexpr std::size_t BLOCK = 1024;
  const std::size_t rows = t.rows();
  for (std::size_t b = 0; b < rows; b += BLOCK) {
    const std::string text = format_rows(t, b, std::min(rows, b + BLOCK));
    os.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  if (extra != nullptr) {
    std::string buf = extra_row_name;
    for (std::size_t c = 1; c < extra->size(); ++c) {
      buf += ',';
      buf += shortest(static_cast<float>((*extra)[c]));  // a sum of the year: its 32-bit value
    }
    buf += '\n';
    os.write(buf.data(), static_cast<std::streamsize>(buf.size()));
  }
}

}  // namespace

void write_steps_csv(const Result& r, std::ostream& os) { write_table(r.steps, os); }

void write_daily_csv(const Result& r, std::ostream& os) { write_table(r.daily, os); }

void write_monthly_csv(const Result& r, std::ostream& os) {
  // The year row: "year", the days run, the sums of the months (the stored energy at the
  // end of the year).
  const Table& m = r.monthly;
  std::vector<double> year(m.columns.size(), 0.0);
  for (std::size_t c = 1; c < m.columns.size(); ++c) {
    for (std::size_t i = 0; i < m.rows(); ++i) {
      if (m.series[c].name == "stored_energy_end") {
        if (m.columns[1][i] > 0) year[c] = m.columns[c][i];
      } else {
        year[c] += m.columns[c][i];
      }
    }
  }
  write_table(m, os, "year", &year);
}

}  // namespace albedra
