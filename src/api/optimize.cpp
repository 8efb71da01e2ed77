// The search for the best design: a global pass, local refinements on threads of their own
// (one NLopt optimizer object each), and every batch of points they ask for run at once.
//
// Determinism: the refinements run side by side, but a batch is run only once every
// refinement still going has asked for its next points (or finished), and the batch holds
// their points in the order of the refinements.  The values a refinement sees, and so the
// points it asks for next, depend on the inputs only; so does the trace.
#include "albedra/optimize.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include <nlopt.hpp>

#include "api/internal.h"

namespace albedra {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

double economic(const Result& r, double Economics::*value) {
  return r.economics ? (*r.economics).*value : NaN;
}
double economic(const Result& r, std::optional<double> Economics::*value) {
  return r.economics && ((*r.economics).*value) ? *((*r.economics).*value) : NaN;
}

const ObjectiveInfo OBJECTIVES[] = {
    {"net_electricity", "MWh(e)", true, false, "net electricity of the year",
     [](const Result& r) { return r.annual.net_electricity; }},
    {"lcoe", "$/MWh", false, false, "levelized cost of energy (fixed-charge-rate method)",
     [](const Result& r) { return economic(r, &Economics::lcoe); }},
    {"net_value", "$/yr", true, true, "revenue less the annual cost (FCR times CAPEX, fixed and variable O&M)",
     [](const Result& r) { return economic(r, &Economics::net_value); }},
    {"revenue", "$/yr", true, true, "revenue of the year at the prices given",
     [](const Result& r) { return economic(r, &Economics::revenue); }},
    {"capacity_factor", "fraction", true, false, "net electricity over the turbine's net power times the hours run",
     [](const Result& r) { return r.annual.capacity_factor; }},
    {"specific_yield", "kWh(e)/m2", true, false, "net electricity per m2 of mirror",
     [](const Result& r) { return r.design.specific_yield; }},
};

std::string round12(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.12g", v);
  return buf;
}

// A value rounded to twelve significant digits: what a step lattice's values and the
// refinements' proposals are run and recorded as (1 + 3 x 0.05 is 1.15, not 1.1500000000000001).
double tidy(double v) { return std::strtod(round12(v).c_str(), nullptr); }

int default_grid_points(std::size_t axes) {
  if (axes <= 2) return 11;
  if (axes == 3) return 6;
  if (axes == 4) return 4;
  return 3;
}

nlopt::algorithm local_algorithm(const std::string& name) {
  if (name == "bobyqa") return nlopt::LN_BOBYQA;
  if (name == "cobyla") return nlopt::LN_COBYLA;
  if (name == "neldermead") return nlopt::LN_NELDERMEAD;
  return nlopt::LN_SBPLX;
}

// The box and its lattices.
struct Space {
  const OptimizeSpec& request;
  std::size_t dims() const { return request.axes.size(); }
  double span(std::size_t a) const { return request.axes[a].to - request.axes[a].from; }
  bool stepped(std::size_t a) const { return request.axes[a].step > 0; }
  long last(std::size_t a) const {  // largest k of a stepped axis
    return static_cast<long>(std::floor(span(a) / request.axes[a].step * (1 + 1e-12) + 1e-9));
  }
  double lattice(std::size_t a, long k) const { return tidy(request.axes[a].from + static_cast<double>(k) * request.axes[a].step); }
  long index(std::size_t a, double x) const {
    return std::clamp(std::lround((x - request.axes[a].from) / request.axes[a].step), 0L, last(a));
  }
  double snap(std::size_t a, double x) const {
    x = std::clamp(x, request.axes[a].from, request.axes[a].to);
    return stepped(a) ? lattice(a, index(a, x)) : tidy(x);
  }
  std::vector<double> snap(std::vector<double> x) const {
    for (std::size_t a = 0; a < x.size(); ++a) x[a] = snap(a, x[a]);
    return x;
  }
  double from_unit(std::size_t a, double u) const { return request.axes[a].from + u * span(a); }
  double to_unit(std::size_t a, double x) const { return (x - request.axes[a].from) / span(a); }
  // n values spread over the axis (a stepped axis: its lattice values nearest them, once each)
  std::vector<double> spread(std::size_t a, int n) const {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) {
      const double x = snap(a, from_unit(a, n == 1 ? 0.5 : static_cast<double>(i) / (n - 1)));
      if (v.empty() || v.back() != x) v.push_back(x);
    }
    return v;
  }
};

