// The printed report: day pages, per-step table, daily tabulation, annual part.
#pragma once

#include "state/state.h"
#include "io/run_files.h"
#include "driver/accounting.h"

namespace albedra {

void day_header(SimState& S, Io& io);    // day header (print level >= 1)
void field_efficiency_table(SimState& S, Io& io);    // field efficiency table (print level >= 3)
void step_table_head(SimState& S, Io& io);   // heading of the per-step table (print level >= 2)
void step_line(SimState& S, Io& io);   // step line and its event lines (print level >= 2)
void daily_tabulation(SimState& S, Io& io);     // daily tabulation, or the line of a day without detail
// The quantities of the plant summary's energy-flow diagram [MWh] and its ratios.
struct SummaryBoxes {
  float total = 0;       // total insolation: energy on the field, outage days included
  float avail = 0;       // availability [fraction]
  float fnorefl = 0;     // field efficiency without the reflectivity [fraction]
  float refloss = 0;     // reflectivity loss
  float geoloss = 0;     // cosine, shadowing, blocking, spillage, transmission loss
  float redirected = 0;  // redirected energy
  float defocus = 0;     // share not defocused for storage [fraction]
  float incident = 0;    // receiver incident energy
  float absloss = 0;     // absorptance loss
  float thermloss = 0;   // thermal loss (radiation and convection)
  float pipeloss = 0;    // piping loss
  float chain = 0;       // product of the box efficiencies [fraction]
  double net_ratio = 0;  // net over gross electricity [fraction]
  double overall = 0;    // net electricity over the total insolation [fraction]
};

// What the annual part of the report printed.
struct AnnualValues {
  DesignParasitics dp;
  Efficiencies e;
  SummaryBoxes boxes;
};

// Yearly tabulation, characteristics, efficiencies, summary; returns their values.
AnnualValues annual_report(SimState& S, Io& io);

}  // namespace albedra
