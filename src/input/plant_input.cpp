// The plant input file: the eleven groups, their range checks, the echo, the conversions
// and the consistency checks.
#include "input/plant_input.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "input/namelist.h"
#include "io/errors.h"
#include "io/format.h"

namespace albedra {

namespace {

// The plant file: its text and its name.
struct Where {
  std::string_view text, file;
};

// Stops the run on a value its group cannot use (a count outside its arrays, a day number
// beyond the year, an unusable step length), naming the line that assigned it.
[[noreturn]] void reject(const Where& w, const NmlGroup& group, std::string_view var,
                         const std::string& what) {
  throw InputError(std::string(w.file) + " line " + std::to_string(NMLLINE(w.text, group, var)) +
                   ": group " + std::string(group.name) + ": variable " + std::string(var) +
                   ": " + what);
}

void check_count(const Where& w, const NmlGroup& group, std::string_view var, int32_t v,
                 int32_t lo, int32_t hi) {
  if (v < lo || v > hi) {
    reject(w, group, var,
           std::string(var) + " = " + std::to_string(v) + " is outside " + std::to_string(lo) +
               ".." + std::to_string(hi));
  }
}

// Day numbers of a list: entries below 1 are unused, entries above 366 lie beyond any year.
template <int N>
void check_days(const Where& w, const NmlGroup& group, std::string_view var,
                const A1<int32_t, N>& days) {
  for (int i = 1; i <= N; ++i) {
    if (days[i] > 366) {
      reject(w, group, var,
             std::string(var) + "(" + std::to_string(i) + ") = " + std::to_string(days[i]) +
                 " is not a day number (at most 366)");
    }
  }
}

std::string real_text(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
  return buf;
}

// Warning lines go to the report first, then to the console.
void warn(Io& io, const char* line1, const char* line2) {
  LIST(io.PRT, line1);
  LIST(io.PRT, line2);
  LIST(io.CON, line1);
  LIST(io.CON, line2);
}

}  // namespace

void INPUT1(SimState& S, Io& io, std::string_view plant_text, std::string_view file_name) {
  Inputs& in = S.inp;
  const std::string_view F = file_name;
  const Where W{plant_text, file_name};

  const NmlVar gen[] = {
      nml_var("IFOUT", in.IFOUT),
      nml_var("ISOUT", in.ISOUT),
      nml_var("DELT", in.DELT),
  };
  const NmlVar loc[] = {
      nml_var("ALAT", in.ALAT),
      nml_var("ALONG", in.ALONG),
      nml_var("ZONE", in.ZONE),
      nml_var("IFLAGP", in.IFLAGP),
  };
  const NmlVar coef[] = {
      nml_var("NX", in.NX), nml_var("ELR", in.ELR), nml_var("NY", in.NY),
      nml_var("AZR", in.AZR), nml_var("FR", in.FR),
  };
  const NmlVar colf[] = {
      nml_var("FS", in.FS),       nml_var("TLIML", in.TLIML),   nml_var("TLIMU", in.TLIMU),
      nml_var("ELIM", in.ELIM),   nml_var("WSLIM", in.WSLIM),   nml_var("RFLCTY", in.RFLCTY),
      nml_var("NEFWS", in.NEFWS), nml_var("WSX", in.WSX),       nml_var("WSEF", in.WSEF),
  };
  const NmlVar rcvr[] = {
      nml_var("EPS", in.EPS),     nml_var("RS", in.RS),         nml_var("ALPHAR", in.ALPHAR),
      nml_var("TREQD", in.TREQD), nml_var("EREQD", in.EREQD),   nml_var("RMF", in.RMF),
      nml_var("NXLR", in.NXLR),   nml_var("WXLR", in.WXLR),     nml_var("PLXLR", in.PLXLR),
      nml_var("IFILL", in.IFILL), nml_var("EXFAC", in.EXFAC),
  };
  const NmlVar pipe[] = {
      nml_var("NXLP", in.NXLP),
      nml_var("TXLP", in.TXLP),
      nml_var("YXLP", in.YXLP),
  };
  const NmlVar trbn[] = {
      nml_var("TBHWS", in.TBHWS),   nml_var("TBWCS", in.TBWCS),   nml_var("TPFSL", in.TPFSL),
      nml_var("TMFS", in.TMFS),     nml_var("ESMIN1", in.ESMIN1), nml_var("ESMIN2", in.ESMIN2),
      nml_var("ESMAX1", in.ESMAX1), nml_var("ESMAX2", in.ESMAX2), nml_var("SDH", in.SDH),
      nml_var("SDW", in.SDW),       nml_var("SDC", in.SDC),       nml_var("RDH", in.RDH),
      nml_var("RDW", in.RDW),       nml_var("RDC", in.RDC),       nml_var("NREPSS", in.NREPSS),
      nml_var("NCEPSS", in.NCEPSS), nml_var("REPSS", in.REPSS),   nml_var("CEPSS", in.CEPSS),
      nml_var("FEPSS", in.FEPSS),
  };
  const NmlVar strg[] = {
      nml_var("PTSMAX", in.PTSMAX), nml_var("PFSMAX", in.PFSMAX), nml_var("PTSMIN", in.PTSMIN),
      nml_var("PFSMIN", in.PFSMIN), nml_var("EMAX", in.EMAX),     nml_var("EMIN", in.EMIN),
      nml_var("ES", S.stg.ES),      nml_var("A", in.A),           nml_var("CLF", in.CLF),
      nml_var("DLF", in.DLF),       nml_var("TNKLF", in.TNKLF),   nml_var("LS", in.LS),
      nml_var("REFPC", in.REFPC),   nml_var("TSTCR", in.TSTCR),   nml_var("ESTCR", in.ESTCR),
      nml_var("TSTDR", in.TSTDR),   nml_var("ESTDR", in.ESTDR),   nml_var("PWARMC", in.PWARMC),
      nml_var("PWARMD", in.PWARMD),
  };
  const NmlVar disp[] = {
      nml_var("IDISP", in.IDISP),   nml_var("TSTUR", in.TSTUR),   nml_var("PSTFR", in.PSTFR),
      nml_var("IDF1", in.IDF1),     nml_var("IDF2", in.IDF2),     nml_var("NVAC", in.NVAC),
      nml_var("IDYLT1", in.IDYLT1), nml_var("IDYLT2", in.IDYLT2), nml_var("ISUMR1", in.ISUMR1),
      nml_var("ISUMR2", in.ISUMR2), nml_var("IVAC", in.IVAC),     nml_var("IWEEK", in.IWEEK),
  };
  const NmlVar prnt[] = {
      nml_var("MFLAG", in.MFLAG),
      nml_var("NDAF", in.NDAF),
      nml_var("NDAL", in.NDAL),
  };
  const NmlVar prst[] = {
      nml_var("PA", in.PA),
      nml_var("PAHR", in.PAHR),
      nml_var("RCVPAT", in.RCVPAT),
      nml_var("RCVPAE", in.RCVPAE),
  };
  const NmlGroup NMLGEN{"NMLGEN", gen}, NMLLOC{"NMLLOC", loc}, NMLCOEF{"NMLCOEF", coef},
      NMLCOLF{"NMLCOLF", colf}, NMLRCVR{"NMLRCVR", rcvr}, NMLPIPE{"NMLPIPE", pipe},
      NMLTRBN{"NMLTRBN", trbn}, NMLSTRG{"NMLSTRG", strg}, DISPATCH{"DISPATCH", disp},
      PRNTOUT{"PRNTOUT", prnt}, PRSTIC{"PRSTIC", prst};

  // Each group is checked as soon as it is read, so a bad value stops the run before the
  // echo is written.
  NMLREAD(plant_text, F, NMLGEN);
  check_days(W, NMLGEN, "IFOUT", in.IFOUT);
  check_days(W, NMLGEN, "ISOUT", in.ISOUT);
  // the day arrays hold 193 grid points: the step must be at least 0.125 h (also refuses
  // zero, negative and NaN steps)
  if (!(in.DELT >= 0.125f)) {
    reject(W, NMLGEN, "DELT",
           "DELT = " + real_text(in.DELT) + " h is not a usable step (at least 0.125 h)");
  }
  // a day of 24/DELT steps, rounded: a step above 48 h leaves the day without one
  if (NINT(24.0_r / in.DELT) < 1) {
    reject(W, NMLGEN, "DELT",
           "DELT = " + real_text(in.DELT) + " h is longer than the day (24/DELT gives no step)");
  }

  NMLREAD(plant_text, F, NMLLOC);

  NMLREAD(plant_text, F, NMLCOEF);
  check_count(W, NMLCOEF, "NX", in.NX, 1, 7);
  check_count(W, NMLCOEF, "NY", in.NY, 1, 7);

  NMLREAD(plant_text, F, NMLCOLF);
  check_count(W, NMLCOLF, "NEFWS", in.NEFWS, 1, 8);

  NMLREAD(plant_text, F, NMLRCVR);
  check_count(W, NMLRCVR, "NXLR", in.NXLR, 1, 7);

  if (in.IFILL == 1) {
    warn(io, "WARNING, THE MEANING OF IFILL=1 AND PMPAR ", " HAS BEEN CHANGED.  CALL TASKELD ");
  }

  NMLREAD(plant_text, F, NMLPIPE);
  check_count(W, NMLPIPE, "NXLP", in.NXLP, 1, 9);

  NMLREAD(plant_text, F, NMLTRBN);
  check_count(W, NMLTRBN, "NREPSS", in.NREPSS, 1, 6);
  check_count(W, NMLTRBN, "NCEPSS", in.NCEPSS, 1, 4);

  NMLREAD(plant_text, F, NMLSTRG);

  NMLREAD(plant_text, F, DISPATCH);
  // only the two strategies exist: any other value would be announced as one and run as
  // the other
  check_count(W, DISPATCH, "IDISP", in.IDISP, 0, 1);
  check_count(W, DISPATCH, "NVAC", in.NVAC, 0, 10);
  check_days(W, DISPATCH, "IVAC", in.IVAC);

  if (in.IDISP == 1) {
    warn(io, "WARNING, NEW INPUT REQUIRED FOR IDISP=1 ", " CALL VORENTH");
  }

  NMLREAD(plant_text, F, PRNTOUT);
  if (in.NDAL < 0 || in.NDAL > 366) {
    reject(W, PRNTOUT, "NDAL",
           "NDAL = " + std::to_string(in.NDAL) + " is not a day number (0 for 366, or 1..366)");
  }

  NMLREAD(plant_text, F, PRSTIC);

  if (in.NDAF == 0) in.NDAF = 1;
  if (in.NDAL == 0) in.NDAL = 366;

  for (const NmlGroup* g : {&NMLGEN, &NMLLOC, &NMLCOEF, &NMLCOLF, &NMLRCVR, &NMLPIPE, &NMLTRBN,
                            &NMLSTRG, &DISPATCH, &PRNTOUT, &PRSTIC}) {
    NMLECHO(io.PRT, *g);
  }

  // from here on IWEEK is the weekday of the day before day 1
  in.IWEEK = in.IWEEK - 1;
  if (in.IWEEK == 0) in.IWEEK = 7;

  if (in.WSEF[1] == in.WSEF[in.NEFWS]) {
    LIST(io.PRT, " SPLINE FIT NOT USED TO ESTIMATE FIELD EFFICIENCY AS A FUNCTION OF WINDSPEED -");
    LIST(io.PRT, "  CONSTANT EFFICIENCY OF", in.WSEF[1], " ASSUMED.");
  }
  if (in.PLXLR[1] == in.PLXLR[in.NXLR]) {
    LIST(io.PRT, " SPLINE FIT NOT USED TO ESTIMATE THERMAL RECEIVER LOSSES -");
    LIST(io.PRT, "  CONSTANT LOSS OF", in.PLXLR[1], "MW(T) ASSUMED");
  }

  if (D(in.RMF) * in.RS > in.PWARMC) {
    LIST(io.CON, "DANGER DANGER - PWARMC .LT.   RECEIVER MIN FLOW, CHECK INPUT");
  }
  if (D(in.PWARMC) + 1.0_r < in.PTSMIN) {  // 1 MW(t) allowed for thermal losses
    LIST(io.CON, "DANGER DANGER - PTSMIN .GT. PWARMC+THERMAL LOSSES, CHECK INPUT");
  }
  if (D(in.TMFS) * in.TPFSL < in.PFSMIN) {
    LIST(io.CON, "DANGER DANGER - PFSMIN TOO BIG TO START TRBN, CHECK INPUT");
  }
  if (in.ELIM < in.ELR[1]) {
    LIST(io.CON, " DANGER DANGER - ELIM .LT.ELR(1),  CHECK INPUT NAMELIST: NMLCOEF");
  }

  if (in.IDISP == 0) {
    if (in.ESMAX1 < in.ESMIN1 || in.ESMAX2 < in.ESMIN2) {
      LIST(io.CON, "DANGER DANGER  ESMAX < ESMIN, CHECK NAMELIST NMLTRBN");
    }
    if (in.ESMIN1 == in.ESMAX1) {
      LIST(io.PRT, " GONOGO DISPATCH SELECTED WITH TRUE SUNFOLLOWING DISPATCH");
    } else {
      LIST(io.PRT, " GONOGO DISPATCH SELECTED WITH  SIMPLE VERSION OF VALUE MAXIMIZATION");
    }
  } else {
    LIST(io.PRT, " VALUE MAXIMIZING DISPATCH (MAXOUT) SELECTED");
  }

  io.PRT << "1\n";  // new page
}

}  // namespace albedra
