// The Result's side of a run: the step series, the daily rows, the annual values, as the
// run's hooks see them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "albedra/albedra.h"
#include "api/run_streams.h"
#include "api/step_series.h"
#include "api/steps_csv.h"
#include "driver/driver.h"

namespace albedra {

// The Result's side of a run: the step series, the daily rows, the annual values.
class Collector : public RunHooks {
 public:
  Collector(Result& r, TailBuf& prt, bool keep_steps, StepCsvStream* csv, std::size_t steps,
            std::size_t days)
      : r_(r), prt_(prt), keep_steps_(keep_steps), csv_(csv) {
    prt_.watch(&steps_begun);
    if (keep_steps_) {
      r_.steps.columns.assign(NSTEPSERIES, std::vector<double>(steps));
      for (std::size_t i = 0; i < NSTEPSERIES; ++i) cols_[i] = r_.steps.columns[i].data();
      capacity_ = steps;
    }
    r_.daily.columns.assign(NDAILY, {});
    for (auto& c : r_.daily.columns) c.reserve(days);
  }

  ~Collector() override { prt_.watch(nullptr); }
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  void mark() override {
    prt_.mark();
    if (unmute_ != nullptr) [[unlikely]] unmute();
  }
  // A report stream without its buffer until the first mark: what is written before it is
  // in no report and, cleared by that mark, in no error record either.
  void mute_until_mark(std::ostream& prt) {
    prt.rdbuf(nullptr);
    unmute_ = &prt;
  }

  bool wants_step_ends(const SimState& S) const override {
    return (keep_steps_ && n_ < capacity_) || csv_ != nullptr || hourly != nullptr || S.inp.IDISP == 1;
  }
  void step_end(const SimState& S) override {
    if ((keep_steps_ && n_ < capacity_) || csv_ != nullptr) step_row(S);
    if (hourly != nullptr) {
      // the step's net energy to the hour its middle falls in
      const double mid = D(S.run.TIM[S.drv.K]) - 0.5 * S.inp.DELT;
      const auto h = static_cast<std::size_t>(std::max(S.drv.NDA - 1, 0)) * 24 +
                     static_cast<std::size_t>(std::clamp(mid, 0.0, 23.999999));
      if (h < hourly->size()) (*hourly)[h] += D(S.inp.DELT) * S.stp.GPFT - D(S.stp.PAR) * 0.001;
    }
    if (S.inp.IDISP == 1) {
      const double net = D(S.inp.DELT) * S.stp.GPFT - D(S.stp.PAR) * 0.001;
      const int p = static_cast<int>(tariff_period(S));
      period_net_[p == 1 ? 0 : p == 2 ? 1 : 2] += net;
    }
  }

  // The step's row of the series (out of line: a run that keeps none pays nothing for it).
  [[gnu::noinline]] void step_row(const SimState& S) {
    // Every getter is a constant: the calls are made in line, once a step for both outputs,
    // into a local row first (its stores cannot touch the state, so what two series share is
    // computed once).
    {
      double row[NSTEPSERIES];
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((row[I] = STEP_SERIES[I].get(S)), ...);
      }(std::make_index_sequence<NSTEPSERIES>{});
      if (keep_steps_ && n_ < capacity_) {
        for (std::size_t i = 0; i < NSTEPSERIES; ++i) cols_[i][n_] = row[i];
        ++n_;
      }
      if (csv_ != nullptr) {
        float* to = csv_->next_row();
        for (std::size_t i = 0; i < NSTEPSERIES; ++i) to[i] = static_cast<float>(row[i]);
      }
    }
  }

  void day_end(const SimState& S) override {
    const Totals& t = S.tot;
    auto& c = r_.daily.columns;
    c[D_DAY].push_back(S.drv.NDA);
    c[D_MONTH].push_back(month_of(S.drv.NDA, S.run.NDAYS));
    c[D_DNI].push_back(t.DDNI);
    c[D_OUTAGE].push_back(t.EOUTAGE);
    c[D_PTR].push_back(t.DPTR);
    c[D_PTWF].push_back(t.DPTWF);
    c[D_PWF].push_back(t.DPWF);
    c[D_PTS].push_back(t.DPTS);
    c[D_PFS].push_back(t.DPFS);
    c[D_PTT].push_back(t.DPTT);
    c[D_GROSS].push_back(t.DGPFT);
    c[D_PARASITIC].push_back(t.DPARN);
    c[D_NET].push_back(t.DPFT);
    c[D_NET_ON].push_back(period_net_[0]);
    c[D_NET_MID].push_back(period_net_[1]);
    c[D_NET_OFF].push_back(period_net_[2]);
    c[D_FIELD_LIMIT].push_back(t.DPWRLS);
    c[D_DEFOCUS].push_back(t.DSUPTR);
    c[D_HRS_RCV].push_back(t.DRCVHR);
    c[D_HRS_RATED].push_back(t.DRTRHR);
    c[D_HRS_DERATED].push_back(t.DDTRHR);
    c[D_RCV_STARTS].push_back(S.rcv.NRSTRT);
    c[D_TRB_STARTS].push_back(S.trb.NTSTRT - turbine_starts_);
    c[D_ES_END].push_back(S.stg.ES);
    turbine_starts_ = S.trb.NTSTRT;
    period_net_[0] = period_net_[1] = period_net_[2] = 0;
    totals_ = t;
  }

  void annual(const SimState& S, const AnnualValues& a) override {
    annual_ = a;
    have_annual_ = true;
    (void)S;
  }

  // The step columns cut to the steps run (no reallocation).
  void finish() {
    if (csv_ != nullptr) csv_->finish();
    if (keep_steps_) {
      for (auto& c : r_.steps.columns) c.resize(n_);
    }
  }
  std::vector<double>* hourly = nullptr;    // net energy by hour of the run [MWh(e)], or none
  const Totals& totals() const { return totals_; }  // as the yearly tabulation prints them
  bool have_annual() const { return have_annual_; }
  const AnnualValues& annual_values() const { return annual_; }

 private:
  Result& r_;
  TailBuf& prt_;
  bool keep_steps_;
  StepCsvStream* csv_;
  std::ostream* unmute_ = nullptr;
  [[gnu::noinline]] void unmute() {
    unmute_->rdbuf(&prt_);
    unmute_ = nullptr;
  }
  double* cols_[NSTEPSERIES] = {};
  std::size_t n_ = 0, capacity_ = 0;
  double period_net_[3] = {0, 0, 0};
  int32_t turbine_starts_ = 0;
  Totals totals_{};
  AnnualValues annual_{};
  bool have_annual_ = false;
};

}  // namespace albedra
