// Fuzz target: the weather file reader.  The first byte picks the step length (1, 0.5,
// 0.25 or 0.125 h), the print level (0 or 4, the weather table) and the number of days
// read (1 to 3); the rest is the weather file.  The header is read, then INPUT2 for each
// day on the default plant, then the header again in free form as the look-ahead of the
// value-maximizing dispatch does.  Input errors must name the weather file; after a day is
// read the insolation is zero wherever the sun is not up.
#include <memory>
#include <string>

#include "state/state.h"
#include "fuzz_support.h"
#include "input/weather_day.h"
#include "input/weather_file.h"
#include "albedra/errors.h"

using namespace albedra;

namespace {

constexpr const char* NAME = "ALBWEA77.dat";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Bytes in(data, size);
  const uint8_t mode = in.u8();
  static const float steps[4] = {1.0f, 0.5f, 0.25f, 0.125f};
  auto S = std::make_unique<SimState>();
  S->inp.DELT = steps[mode & 3];
  S->inp.NDAL = 1 + (mode >> 3 & 3) % 3;
  const int32_t IPRNT = (mode & 4) ? 4 : 0;
  S->run.NSTEP = NINT(24.0_r / S->inp.DELT) + 1;
  for (int32_t K = 1; K <= S->run.NSTEP; ++K) S->run.TIM[K] = R((K - 1) * D(S->inp.DELT));

  WeatherFile w = WeatherFile::from_text(std::string(in.rest()), NAME);
  fuzz::NullStream egen, trc, prt, con;
  Io io{egen, trc, prt, con, &w};
  try {
    w.read_header(S->run.IYEAR, S->run.WTITLE);
    for (int32_t NDA = 1; NDA <= S->inp.NDAL; ++NDA) {
      INPUT2(*S, io, NDA, IPRNT);
      for (int32_t J = 2; J <= S->run.NSTEP; ++J) {
        if (S->day.EL[J] <= 0.0f && S->day.DNI[J] != 0.0f) {
          fuzz::finding("insolation with the sun down at point " + std::to_string(J));
        }
      }
    }
  } catch (const InputError& e) {
    fuzz::check_names_file(e.what(), NAME);
  } catch (const RunTerminated&) {
  }
  try {
    w.rewind();
    int32_t year = 0;
    w.read_header_free(year);
  } catch (const InputError& e) {
    fuzz::check_names_file(e.what(), NAME);
  }
  return 0;
}
