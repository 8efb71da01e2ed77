#include "api/summaries.h"

#include <iterator>
#include <limits>

#include "api/step_series.h"
#include "numeric/real.h"

namespace albedra {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

double ratio(double a, double b) { return b == 0 ? NaN : a / b; }

}  // namespace

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t e = text.find('\n', p);
    if (e == std::string::npos) e = text.size();
    std::string line = text.substr(p, e - p);
    const std::size_t b = line.find_first_not_of(" 01");
    if (b != std::string::npos && line.find_first_not_of(' ', 1) != std::string::npos) out.push_back(line);
    p = e + 1;
  }
  return out;
}

void fill_summary(Result& r, const Totals& y, const SimState& S, const AnnualValues& a) {
  Annual& an = r.annual;
  const Totals& t = S.tot;  // after the hold correction, as the plant summary uses them
  an.dni_on_field = D(y.YEOUTAGE) + y.YDNI;
  an.insolation = D(y.YIRR) * 1000.0;
  an.outage_loss = y.YEOUTAGE;
  an.energy_to_field = y.YDNI;
  an.energy_to_receiver = y.YPTR;
  an.energy_to_fluid = y.YPTWF;
  an.energy_after_piping = y.YPWF;
  an.energy_to_storage = y.YPTS;
  an.energy_from_storage = y.YPFS;
  an.energy_to_turbine = y.YPTT;
  an.gross_electricity = y.YGPFT;
  an.net_electricity = y.YPFT;
  an.parasitics = y.YPARN;
  an.field_limit_loss = y.YPWRLS;
  an.defocused = y.YSUPTR;
  an.hours_receiver = y.YRCVHR;
  an.hours_rated = y.YRTRHR;
  an.hours_derated = y.YDTRHR;
  r.turbine_net_power = a.dp.TNETP;
  an.capacity_factor = ratio(y.YPFT, D(a.dp.TNETP) * 24.0 * r.counters.days);
  an.storage_peak_fraction = ratio(y.ESPEAK, S.inp.EMAX);

  const Efficiencies& e = a.e;
  r.efficiency = Efficiency{e.field, e.receiver, e.piping, e.storage, e.epgs, e.overall,
                            e.d_field, e.d_receiver, e.d_piping, e.d_epgs};

  const SummaryBoxes& b = a.boxes;
  struct S_ {
    const char* name;
    double energy;
    const char* loss;
  };
  const double reflected = D(t.YDNI) - b.refloss;
  const S_ stages[] = {
      {"total insolation", b.total, ""},
      {"available energy", t.YDNI, "outage"},
      {"reflected energy", reflected, "reflectivity"},
      {"redirected energy", b.redirected, "cosine, shadowing, blocking, spillage, transmission"},
      {"receiver incident energy", b.incident, "defocused for storage"},
      {"energy to working fluid", t.YPTWF, "receiver"},
      {"energy to storage", t.YPWF, "piping"},
      {"energy to turbine", t.YPFS, "storage"},
      {"gross electricity", t.YGPFT, "EPGS"},
      {"net electricity", t.YPFT, "auxiliary energy"},
  };
  r.cascade.clear();
  for (std::size_t i = 0; i < std::size(stages); ++i) {
    Stage st;
    st.name = stages[i].name;
    st.energy = stages[i].energy;
    st.loss_name = stages[i].loss;
    st.efficiency = i == 0 ? 1.0 : ratio(stages[i].energy, stages[i - 1].energy);
    st.loss = i == 0 ? 0.0 : stages[i - 1].energy - stages[i].energy;
    r.cascade.push_back(st);
  }
  struct L_ {
    const char* stage;
    const char* name;
    const char* key;
    double energy;
  };
  const L_ losses[] = {
      {"available energy", "outage losses", "YEOUTAGE", t.YEOUTAGE},
      {"redirected energy", "reflectivity loss", "", b.refloss},
      {"redirected energy", "cosine, shadowing, blocking, spillage, transmission", "", b.geoloss},
      {"receiver incident energy", "defocus heliostats, storage full", "YSUPTR", t.YSUPTR},
      {"receiver absorbed energy", "receiver minimum flow", "YPLRMF", t.YPLRMF},
      {"receiver absorbed energy", "surplus energy to receiver, defocused", "YSPTR", t.YSPTR},
      {"receiver absorbed energy", "absorptance", "", b.absloss},
      {"receiver absorbed energy", "thermal loss (radiation and convection)", "", b.thermloss},
      {"receiver absorbed energy", "receiver start-up", "YRSTRT", t.YRSTRT},
      {"energy to storage", "piping losses", "", b.pipeloss},
      {"energy to turbine", "charging HX start", "YCSTRT", t.YCSTRT},
      {"energy to turbine", "loss from charging HX", "YTPLDC", t.YTPLDC},
      {"energy to turbine", "tank loss", "YTNKLOS", t.YTNKLOS},
      {"energy to turbine", "steam generator start-up", "YESTRT", t.YESTRT},
      {"energy to turbine", "loss from steam generator", "YTPLDD", t.YTPLDD},
      {"gross energy", "turbine sync loss", "YTSTRT", t.YTSTRT},
      {"gross energy", "Rankine loss (approx.)", "YRANKLOS", t.YRANKLOS},
      {"net energy output", "balance of plant", "YBOPPAR", t.YBOPPAR},
      {"net energy output", "turbine plant", "YTPPAR", t.YTPPAR},
      {"net energy output", "solar plant", "YSPPAR", t.YSPPAR},
      {"net energy output", "overnight", "YPMPAR", t.YPMPAR},
      {"net energy output", "shutdown", "YSDPAR", t.YSDPAR},
  };
  r.losses.clear();
  for (const L_& l : losses) r.losses.push_back(Loss{l.stage, l.name, l.key, l.energy});
}

void fill_design(Result& r, const SimState& S) {
  const Inputs& in = S.inp;
  DesignSummary& d = r.design;
  d.turbine_mwe = r.turbine_net_power;
  d.gross_mwe = S.run.GPDES;
  d.solar_multiple = ratio(in.RS, in.TPFSL);
  d.delivered_solar_multiple = ratio(r.peak_power_to_fluid, in.TPFSL);
  d.storage_hours = ratio(in.EMAX, in.TPFSL);
  d.mirror_area = in.FS;
  d.field_m2_per_mwt = ratio(in.FS, in.RS);
  d.specific_yield = ratio(r.annual.net_electricity * 1000.0, in.FS);
}

void fill_monthly(Result& r) {
  // column 0 the month, column 1 the days run in it, then the daily columns
  r.monthly.series = monthly_series();
  r.monthly.columns.assign(NDAILY, std::vector<double>(12, 0.0));
  const Table& d = r.daily;
  for (int m = 0; m < 12; ++m) r.monthly.columns[0][m] = m + 1;
  for (std::size_t i = 0; i < d.rows(); ++i) {
    const int m = static_cast<int>(d.columns[D_MONTH][i]) - 1;
    r.monthly.columns[1][m] += 1;
    for (int c = D_DNI; c < NDAILY; ++c) {
      if (c == D_ES_END) {
        r.monthly.columns[c][m] = d.columns[c][i];
      } else {
        r.monthly.columns[c][m] += d.columns[c][i];
      }
    }
  }
}

}  // namespace albedra