// An evaluation that counts: its run completed with a finite objective.
bool valued(const Evaluation& e) { return e.status == Status::Completed && std::isfinite(e.value); }

// The cartesian product of per-axis values, the first axis slowest.
std::vector<std::vector<double>> product(const std::vector<std::vector<double>>& values) {
  std::vector<std::vector<double>> out;
  std::vector<std::size_t> k(values.size(), 0);
  for (;;) {
    std::vector<double> x(values.size());
    for (std::size_t a = 0; a < values.size(); ++a) x[a] = values[a][k[a]];
    out.push_back(std::move(x));
    std::size_t a = values.size();
    for (;;) {
      if (a == 0) return out;
      --a;
      if (++k[a] < values[a].size()) break;
      k[a] = 0;
    }
  }
}

class Search {
 public:
  Search(const OptimizeSpec& request, const OptimizeEvaluate& evaluate, const OptimizeControl& control)
      : spec_(request), space_{request}, evaluate_(evaluate), control_(control),
        info_(*find_objective(request.objective)) {}

  OptimizeOutcome run() {
    const auto t0 = std::chrono::steady_clock::now();
    n_ = spec_.grid_points > 0 ? spec_.grid_points : default_grid_points(space_.dims());
    std::vector<std::vector<double>> starts;
    if (spec_.global == "grid") {
      starts = grid_pass();
    } else {
      starts = direct_pass();
    }
    refine(starts);
    landscape();
    out_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return std::move(out_);
  }

 private:
  // The value a minimizer sees: the objective, negated when maximized; a run that did not
  // complete is worse than every value seen so far.
  double minimized(std::size_t t) const {
    const Evaluation& e = out_.trace[t];
    if (valued(e)) return info_.maximize ? -e.value : e.value;
    return penalty();
  }
  double penalty() const {
    if (!have_finite_) return 1e30;
    return worst_ + (worst_ - best_min_) + 1.0;
  }

