#include "io/energy_log.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>

#include "io/format.h"

namespace albedra {

namespace {

const PreparedFormat RECORD("2F8.3, 2I2");

// Characters appended to a string.
struct StringBuf : std::streambuf {
  std::string& s;
  explicit StringBuf(std::string& out) : s(out) {}
  int overflow(int c) override {
    if (c != traits_type::eof()) s.push_back(static_cast<char>(c));
    return c;
  }
  std::streamsize xsputn(const char* p, std::streamsize n) override {
    s.append(p, static_cast<std::size_t>(n));
    return n;
  }
};

void format_slice(const EnergyRecord* r, std::size_t n, std::string& out) {
  out.reserve(n * 21);
  StringBuf buf(out);
  std::ostream os(&buf);
  for (std::size_t i = 0; i < n; ++i) write_energy_record(os, r[i]);
}

}  // namespace

void write_energy_record(std::ostream& os, const EnergyRecord& r) {
  WRITE(os, RECORD, r.GPFT, r.PARMW, r.IFORC, r.ISCHED);
}

void EnergyLog::write(std::ostream& os, unsigned threads) const {
  const std::size_t n = recs_.size();
  const std::size_t slices = n < 4096 ? 1 : std::clamp<std::size_t>(threads, 1, 16);
  std::vector<std::string> text(slices);
  std::vector<std::thread> workers;
  auto slice = [&](std::size_t i) {
    const std::size_t b = n * i / slices, e = n * (i + 1) / slices;
    format_slice(recs_.data() + b, e - b, text[i]);
  };
  std::size_t done_here = 0;  // slices formatted on this thread, for want of another
  for (std::size_t i = 1; i < slices; ++i) {
    try {
      workers.emplace_back(slice, i);
    } catch (const std::system_error&) {
      done_here = i;
      break;
    }
  }
  slice(0);
  if (done_here != 0) {
    for (std::size_t i = done_here; i < slices; ++i) slice(i);
  }
  for (std::thread& w : workers) w.join();
  for (const std::string& s : text) os.write(s.data(), static_cast<std::streamsize>(s.size()));
}

}  // namespace albedra
