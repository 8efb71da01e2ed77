// Fuzz target: the plant input file as a whole.  INPUT1 reads the eleven groups with their
// checks, echoes them and writes its notes; then, as at the start of a run, the time grid
// is derived and the curves and tables are fitted and used once (receiver and piping
// loss, EPGS efficiency, wind derate, field efficiency).  An input error must name the
// file first and come before the echo; a component error ends with RunTerminated.
#include <memory>
#include <sstream>
#include <string>

#include "state/state.h"
#include "field/field.h"
#include "fuzz_support.h"
#include "input/plant_input.h"
#include "albedra/errors.h"
#include "power/epgs.h"
#include "receiver/loss_curves.h"

using namespace albedra;

namespace {

constexpr const char* NAME = "ALBNML.DAT";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto S = std::make_unique<SimState>();
  std::ostringstream prt;
  fuzz::NullStream egen, trc, con;
  Io io{egen, trc, prt, con, nullptr};
  try {
    INPUT1(*S, io, text, NAME);
  } catch (const InputError& e) {
    fuzz::check_names_file(e.what(), NAME);
    if (prt.str().find(" &NMLGEN") != std::string::npos) {
      fuzz::finding(std::string("the echo was written before the input error: ") + e.what());
    }
    return 0;
  } catch (const RunTerminated&) {
    return 0;
  }
  RunConstants& run = S->run;
  run.NSTEP = NINT(24.0_r / S->inp.DELT) + 1;
  if (run.NSTEP < 2 || run.NSTEP > MAXGRID) return 0;  // the driver stops the run here
  for (int32_t K = 1; K <= run.NSTEP; ++K) run.TIM[K] = R((K - 1) * D(S->inp.DELT));
  try {
    XLR(*S, io, 3.5f);
    XLR(*S, io, 11.0f);
    EPSS(*S, io, 74.0f, 1.0f);
    EPSS(*S, io, 35.0f, 0.4f);
    XLP(*S, io, 70.0f, 2, 1);
    XLP(*S, io, -40.0f, 3, 1);
    EFWS(*S, io, 5.0f);
    EFWS(*S, io, 20.0f);
    EFFIC(*S, io, 30.0f, 40.0f, S->inp.RFLCTY);
    EFFIC(*S, io, -100.0f, 10.0f, S->inp.RFLCTY);
  } catch (const InputError&) {
  } catch (const RunTerminated&) {
  }
  return 0;
}