  // Runs the points not run before (once each), records them, and returns the trace index of
  // every point (npos for a point not run because the search was stopped).
  std::vector<std::size_t> batch(const std::vector<std::vector<double>>& points, const std::vector<std::string>& phase,
                                 const std::vector<int>& start) {
    std::vector<std::size_t> at(points.size(), npos);
    std::vector<std::vector<double>> fresh;
    std::vector<std::size_t> fresh_of(points.size(), npos);
    std::map<std::vector<double>, std::size_t> in_batch;
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (auto c = cache_.find(points[i]); c != cache_.end()) {
        at[i] = c->second;
      } else if (auto b = in_batch.find(points[i]); b != in_batch.end()) {
        fresh_of[i] = b->second;
      } else {
        in_batch.emplace(points[i], fresh.size());
        fresh_of[i] = fresh.size();
        fresh.push_back(points[i]);
      }
    }
    if (fresh.empty()) return at;
    if (out_.stopped || (control_.stop != nullptr && control_.stop->load())) {
      out_.stopped = true;
      return at;
    }
    std::vector<Evaluation> ran(fresh.size());
    evaluate_(fresh, ran);
    const std::size_t first = out_.trace.size();
    std::vector<bool> recorded(fresh.size(), false);
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (fresh_of[i] == npos) continue;
      const std::size_t f = fresh_of[i];
      if (!ran[f].ran) {  // a stop came first
        out_.stopped = true;
        continue;
      }
      if (!recorded[f]) {
        recorded[f] = true;
        Evaluation e = std::move(ran[f]);
        e.x = fresh[f];
        e.phase = phase[i];
        e.start = start[i];
        if (e.status == Status::Completed && !std::isfinite(e.value)) {
          // a run that completed without a value (no electricity, so no LCOE): worse than any
          e.value = NaN;
          if (e.message.empty()) e.message = "completed without a value of " + spec_.objective;
        }
        cache_.emplace(e.x, out_.trace.size());
        out_.trace.push_back(std::move(e));
      }
      at[i] = cache_.at(fresh[f]);
    }
    for (std::size_t t = first; t < out_.trace.size(); ++t) {
      const Evaluation& e = out_.trace[t];
      if (!valued(e)) continue;
      const double m = info_.maximize ? -e.value : e.value;
      if (!have_finite_ || m < best_min_) {
        best_min_ = m;
        out_.best = t;
        out_.found = true;
      }
      worst_ = have_finite_ ? std::max(worst_, m) : m;
      have_finite_ = true;
    }
    if (control_.progress) control_.progress(out_);
    return at;
  }

  std::vector<std::size_t> batch(const std::vector<std::vector<double>>& points, const std::string& phase,
                                 int start = -1) {
    return batch(points, std::vector<std::string>(points.size(), phase), std::vector<int>(points.size(), start));
  }

  // ---- the global pass

  std::vector<std::vector<double>> grid_pass() {
    std::vector<std::vector<double>> values;
    for (std::size_t a = 0; a < space_.dims(); ++a) values.push_back(space_.spread(a, n_));
    const std::vector<std::vector<double>> points = product(values);
    const std::vector<std::size_t> at = batch(points, "grid");
    if (space_.dims() <= 2) grid_landscape(values, at);
    // The grid's local optima (no neighbour, diagonals included, better), best first.
    std::vector<std::size_t> dims(values.size());
    for (std::size_t a = 0; a < values.size(); ++a) dims[a] = values[a].size();
    auto value_of = [&](std::size_t p) { return at[p] == npos ? 1e300 : minimized(at[p]); };
    std::vector<std::size_t> optima;
    for (std::size_t p = 0; p < points.size(); ++p) {
      if (at[p] == npos || !valued(out_.trace[at[p]])) continue;
      std::vector<long> k(dims.size());
      for (std::size_t a = dims.size(), r = p; a-- > 0;) {
        k[a] = static_cast<long>(r % dims[a]);
        r /= dims[a];
      }
      bool best = true;
      std::vector<long> d(dims.size(), -1);
      for (;;) {
        bool self = true, inside = true;
        std::size_t q = 0;
        for (std::size_t a = 0; a < dims.size(); ++a) {
          const long j = k[a] + d[a];
          self = self && d[a] == 0;
          inside = inside && j >= 0 && j < static_cast<long>(dims[a]);
          q = q * dims[a] + static_cast<std::size_t>(std::max(j, 0L));
        }
        if (!self && inside && value_of(q) < value_of(p)) best = false;
        std::size_t a = 0;
        while (a < d.size() && ++d[a] > 1) d[a++] = -1;
        if (a == d.size() || !best) break;
      }
      if (best) optima.push_back(p);
    }
    // best first, ties in the grid's order (a sort that needs no scratch memory)
    std::sort(optima.begin(), optima.end(), [&](std::size_t a, std::size_t b) {
      return value_of(a) < value_of(b) || (value_of(a) == value_of(b) && a < b);
    });
    std::vector<std::vector<double>> starts;
    for (std::size_t p : optima) {
      if (static_cast<int>(starts.size()) >= spec_.starts) break;
      starts.push_back(points[p]);
    }
    return starts;
  }

  std::vector<std::vector<double>> direct_pass() {
    const std::size_t d = space_.dims();
    const int budget = spec_.direct_evaluations > 0 ? spec_.direct_evaluations : 60 * static_cast<int>(d);
    std::vector<std::size_t> seen;
    Clients clients(*this, 1);
    clients.run([&](Client& c) {
      nlopt::opt o(nlopt::GN_DIRECT_L, static_cast<unsigned>(d));
      o.set_lower_bounds(std::vector<double>(d, 0.0));
      o.set_upper_bounds(std::vector<double>(d, 1.0));
      o.set_maxeval(budget);
      Objective f{&c, [&](const std::vector<double>& u) {
                    std::vector<double> x(d);
                    for (std::size_t a = 0; a < d; ++a) x[a] = space_.snap(a, space_.from_unit(a, u[a]));
                    return x;
                  }, &clients};
      o.set_min_objective(&Objective::call, &f);
      std::vector<double> u(d, 0.5);
      double fu = 0;
      try {
        o.optimize(u, fu);
      } catch (const std::exception&) {
        // a stop or a round-off end: the trace holds what was found
      }
    }, "direct");
    // Starts: the best points, each farther than a tenth of the box from those before it.
    std::vector<std::size_t> order;
    for (std::size_t t = 0; t < out_.trace.size(); ++t) {
      if (valued(out_.trace[t])) order.push_back(t);
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return minimized(a) < minimized(b) || (minimized(a) == minimized(b) && a < b);
    });
    std::vector<std::vector<double>> starts;
    for (std::size_t t : order) {
      if (static_cast<int>(starts.size()) >= spec_.starts) break;
      bool far = true;
      for (const auto& s : starts) {
        double dist = 0;
        for (std::size_t a = 0; a < d; ++a) {
          dist = std::max(dist, std::fabs(space_.to_unit(a, s[a]) - space_.to_unit(a, out_.trace[t].x[a])));
        }
        far = far && dist > 0.1;
      }
      if (far) starts.push_back(out_.trace[t].x);
    }
    return starts;
  }

  // ---- refinements side by side

  struct Client {
    std::vector<std::vector<double>> want;
    std::vector<double> got;  // minimized values
    bool waiting = false, done = false, stopped = false;
    int index = 0;
    std::string phase;
    // the best point it has seen
    std::vector<double> best_x;
    double best = 0;
    bool have = false;
    void note(const std::vector<double>& x, double v) {
      if (!have || v < best) {
        best_x = x;
        best = v;
        have = true;
      }
    }
  };

  class Clients {
   public:
    Clients(Search& s, std::size_t n) : s_(s), c_(n) {
      for (std::size_t i = 0; i < n; ++i) c_[i].index = static_cast<int>(i);
    }
    // Runs body(client) for every client on a thread of its own; the batches they ask for
    // are run here.
    void run(const std::function<void(Client&)>& body, const std::string& phase) {
      std::vector<std::thread> threads;
      for (Client& c : c_) {
        c.phase = phase;
        threads.emplace_back([&, this] {
          body(c);
          std::lock_guard<std::mutex> lock(m_);
          c.done = true;
          cv_.notify_all();
        });
      }
      std::exception_ptr failure;
      std::unique_lock<std::mutex> lock(m_);
      for (;;) {
        cv_.wait(lock, [&] {
          return std::all_of(c_.begin(), c_.end(), [](const Client& c) { return c.done || c.waiting; });
        });
        if (std::all_of(c_.begin(), c_.end(), [](const Client& c) { return c.done; })) break;
        std::vector<std::vector<double>> points;
        std::vector<std::string> phases;
        std::vector<int> starts;
        for (const Client& c : c_) {
          if (!c.waiting) continue;
          for (const auto& x : c.want) {
            points.push_back(x);
            phases.push_back(c.phase);
            starts.push_back(c.phase == "direct" ? -1 : c.index);
          }
        }
        lock.unlock();
        std::vector<std::size_t> at(points.size(), npos);
        try {
          if (!failure) at = s_.batch(points, phases, starts);
        } catch (...) {
          // the evaluator failed: every refinement is ended, then the failure goes on up
          failure = std::current_exception();
        }
        lock.lock();
        std::size_t p = 0;
        for (Client& c : c_) {
          if (!c.waiting) continue;
          c.got.clear();
          for (std::size_t k = 0; k < c.want.size(); ++k, ++p) {
            if (at[p] == npos) {
              c.stopped = true;
              c.got.push_back(s_.penalty());
            } else {
              c.got.push_back(s_.minimized(at[p]));
              if (valued(s_.out_.trace[at[p]])) c.note(c.want[k], c.got.back());
            }
          }
          c.waiting = false;
        }
        cv_.notify_all();
      }
      lock.unlock();
      for (std::thread& t : threads) t.join();
      if (failure) std::rethrow_exception(failure);
    }
    // From a client's thread: the minimized values of points (waits for the batch).
    const std::vector<double>& ask(Client& c, std::vector<std::vector<double>> points) {
      std::unique_lock<std::mutex> lock(m_);
      c.want = std::move(points);
      c.waiting = true;
      cv_.notify_all();
      cv_.wait(lock, [&] { return !c.waiting; });
      return c.got;
    }
    std::vector<Client>& clients() { return c_; }

   private:
    Search& s_;
    std::vector<Client> c_;
    std::mutex m_;
    std::condition_variable cv_;
    friend class Search;
  };

  // NLopt's objective: a plain function of the unit vector, through the client.
  struct Objective {
    Client* c;
    std::function<std::vector<double>(const std::vector<double>&)> point;
    Clients* pool;
    static double call(const std::vector<double>& u, std::vector<double>&, void* data) {
      auto* f = static_cast<Objective*>(data);
      const double v = f->pool->ask(*f->c, {f->point(u)})[0];
      if (f->c->stopped) throw nlopt::forced_stop();  // NLopt's way to end a search from its objective
      return v;
    }
  };

  void refine(const std::vector<std::vector<double>>& starts) {
    if (starts.empty()) return;
    const std::size_t d = space_.dims();
    std::vector<std::size_t> free_axes, lattice_axes;
    for (std::size_t a = 0; a < d; ++a) (space_.stepped(a) ? lattice_axes : free_axes).push_back(a);
    const bool local = spec_.local != "none";
    Clients clients(*this, starts.size());
    clients.run([&](Client& c) {
      std::vector<double> x = starts[static_cast<std::size_t>(c.index)];
      c.phase = "local";
      c.note(x, ask_one(clients, c, x));
      for (int round = 0; round < 3 && !c.stopped; ++round) {
        const std::vector<double> before = c.best_x;
        if (local && !free_axes.empty()) {
          c.phase = "local";
          nlopt_refine(clients, c, free_axes);
        }
        if (!lattice_axes.empty() && !c.stopped) {
          c.phase = lattice_axes.size() == d ? "local" : "polish";
          compass(clients, c, lattice_axes);
        }
        if (free_axes.empty() || lattice_axes.empty() || c.best_x == before) break;
      }
    }, "local");
  }

  double ask_one(Clients& pool, Client& c, const std::vector<double>& x) { return pool.ask(c, {x})[0]; }

  void nlopt_refine(Clients& pool, Client& c, const std::vector<std::size_t>& axes) {
    const std::size_t k = axes.size();
    const std::vector<double> base = c.best_x;
    nlopt::opt o(local_algorithm(spec_.local), static_cast<unsigned>(k));
    o.set_lower_bounds(std::vector<double>(k, 0.0));
    o.set_upper_bounds(std::vector<double>(k, 1.0));
    o.set_xtol_abs(spec_.xtol);
    o.set_ftol_rel(1e-7);
    o.set_maxeval(spec_.local_evaluations > 0 ? spec_.local_evaluations : 30 * static_cast<int>(k));
    std::vector<double> u(k), step(k);
    const double cell = 1.0 / std::max(n_ - 1, 1);
    for (std::size_t i = 0; i < k; ++i) {
      u[i] = std::clamp(space_.to_unit(axes[i], base[axes[i]]), 0.0, 1.0);
      step[i] = 0.5 * cell;
    }
    o.set_initial_step(step);
    Objective f{&c, [&](const std::vector<double>& v) {
                  std::vector<double> x = base;
                  for (std::size_t i = 0; i < k; ++i) x[axes[i]] = space_.snap(axes[i], space_.from_unit(axes[i], v[i]));
                  return x;
                }, &pool};
    o.set_min_objective(&Objective::call, &f);
    double fu = 0;
    try {
      o.optimize(u, fu);
    } catch (const std::exception&) {
      // a stop, or an end on round-off: the client has noted the best point it saw
    }
  }

  // A compass search on the lattice of the stepped axes: the 2k neighbours at the stride
  // (first about half a grid cell) in one batch; move to the best when it is better, else
  // halve the stride; done when no neighbour one step away is better.
  void compass(Clients& pool, Client& c, const std::vector<std::size_t>& axes) {
    std::vector<long> stride(axes.size());
    for (std::size_t i = 0; i < axes.size(); ++i) {
      const double cell = space_.span(axes[i]) / std::max(n_ - 1, 1) / 2;
      stride[i] = std::max(1L, std::lround(cell / spec_.axes[axes[i]].step));
    }
    for (int iter = 0; iter < 200 && !c.stopped; ++iter) {
      std::vector<std::vector<double>> nb;
      for (std::size_t i = 0; i < axes.size(); ++i) {
        const std::size_t a = axes[i];
        const long k0 = space_.index(a, c.best_x[a]);
        for (long s : {-stride[i], stride[i]}) {
          const long k = std::clamp(k0 + s, 0L, space_.last(a));
          if (k == k0) continue;
          std::vector<double> x = c.best_x;
          x[a] = space_.lattice(a, k);
          nb.push_back(std::move(x));
        }
      }
      if (nb.empty()) return;
      const double before = c.best;
      pool.ask(c, nb);
      if (c.best < before) continue;
      if (std::all_of(stride.begin(), stride.end(), [](long s) { return s == 1; })) return;
      for (long& s : stride) s = std::max(1L, s / 2);
    }
  }

  // ---- the landscape

  void grid_landscape(const std::vector<std::vector<double>>& values, const std::vector<std::size_t>& at) {
    out_.xs = values[0];
    if (values.size() > 1) out_.ys = values[1];
    for (std::size_t t : at) {
      out_.values.push_back(t != npos && valued(out_.trace[t]) ? out_.trace[t].value : NaN);
    }
    landscape_done_ = true;
  }

  void landscape() {
    if (landscape_done_ || !out_.found || out_.stopped) return;
    const int n = spec_.grid_points > 0 ? spec_.grid_points : default_grid_points(2);
    std::vector<std::vector<double>> values;
    for (std::size_t a = 0; a < space_.dims(); ++a) {
      values.push_back(a < 2 ? space_.spread(a, n) : std::vector<double>{out_.trace[out_.best].x[a]});
    }
    const std::vector<std::size_t> at = batch(product(values), "landscape");
    grid_landscape(values, at);
  }

  const OptimizeSpec& spec_;
  Space space_;
  const OptimizeEvaluate& evaluate_;
  const OptimizeControl& control_;
  const ObjectiveInfo& info_;
  OptimizeOutcome out_;
  std::map<std::vector<double>, std::size_t> cache_;
  int n_ = 11;
  bool have_finite_ = false, landscape_done_ = false;
  double best_min_ = 0, worst_ = 0;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
};

