#include "power/parasitics.h"

namespace albedra {

namespace {

// Day of the year at the end of each month (a common year's table ending at 366).
constexpr int32_t MONEND[12] = {31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 366};

// Month of day NDA, 1 to 12; a day past the table counts as December.
int32_t month_of(int32_t NDA) {
  for (int32_t m = 1; m <= 12; ++m) {
    if (NDA <= MONEND[m - 1]) return m;
  }
  return 12;
}

}  // namespace

void PARASI(SimState& S, Io&, int32_t K, int32_t NDA) {
  const Inputs& in = S.inp;
  const auto& PA = in.PA;
  StepValues& s = S.stp;
  ParasiticState& p = S.par;

  if (S.drv.ISCHED == 1) {
    // Scheduled outage: only the outage load.
    s.SDPAR = PA[29];
    s.BOPPAR = s.TPPAR = s.SPPAR = s.PMPAR = 0.0f;
    s.PSTOW = s.PCPUMP = s.PHPUMP = s.PDRYC = 0.0f;
    return;
  }
  s.SDPAR = 0.0f;
  if (K == 2) {
    p.TOPHRS = 0.0f;
    s.PSTOW = 0.0f;
    s.PDRYC = 0.0f;
  }

  // Solar plant: field, cold salt pump over the flow scaled to clear sky, start-up load.
  if (S.rcv.IRCOFF == 0) {
    const float DNIK = S.day.DNI[K];
    float f = in.RMF;
    if (DNIK != 0.0f) {
      const float FC = R(D(s.DNICS) * s.PTWF / (D(in.RS) * DNIK));
      if (FC > f) f = FC;
    }
    s.PCPUMP = R(D(PA[3]) + D(PA[4]) * f + D(PA[5]) * f * f + D(PA[6]) * f * f * f);
    s.SPPAR = R(D(in.FS) * PA[1] + s.PCPUMP + s.RSTEL);
  } else {
    s.PCPUMP = 0.0f;
    s.SPPAR = 0.0f;
  }

  // Turbine plant and balance of plant while the turbine is not off.
  if (S.trb.ITOFF == 0) {
    p.TOPHRS = R(D(p.TOPHRS) + in.DELT);
    const double h = D(PA[9]) * s.PTWF / in.RS;
    const float H = R(h);
    if (H <= 0.6_r) {
      s.PHPUMP = PA[10];
    } else if (H <= 1.1_r) {
      s.PHPUMP = PA[11];
    } else {
      s.PHPUMP = PA[12];
    }
    s.TPPAR = R(D(PA[7]) + s.PHPUMP + D(PA[8]) * s.GPFT / S.run.GPDES);
    s.BOPPAR = PA[13];
  } else {
    s.PHPUMP = 0.0f;
    s.TPPAR = 0.0f;
    s.BOPPAR = 0.0f;
  }

  // Overnight load, charged on every step of a day without scheduled outage.
  s.PMPAR = PA[28];

  if (K == S.run.NSTEP) {
    // Stow and unstow the field once, on a day the receiver started.
    if (S.rcv.NRSTRT > 0) {
      s.PSTOW = R(D(in.FS) * PA[2]);
      s.SPPAR = s.PSTOW;
    }
    // Dry cooling: hours in proportion to the turbine hours, plus the after-run hours
    // that still fit in the day, charged as a power over this last step.
    const float DH = R(D(PA[30]) * p.TOPHRS);
    float AH = DH;
    if (D(p.TOPHRS) + AH > 24.0_r) AH = R(24.0_r - p.TOPHRS);
    const int32_t M = month_of(NDA);
    const float EDC = R(D(DH) * PA[13 + M] + D(PA[13]) * AH);
    s.BOPPAR = R(D(EDC) / in.DELT);
    s.PDRYC = R(D(EDC) / in.DELT);
  }
}

}  // namespace albedra
