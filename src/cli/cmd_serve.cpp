// albedra serve: the live page of a plant and its JSON API on a local web server.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <set>

#include "albedra/albedra.h"
#include "cli/serve_api.h"
#include "cli/server.h"
#include "cli/subcommands.h"

namespace albedra::cli {

namespace {

namespace fs = std::filesystem;

struct ServeArgs {
  std::string plant, costs, prices;
  std::vector<std::string> weather;
  std::string host = "127.0.0.1";
  int port = 8080;
  unsigned workers = 0;
  double time_limit = 10;
};

int serve(const ServeArgs& a, Context& ctx) {
  serve::Setup setup;
  if (!a.plant.empty()) {
    setup.plant = Plant::read(a.plant);
  } else if (fs::is_regular_file("ALBNML.DAT")) {
    setup.plant = Plant::read("ALBNML.DAT");
  }
  std::vector<std::string> files = a.weather;
  if (files.empty()) {
    if (!fs::is_regular_file("ALBWEA77.dat")) {
      throw UsageError("no --weather and no ALBWEA77.dat here: name the weather files the page offers "
                       "with --weather FILE (repeatable)");
    }
    files.push_back("ALBWEA77.dat");
  }
  // Requests name a weather by its file name, never by a path.
  std::set<std::string> names;
  for (const std::string& f : files) {
    const std::string name = fs::path(f).filename().string();
    if (!names.insert(name).second) {
      throw UsageError("--weather: two files are named " + name + " (requests choose a weather by its file name)");
    }
    // read under its name alone: the answers do not show the server's paths
    if (!fs::is_regular_file(f)) throw UsageError("--weather: " + f + ": no such file");
    std::ifstream in(f, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in) throw UsageError("--weather: cannot read " + f);
    setup.weathers.emplace_back(name, Weather::from_text(text, name));
  }
  auto costs = std::make_shared<Costs>(a.costs.empty() ? Costs::defaults() : read_costs(a.costs));
  if (!a.prices.empty()) {
    costs->prices.hourly = read_prices(a.prices);
    costs->prices.hourly_source = fs::path(a.prices).filename().string();
  }
  setup.costs = std::move(costs);
  if (a.port < 0 || a.port > 65535) throw UsageError("--port: a port number 0..65535 (0: any free port)");
  if (!(a.time_limit > 0 && a.time_limit <= 3600)) throw UsageError("--time-limit: seconds, above 0 and at most 3600");

  const serve::Api api(std::move(setup));
  serve::ServerOptions o;
  o.host = a.host;
  o.port = static_cast<uint16_t>(a.port);
  o.workers = a.workers;
  o.time_limit = std::chrono::milliseconds(static_cast<long long>(a.time_limit * 1000));
  o.handle_signals = true;
  std::unique_ptr<serve::Server> server;
  try {
    server = std::make_unique<serve::Server>(api, o);
  } catch (const std::runtime_error& e) {
    throw UsageError(std::string("--host/--port: ") + e.what());
  }
  if (!serve::loopback(a.host)) {
    ctx.err << "albedra serve: warning: listening on " << a.host
            << ": the page has no login; anyone who can reach this address can run simulations on this machine\n";
  }
  ctx.out << "albedra serve: " << server->url() << " (plant: " << api.setup().plant.title() << "; Ctrl-C stops)"
          << std::endl;
  server->run();
  ctx.out << "albedra serve: stopped" << std::endl;
  return 0;
}

}  // namespace

void add_serve(CLI::App& app, Context& ctx) {
  auto a = std::make_shared<ServeArgs>();
  CLI::App* sub = app.add_subcommand("serve", "Design live in the browser: the page and JSON API on a local web server");
  sub->add_option("--plant", a->plant, "plant file (default: ALBNML.DAT here, else the built-in default plant)");
  sub->add_option("--weather", a->weather,
                  "weather file the page offers (repeatable; the first is the default; default: ALBWEA77.dat)");
  sub->add_option("--costs", a->costs, "costs file (JSON; albedra costs prints the defaults): the base of every request's costs");
  sub->add_option("--prices", a->prices, "hourly price file [$/MWh], one value per hour of the year: the revenue of every run");
  sub->add_option("--port", a->port, "port (default 8080; 0: any free port)");
  sub->add_option("--host", a->host,
                  "address to listen on (default 127.0.0.1; another is warned of: the page has no login)");
  sub->add_option("--workers", a->workers, "simulations at once (default: the cores, at most 8)");
  sub->add_option("--time-limit", a->time_limit, "seconds a request may take from its arrival (default 10)");
  sub->callback([a, &ctx] { ctx.status = serve(*a, ctx); });
}

}  // namespace albedra::cli
