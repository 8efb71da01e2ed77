// The subcommands of albedra, each in a file of its own, added to the command line here.
#pragma once

#include <ostream>
#include <string>

#include <CLI/CLI.hpp>

namespace albedra::cli {

// What a subcommand's callback reports back: its exit status.
struct Context {
  std::ostream& out;
  std::ostream& err;
  int status = 0;
};

// A usage or input problem of a subcommand: "albedra: <message>", exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void add_run(CLI::App& app, Context& ctx);      // albedra run
void add_explain(CLI::App& app, Context& ctx);  // albedra explain
void add_report(CLI::App& app, Context& ctx);   // albedra report
void add_sweep(CLI::App& app, Context& ctx);    // albedra sweep, albedra sweep merge
void add_optimize(CLI::App& app, Context& ctx); // albedra optimize
void add_costs(CLI::App& app, Context& ctx);    // albedra costs
void add_serve(CLI::App& app, Context& ctx);    // albedra serve

}  // namespace albedra::cli