std::string axis_name(const OptimizeAxis& a) { return "--vary " + a.name; }

}  // namespace

std::span<const ObjectiveInfo> optimize_objectives() { return OBJECTIVES; }

const ObjectiveInfo* find_objective(std::string_view name) {
  for (const ObjectiveInfo& o : OBJECTIVES) {
    if (name == o.name) return &o;
  }
  return nullptr;
}

std::string optimize_number(double v) {
  if (!std::isfinite(v)) return {};
  // a run's results are single-precision sums: their shortest float text
  if (std::fabs(v) < 3e38 && static_cast<double>(static_cast<float>(v)) == v) return shortest(static_cast<float>(v));
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, static_cast<std::size_t>(r.ptr - buf));
}

void check_optimize_spec(const OptimizeSpec& request) {
  if (find_objective(request.objective) == nullptr) {
    std::string names;
    for (const ObjectiveInfo& o : OBJECTIVES) names += (names.empty() ? "" : ", ") + std::string(o.name);
    throw InputError("--objective " + request.objective + ": not an objective (" + names + ")");
  }
  if (request.axes.empty()) throw InputError("--vary: no axis to search (--vary NAME=FROM:TO)");
  if (request.global != "grid" && request.global != "direct") {
    throw InputError("--global " + request.global + ": not one of grid, direct");
  }
  if (request.local != "bobyqa" && request.local != "cobyla" && request.local != "neldermead" && request.local != "sbplx" &&
      request.local != "none") {
    throw InputError("--local " + request.local + ": not one of bobyqa, cobyla, neldermead, sbplx, none");
  }
  if (request.grid_points < 0 || request.grid_points == 1 || request.grid_points > 101) {
    throw InputError("--grid-points " + std::to_string(request.grid_points) + ": from 2 to 101 points per axis");
  }
  if (request.starts < 0 || request.starts > 64) throw InputError("--starts " + std::to_string(request.starts) + ": from 0 to 64");
  if (request.direct_evaluations < 0 || request.local_evaluations < 0) throw InputError("an evaluation budget below 0");
  if (!(request.xtol > 0 && request.xtol < 1)) throw InputError("--xtol: a share of the axis's span, above 0 and below 1");
  const int n = request.grid_points > 0 ? request.grid_points : default_grid_points(request.axes.size());
  if (std::pow(static_cast<double>(n), static_cast<double>(request.axes.size())) > 1e6) {
    throw InputError("--grid-points " + std::to_string(n) + ": " + std::to_string(n) + " points on each of " +
                     std::to_string(request.axes.size()) + " axes are more than a million (fewer points, or fewer axes)");
  }
  for (std::size_t i = 0; i < request.axes.size(); ++i) {
    const OptimizeAxis& a = request.axes[i];
    if (a.name.empty()) throw InputError("--vary: an axis without a name");
    if (!std::isfinite(a.from) || !std::isfinite(a.to) || !std::isfinite(a.step)) {
      throw InputError(axis_name(a) + ": the bounds and the step must be finite numbers");
    }
    if (!(a.from < a.to)) {
      throw InputError(axis_name(a) + "=" + optimize_number(a.from) + ":" + optimize_number(a.to) +
                       ": the lower bound must be below the upper bound");
    }
    if (a.step < 0 || a.step > a.to - a.from) {
      throw InputError("--step " + a.name + "=" + optimize_number(a.step) + ": a step above 0 and at most the span " +
                       optimize_number(a.to - a.from));
    }
    for (std::size_t j = 0; j < i; ++j) {
      std::string x = a.name, y = request.axes[j].name;
      for (char& c : x) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      for (char& c : y) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (x == y) throw InputError(axis_name(a) + ": named twice");
    }
  }
}

