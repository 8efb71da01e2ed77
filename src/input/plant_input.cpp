// The plant input file: the eleven groups, their range checks, the echo, the conversions
// and the consistency checks.
#include "input/plant_input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "input/namelist.h"
#include "input/plant_vars.h"
#include "albedra/errors.h"
#include "io/format.h"

namespace albedra {

namespace {

std::string real_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", v);
  return buf;
}

// Warning lines go to the report first, then to the console.
void warn(Io& io, const char* line1, const char* line2) {
  collect_warning(io, std::string(line1) + " " + line2);
  LIST(io.PRT, line1);
  LIST(io.PRT, line2);
  LIST(io.CON, line1);
  LIST(io.CON, line2);
}

// A console warning about the plant inputs.
void danger(Io& io, const char* line) {
  collect_warning(io, line);
  LIST(io.CON, line);
}

}  // namespace

void read_plant(SimState& S, std::string_view plant_text, std::string_view file_name) {
  PlantValues v;
  v.inp = S.inp;
  v.ES = S.stg.ES;
  read_plant_values(plant_text, file_name, v);
  S.inp = v.inp;
  S.stg.ES = v.ES;
}

void INPUT1(SimState& S, Io& io, std::string_view plant_text, std::string_view file_name) {
  read_plant(S, plant_text, file_name);
  INPUT1(S, io);
}

void INPUT1(SimState& S, Io& io) {
  Inputs& in = S.inp;
  if (in.IFILL == 1) {
    warn(io, "WARNING, THE MEANING OF IFILL=1 AND PMPAR ", " HAS BEEN CHANGED.  CALL TASKELD ");
  }
  if (in.IDISP == 1) {
    warn(io, "WARNING, NEW INPUT REQUIRED FOR IDISP=1 ", " CALL VORENTH");
  }

  if (in.NDAF == 0) in.NDAF = 1;
  if (in.NDAL == 0) in.NDAL = 366;

  if (io.PRT.rdbuf() != nullptr) {  // a report without a buffer keeps nothing: no echo to make
    const PlantGroups pg(in, S.stg.ES);
    for (const NmlGroup& g : pg.groups) NMLECHO(io.PRT, g);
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
    danger(io, "DANGER DANGER - PWARMC .LT.   RECEIVER MIN FLOW, CHECK INPUT");
  }
  if (D(in.PWARMC) + 1.0_r < in.PTSMIN) {  // 1 MW(t) allowed for thermal losses
    danger(io, "DANGER DANGER - PTSMIN .GT. PWARMC+THERMAL LOSSES, CHECK INPUT");
  }
  if (D(in.TMFS) * in.TPFSL < in.PFSMIN) {
    danger(io, "DANGER DANGER - PFSMIN TOO BIG TO START TRBN, CHECK INPUT");
  }
  if (in.ELIM < in.ELR[1]) {
    danger(io, " DANGER DANGER - ELIM .LT.ELR(1),  CHECK INPUT NAMELIST: NMLCOEF");
  }

  // A standard meridian far from the site: most often an east-positive longitude.
  {
    double apart = std::fmod(std::fabs(15.0_r * in.ZONE - in.ALONG), 360.0);
    apart = std::min(apart, 360.0 - apart);
    if (apart > 45.0) {
      const std::string line1 = " DANGER DANGER - ZONE = " + real_text(in.ZONE) +
                                " PUTS THE STANDARD MERIDIAN AT " + real_text(15.0_r * in.ZONE) +
                                " DEG WEST, " + real_text(apart) + " DEG FROM ALONG = " +
                                real_text(in.ALONG);
      warn(io, line1.c_str(),
           " ALONG COUNTS WEST POSITIVE; ZONE IS THE HOURS TO ADD TO LOCAL STANDARD TIME "
           "FOR UNIVERSAL TIME, CHECK NAMELIST NMLLOC");
    }
  }

  if (in.IDISP == 0) {
    if (in.ESMAX1 < in.ESMIN1 || in.ESMAX2 < in.ESMIN2) {
      danger(io, "DANGER DANGER  ESMAX < ESMIN, CHECK NAMELIST NMLTRBN");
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
