// The JSON API of `albedra serve`, apart from the network: one request in, one answer out.
// The page calls only this API, so what the page does a script can do (docs/serve.md).
//
//   GET  /                  the page
//   GET  /api/info          the weather names, the base plant, the server's limits
//   GET  /api/variables     the variable table of the plant file
//   POST /api/simulate      {"design": {...}, "set": {...}, "costs": {...}, "weather": "name",
//                           "steps": [...]}: the summary
//   POST /api/plant         the same request: the plant file of that plant
//   POST /api/summary.json  the same request: summary.json
//   POST /api/steps.csv     the same request: steps.csv
//   POST /api/sweep         the same request and {"axis": {...}}: one variable over values
//
// Nothing a request holds names a file: the weather is one of those given at start, by its
// name.  Values are checked by the plant's own checks, with their words.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "albedra/albedra.h"

namespace albedra::serve {

// What the server runs on, fixed at start.
struct Setup {
  Plant plant;                                            // the base plant of every request
  std::vector<std::pair<std::string, Weather>> weathers;  // by name; the first is the default
  std::shared_ptr<const Costs> costs;                     // the base costs and prices (null: defaults)
  std::size_t max_sweep_points = 101;                     // values of one sweep axis
};

// One request as the server received it.
struct Request {
  std::string_view method;        // "GET", "POST", ...
  std::string_view target;        // "/api/simulate?x=1" (a query is ignored)
  std::string_view body;
  std::string_view content_type;  // the Content-Type header ("" when absent)
  std::string_view host;          // the Host header
  std::string_view origin;        // the Origin header ("" when absent)
  // The server listens on a loopback address only: the Host must name the loopback (a page
  // of another site that a DNS name brings to 127.0.0.1 is refused).
  bool loopback_only = true;
  // When the request's runs must have ended (a sweep stops between runs past it).
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

struct Answer {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::string filename;  // a download: the name the browser saves it as
};

class Api {
 public:
  explicit Api(Setup setup);

  // The answer to one request; never throws (a fault of the server is a 500).
  Answer handle(const Request& request) const;
  // True for the requests that run simulations (the server hands them to its pool; the
  // others are answered at once).
  static bool runs(std::string_view method, std::string_view target);

  const Setup& setup() const { return s_; }

 private:
  Answer route(const Request& request) const;
  Setup s_;
  std::string info_;       // GET /api/info
  std::string variables_;  // GET /api/variables
  std::string page_;       // GET /
  nlohmann::ordered_json costs_;  // the base costs as a costs file, requests' costs merged on top
};

// The error answer: {"error": message} with the status.
Answer error_answer(int status, std::string_view message);

// The variable table as JSON: name, group, unit, range, min, max, default, integer, dims, meaning.
std::string variables_json();

}  // namespace albedra::serve