OptimizeOutcome optimize_with(const OptimizeSpec& request, const OptimizeEvaluate& evaluate,
                              const OptimizeControl& control) {
  check_optimize_spec(request);
  Search s(request, evaluate, control);
  return s.run();
}

SweepPlan optimize_plan(const OptimizeSpec& request, const std::vector<std::vector<double>>& points) {
  SweepPlan plan;
  for (const OptimizeAxis& a : request.axes) plan.variables.push_back(a.name);
  for (const auto& x : points) {
    Variant v;
    for (std::size_t a = 0; a < request.axes.size(); ++a) v.overrides.emplace_back(request.axes[a].name, optimize_number(x.at(a)));
    plan.variants.push_back(std::move(v));
  }
  return plan;
}

Plant optimize_plant(const Plant& base, const OptimizeSpec& request, std::span<const double> x) {
  if (x.size() != request.axes.size()) {
    throw InputError("a design of " + std::to_string(x.size()) + " values for " + std::to_string(request.axes.size()) +
                     " axes");
  }
  // as the sweep makes a variant's plant: the design quantities first, the variables on top
  return variant_plant(base, request.design, optimize_plan(request, {std::vector<double>(x.begin(), x.end())}).variants[0]);
}

void check_optimize(const Plant& base, const OptimizeSpec& request, const Costs* costs) {
  check_optimize_spec(request);
  const ObjectiveInfo& objective = *find_objective(request.objective);
  if (objective.needs_prices) {
    if (costs == nullptr || !costs->prices.priced()) {
      throw InputError("--objective " + request.objective + " needs prices: an hourly price series (--prices FILE) "
                       "or a base price for the tariff periods (prices.base_price in --costs FILE)");
    }
    check_prices_fit(base, costs->prices, base.given("NDAL") && base.get("NDAL") > 0 ? static_cast<int32_t>(base.get("NDAL")) : 365);
  }
  for (const OptimizeAxis& a : request.axes) {
    if (const DesignQuantityInfo* q = find_design_quantity(a.name)) {
      if (a.from < q->min || a.to > q->max) {
        throw InputError(axis_name(a) + "=" + optimize_number(a.from) + ":" + optimize_number(a.to) + ": " +
                         std::string(q->name) + " is accepted from " + optimize_number(q->min) + " to " +
                         optimize_number(q->max));
      }
      if ((request.design.*(q->member)).has_value()) {
        throw InputError(axis_name(a) + ": " + std::string(q->name) + " is also a fixed design quantity: "
                         "search it or fix it, not both");
      }
      for (double v : {a.from, a.to}) {
        OptimizeSpec one;
        one.axes = {a};
        one.design = request.design;
        try {
          optimize_plant(base, one, std::vector<double>{v});
        } catch (const InputError& e) {
          throw InputError(axis_name(a) + "=" + optimize_number(v) + ": " + e.what());
        }
      }
      continue;
    }
    if (find_variable(a.name) == nullptr) {
      throw InputError(axis_name(a) + ": '" + a.name + "' is no design quantity or plant variable" +
                       nearest_hint(a.name) + " (albedra explain lists the variables)");
    }
    const VariableInfo& info = *find_variable(a.name);
    const bool integer = info.integer;
    for (double v : {a.from, a.to}) {
      Plant p = base;
      try {
        p.set(a.name, integer ? std::round(v) : v);
      } catch (const InputError& e) {
        throw InputError(axis_name(a) + "=" + optimize_number(a.from) + ":" + optimize_number(a.to) + ": " + e.what() +
                         " (accepted: " + info.range_text + ")");
      }
    }
    if (integer && (a.step == 0 || a.step != std::floor(a.step) || a.from != std::floor(a.from))) {
      throw InputError(axis_name(a) + ": " + std::string(info.name) +
                       " is an integer: whole-number bounds and a whole-number --step (at least 1)");
    }
  }
}

