// Fuzz target: the request handling of albedra serve.  A mode byte picks the method, the
// path and the headers that matter (content type, host, origin); the rest is the body.  The
// answer must be one of the statuses the API gives, a JSON answer must be JSON, an error
// must say what it is, a completed simulation must answer its summary, and the handler
// must never throw.
#include <cstdint>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "albedra/albedra.h"
#include "cli/serve_api.h"
#include "fuzz_support.h"

using namespace albedra;

namespace {

// Two clear days: a run is short.
std::string two_days() {
  std::string s = "1977 FUZZ TWO CLEAR DAYS" + std::string(56, ' ') + "\n";
  for (int d = 0; d < 2; ++d) {
    for (int h = 1; h <= 24; ++h) {
      const int dni = h > 6 && h < 18 ? 900 - 20 * (h - 12) * (h - 12) : 0;
      s += std::to_string(dni) + " 270 3 40 28 80\n";
    }
  }
  return s;
}

const serve::Api& api() {
  static const serve::Api a = [] {
    serve::Setup s;
    s.weathers.emplace_back("two.dat", Weather::from_text(two_days(), "two.dat"));
    s.max_sweep_points = 4;
    return serve::Api(std::move(s));
  }();
  return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const char* const METHODS[] = {"POST", "GET", "PUT", "OPTIONS"};
  static const char* const TARGETS[] = {"/api/simulate", "/api/sweep",    "/api/plant", "/api/summary.json",
                                        "/api/steps.csv", "/api/variables", "/api/info",  "/",
                                        "/../etc/passwd", "/api/simulate?x=1"};
  static const char* const HOSTS[] = {"127.0.0.1:8080", "localhost", "[::1]:1", "evil.example", ""};
  fuzz::Bytes in(data, size);
  const uint8_t mode = in.u8();
  const uint8_t more = in.u8();
  serve::Request q;
  q.method = METHODS[mode % 4];
  q.target = TARGETS[(mode / 4) % 10];
  q.content_type = (more & 1) ? "text/plain" : "application/json; charset=utf-8";
  q.host = HOSTS[(more / 2) % 5];
  const std::string origin = "http://" + std::string(q.host);
  q.origin = (more & 16) ? std::string_view(origin) : ((more & 32) ? "http://evil.example" : "");
  q.body = in.rest();

  serve::Answer a;
  try {
    a = api().handle(q);
  } catch (...) {
    fuzz::finding("the request handler threw");
  }
  static const std::set<int> STATUSES = {200, 400, 403, 404, 405, 415, 500, 503};
  if (STATUSES.count(a.status) == 0) fuzz::finding("an unexpected status " + std::to_string(a.status));
  if (a.status == 500) fuzz::finding("a request failed the server: " + a.body);
  if (a.content_type.rfind("application/json", 0) == 0) {
    nlohmann::json j;
    try {
      j = nlohmann::json::parse(a.body);
    } catch (const nlohmann::json::exception&) {
      fuzz::finding("a JSON answer that is not JSON: " + a.body.substr(0, 200));
    }
    if (a.status != 200 && !(j.is_object() && j.contains("error") && j["error"].is_string() &&
                             !j["error"].get<std::string>().empty())) {
      fuzz::finding("an error answer without its words: " + a.body.substr(0, 200));
    }
    if (a.status == 200 && q.target.rfind("/api/simulate", 0) == 0 &&
        !(j.contains("summary") && j["summary"]["format"] == "albedra-summary")) {
      fuzz::finding("a simulation answered without its summary");
    }
  }
  return 0;
}