double objective_value(const OptimizeSpec& request, const Result& r) {
  const ObjectiveInfo* o = find_objective(request.objective);
  if (o == nullptr || r.status != Status::Completed) return NaN;
  const double v = o->value(r);
  return std::isfinite(v) ? v : NaN;
}

namespace {

void fill_evaluation(const OptimizeSpec& request, const Result& r, Evaluation& e) {
  e.status = r.status;
  e.value = objective_value(request, r);
  e.message = r.message;
  for (const std::string& l : r.error_records) e.message += (e.message.empty() ? "" : " | ") + l;
}

}  // namespace

OptimizeOutcome optimize(const Plant& base, const Weather& weather, const OptimizeSpec& request,
                         const OptimizeOptions& options) {
  check_optimize(base, request, options.run.costs.get());
  OptimizeEvaluate evaluate = [&](const std::vector<std::vector<double>>& points, std::vector<Evaluation>& out) {
    const SweepPlan plan = optimize_plan(request, points);
    SweepOptions so;
    so.threads = options.threads;
    so.design = request.design;
    so.run = options.run;
    so.stop = options.stop;  // a long batch ends early: what ran is kept
    for (Evaluation& e : out) e.ran = false;
    so.after = [&](std::size_t i, const Result& r) {
      fill_evaluation(request, r, out[i]);
      out[i].ran = true;
    };
    sweep(base, &weather, plan, so);
  };
  OptimizeControl control;
  control.stop = options.stop;
  control.progress = options.progress;
  return optimize_with(request, evaluate, control);
}

Evaluation evaluate_point(const Plant& base, const Weather& weather, const OptimizeSpec& request,
                          std::span<const double> x, const Options& options) {
  Evaluation e;
  e.x.assign(x.begin(), x.end());
  Plant p;
  try {
    p = optimize_plant(base, request, x);
  } catch (const InputError& err) {
    e.status = Status::InputError;
    e.message = err.what();
    return e;
  }
  fill_evaluation(request, simulate(p, weather, options), e);
  return e;
}

double evaluate_design(const Plant& base, const Weather& weather, const OptimizeSpec& request,
                       std::span<const double> x, const Options& options) {
  return evaluate_point(base, weather, request, x, options).value;
}

}  // namespace albedra
