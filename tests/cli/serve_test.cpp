// albedra serve: the JSON API against the library it calls, its refusals, and the server on
// 127.0.0.1 under hostile clients, a full pool and a stop.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "albedra/albedra.h"
#include "cli/serve_api.h"
#include "cli/server.h"
#include "support/test_support.h"

namespace albedra::test {
namespace {

using J = nlohmann::json;
using serve::Answer;
using serve::Api;
using serve::Request;

serve::Setup small_setup(int days = 3) {
  serve::Setup s;
  s.weathers.emplace_back("clear.dat", Weather::from_text(clear_weather(days), "clear.dat"));
  s.weathers.emplace_back("hot.dat", Weather::from_text(clear_weather(days, 0.25, 1977, 3.0, 100.0), "hot.dat"));
  return s;
}

Answer post(const Api& api, std::string_view path, std::string_view body) {
  Request q;
  q.method = "POST";
  q.target = path;
  q.body = body;
  q.content_type = "application/json";
  q.host = "127.0.0.1:8080";
  return api.handle(q);
}

J without_run_time(J j) {
  j.erase("run_seconds");
  return j;
}

TEST(ServeApi, AnswersWhatTheLibraryComputesForTheRequest) {
  const Api api(small_setup());
  const Answer a = post(api, "/api/simulate", R"j({"set": {"EMAX": 1000, "FR(2,3)": "0.5"}, "weather": "hot.dat",
                                                  "steps": ["net_power", "stored_energy"]})j");
  ASSERT_EQ(a.status, 200) << a.body;
  const J got = J::parse(a.body);

  Plant p;
  p.set("EMAX", 1000.0);
  p.set("FR(2,3)", "0.5");
  Options o;
  o.keep_steps = true;
  const Result r = simulate(p, api.setup().weathers[1].second, o);
  EXPECT_EQ(without_run_time(got["summary"]), without_run_time(J::parse(summary_json(r))));
  EXPECT_EQ(got["summary"]["weather"]["name"], "hot.dat");

  const J& steps = got["steps"];
  EXPECT_EQ(steps["rows"], r.steps.rows());
  EXPECT_EQ(steps["per_day"], 96);
  EXPECT_EQ(steps["units"]["stored_energy"], "MWh(t)");
  ASSERT_EQ(steps["series"]["net_power"].size(), r.steps.rows());
  for (std::size_t i = 0; i < r.steps.rows(); ++i) {
    ASSERT_EQ(steps["series"]["net_power"][i].get<float>(), static_cast<float>(r.steps.column("net_power")[i])) << i;
  }
  // Without "steps", none; the first weather is the default.
  const J plain = J::parse(post(api, "/api/simulate", "{}").body);
  EXPECT_FALSE(plain.contains("steps"));
  EXPECT_EQ(plain["summary"]["weather"]["name"], "clear.dat");
}

TEST(ServeApi, DesignAndCostsAreThoseOfTheLibrary) {
  const Api api(small_setup());
  const Answer a = post(api, "/api/simulate", R"({"design": {"solar_multiple": 2, "storage_hours": 6},
      "set": {"EMAX": 900}, "costs": {"heliostat_field": 100, "finance": {"fcr": 0.07}}})");
  ASSERT_EQ(a.status, 200) << a.body;
  const J got = J::parse(a.body)["summary"];

  Design d;
  d.solar_multiple = 2;
  d.storage_hours = 6;
  std::vector<std::string> warnings;
  const Plant p = design_with(Plant(), d, {{"EMAX", "900"}}, &warnings);
  auto c = std::make_shared<Costs>();
  c->heliostat_field = 100;
  c->finance.fcr = 0.07;
  Options o;
  o.costs = c;
  const Result r = simulate(p, api.setup().weathers[0].second, o);
  J want = J::parse(summary_json(r));
  EXPECT_EQ(without_run_time(got)["economics"], without_run_time(want)["economics"]);
  EXPECT_EQ(got["plant"], want["plant"]);
  EXPECT_EQ(got["economics"]["fcr"], 0.07);
  // EMAX set explicitly against storage_hours: the design rules' warning reaches the answer
  ASSERT_FALSE(warnings.empty());
  for (const std::string& w : warnings) {
    EXPECT_NE(std::find(got["warnings"].begin(), got["warnings"].end(), w), got["warnings"].end()) << w;
  }
  // a sweep over a design quantity sizes the plant at each value
  const J sw = J::parse(post(api, "/api/sweep", R"({"costs": {"heliostat_field": 100},
      "axis": {"name": "solar_multiple", "values": [1.5, 2.5]}})").body);
  EXPECT_EQ(sw["axis"]["current"].get<double>(), Plant().get("RS") / Plant().get("TPFSL"));
  for (int i : {0, 1}) {
    Design di;
    di.solar_multiple = sw["points"][i]["value"].get<double>();
    auto ci = std::make_shared<Costs>();
    ci->heliostat_field = 100;
    Options oi;
    oi.costs = ci;
    const Result ri = simulate(design(Plant(), di), api.setup().weathers[0].second, oi);
    EXPECT_EQ(sw["points"][i]["lcoe"].get<float>(), static_cast<float>(ri.economics->lcoe)) << i;
    EXPECT_EQ(sw["points"][i]["solar_multiple"].get<float>(), static_cast<float>(ri.design.solar_multiple)) << i;
  }
}

TEST(ServeApi, DownloadsAreThePlantFileSummaryAndStepsOfTheRequest) {
  const Api api(small_setup());
  const std::string body = R"({"set": {"EMAX": 750, "IDISP": 1}})";
  Plant p;
  p.set("EMAX", 750.0);
  p.set("IDISP", 1.0);
  const Answer plant = post(api, "/api/plant", body);
  EXPECT_EQ(plant.filename, "ALBNML.DAT");
  EXPECT_EQ(Plant::from_text(plant.body), p);

  std::ostringstream csv;
  Options o;
  o.steps_csv = &csv;
  const Result r = simulate(p, api.setup().weathers[0].second, o);
  const Answer steps = post(api, "/api/steps.csv", body);
  EXPECT_EQ(steps.content_type.rfind("text/csv", 0), 0u);
  EXPECT_EQ(steps.body, csv.str());
  const Answer summary = post(api, "/api/summary.json", body);
  EXPECT_EQ(summary.filename, "summary.json");
  EXPECT_EQ(without_run_time(J::parse(summary.body)), without_run_time(J::parse(summary_json(r))));
}

TEST(ServeApi, RefusesBadRequestsWithThePlantChecksWords) {
  const Api api(small_setup());
  auto plant_error = [](auto f) { return error_of([&] { Plant p; f(p); }); };
  struct Case {
    const char* what;
    std::string method = "POST", target = "/api/simulate", type = "application/json", body = "{}";
    std::string host = "127.0.0.1:8080", origin = "";
    int status;
    std::string message;  // the error holds it
  };
  const Case cases[] = {
      {.what = "malformed JSON", .body = R"({"set": {"EMAX": 10)", .status = 400, .message = "the request is not JSON"},
      {.what = "NaN literal", .body = R"({"set": {"EMAX": NaN}})", .status = 400, .message = "the request is not JSON"},
      {.what = "beyond a double", .body = R"({"set": {"EMAX": 1e999}})", .status = 400, .message = "not JSON"},
      {.what = "NaN as text", .body = R"({"set": {"EMAX": "NaN"}})", .status = 400,
       .message = plant_error([](Plant& p) { p.set("EMAX", "NaN"); })},
      {.what = "below range", .body = R"({"set": {"EMAX": -1}})", .status = 400,
       .message = plant_error([](Plant& p) { p.set("EMAX", -1.0); })},
      {.what = "integer", .body = R"({"set": {"IDISP": 0.5}})", .status = 400,
       .message = plant_error([](Plant& p) { p.set("IDISP", 0.5); })},
      {.what = "unknown variable", .body = R"({"set": {"EMAXX": 1}})", .status = 400,
       .message = plant_error([](Plant& p) { p.set("EMAXX", 1.0); })},
      {.what = "subscript beyond", .body = R"j({"set": {"PA(99)": 1}})j", .status = 400,
       .message = plant_error([](Plant& p) { p.set("PA(99)", 1.0); })},
      {.what = "not UTF-8", .body = "{\"set\": {\"\xad" "EMAX\": 1}}", .status = 400, .message = "not JSON"},
      {.what = "a value of no type", .body = R"({"set": {"EMAX": [1]}})", .status = 400, .message = "must be a number"},
      {.what = "weather path", .body = R"({"weather": "../../etc/passwd"})", .status = 400,
       .message = "no weather is named \"../../etc/passwd\""},
      {.what = "misspelt key", .body = R"({"sett": {}})", .status = 400, .message = "unknown key \"sett\""},
      {.what = "not an object", .body = "[1, 2]", .status = 400, .message = "must be a JSON object"},
      {.what = "deep nesting", .body = std::string(5000, '[') + std::string(5000, ']'), .status = 400, .message = "nests deeper"},
      {.what = "unknown series", .body = R"({"steps": ["nope"]})", .status = 400, .message = "no step series is named \"nope\""},
      {.what = "sweep too long", .target = "/api/sweep", .body = R"({"axis": {"name": "EMAX", "from": 0, "to": 1, "count": 1000}})",
       .status = 400, .message = "\"count\" is a whole number from 2 to 101"},
      {.what = "sweep of nothing", .target = "/api/sweep", .body = R"({"axis": {"name": "NOPE", "values": [1]}})",
       .status = 400, .message = plant_error([](Plant& p) { p.set("NOPE", 0.0); })},
      {.what = "design out of range", .body = R"({"design": {"solar_multiple": 50}})", .status = 400,
       .message = error_of([] { Design d; set_design_quantity(d, "solar_multiple", 50, "design"); })},
      {.what = "design unknown", .body = R"({"design": {"hours": 5}})", .status = 400,
       .message = error_of([] { Design d; set_design_quantity(d, "hours", 5, "design"); })},
      {.what = "negative cost", .body = R"({"costs": {"heliostat_field": -5}})", .status = 400,
       .message = error_of([] { costs_from_json(R"({"heliostat_field": -5})", "costs"); })},
      {.what = "fcr above 1", .body = R"({"costs": {"finance": {"fcr": 2}}})", .status = 400,
       .message = error_of([] { costs_from_json(R"({"finance": {"fcr": 2}})", "costs"); })},
      {.what = "unknown cost", .body = R"({"costs": {"mirrors": 1}})", .status = 400,
       .message = error_of([] { costs_from_json(R"({"mirrors": 1})", "costs"); })},
      {.what = "dot-dot path", .method = "GET", .target = "/../../etc/passwd", .status = 404, .message = "no such page"},
      {.what = "file path", .method = "GET", .target = "/api/../ALBNML.DAT", .status = 404, .message = "no such page"},
      {.what = "GET of a POST", .method = "GET", .target = "/api/simulate", .status = 405, .message = "POST only"},
      {.what = "form body", .type = "application/x-www-form-urlencoded", .status = 415, .message = "application/json"},
      {.what = "other origin", .origin = "http://evil.example", .status = 403, .message = "cross-origin"},
      {.what = "other host", .host = "evil.example:8080", .status = 403, .message = "127.0.0.1 or localhost"},
  };
  for (const Case& c : cases) {
    Request q;
    q.method = c.method;
    q.target = c.target;
    q.body = c.body;
    q.content_type = c.type;
    q.host = c.host;
    q.origin = c.origin;
    const Answer a = api.handle(q);
    EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
    ASSERT_FALSE(c.message.empty()) << c.what;
    EXPECT_NE(J::parse(a.body)["error"].get<std::string>().find(c.message), std::string::npos)
        << c.what << ": " << a.body << "\nwanted: " << c.message;
  }
  // The page's own origin and localhost are served.
  Request q;
  q.method = "GET";
  q.target = "/api/info";
  q.host = "localhost:8080";
  q.origin = "http://localhost:8080";
  EXPECT_EQ(api.handle(q).status, 200);
}

TEST(ServeApi, SweepRunsEachValueAndKeepsGoingPastARefusedOne) {
  const Api api(small_setup());
  const Answer a = post(api, "/api/sweep", R"({"set": {"PFSMAX": 120}, "axis": {"name": "EMAX", "values": [200, -1, 900]}})");
  ASSERT_EQ(a.status, 200) << a.body;
  const J j = J::parse(a.body);
  EXPECT_EQ(j["axis"]["current"], Plant().get("EMAX"));
  EXPECT_EQ(j["axis"]["unit"], "MWh(t)");
  ASSERT_EQ(j["points"].size(), 3u);
  EXPECT_EQ(j["points"][1]["status"], "input error");
  EXPECT_NE(j["points"][1]["message"].get<std::string>().find("EMAX"), std::string::npos);
  for (int i : {0, 2}) {
    Plant p;
    p.set("PFSMAX", 120.0);
    p.set("EMAX", j["points"][i]["value"].get<double>());
    const Result r = simulate(p, api.setup().weathers[0].second);
    EXPECT_EQ(j["points"][i]["status"], "completed");
    EXPECT_EQ(j["points"][i]["net_electricity"].get<float>(), static_cast<float>(r.annual.net_electricity)) << i;
  }
  // from/to/count: evenly spaced, ends included
  const J k = J::parse(post(api, "/api/sweep", R"({"axis": {"name": "EMAX", "from": 100, "to": 300, "count": 5}})").body);
  std::vector<double> values;
  for (const J& p : k["points"]) values.push_back(p["value"]);
  EXPECT_EQ(values, (std::vector<double>{100, 150, 200, 250, 300}));
  // A sweep past its deadline stops with 503.
  Request q;
  q.method = "POST";
  q.target = "/api/sweep";
  q.body = R"({"axis": {"name": "EMAX", "values": [100, 200]}})";
  q.content_type = "application/json";
  q.host = "127.0.0.1";
  q.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  EXPECT_EQ(api.handle(q).status, 503);
}

TEST(ServeApi, VariableTableGivesEveryVariableWithItsBounds) {
  const J vars = J::parse(serve::variables_json());
  ASSERT_EQ(vars.size(), plant_variables().size());
  auto find = [&](std::string_view name) {
    for (const J& v : vars) {
      if (v["name"] == name) return v;
    }
    return J();
  };
  struct Case {
    const char* name;
    J min, max;
  };
  for (const Case& c : {Case{"EMAX", 0.0, nullptr}, Case{"DELT", 0.125, 24.0}, Case{"ALAT", -90.0, 90.0},
                        Case{"IDISP", 0.0, 1.0}}) {
    const J v = find(c.name);
    ASSERT_FALSE(v.is_null()) << c.name;
    EXPECT_EQ(v["min"], c.min) << c.name << " " << v;
    EXPECT_EQ(v["max"], c.max) << c.name << " " << v;
    EXPECT_EQ(v["default"], find_variable(c.name)->default_text);
  }
  EXPECT_EQ(find("EMAX")["unit"], "MWh(t)");
}

// ---- the server on 127.0.0.1

// A raw client: sends bytes, reads the answer until the server closes or the announced
// length has come.
struct Client {
  int fd = -1;
  explicit Client(uint16_t port) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ~Client() {
    if (fd >= 0) ::close(fd);
  }
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // The status of one answer (0: none before the server closed or the wait ran out).
  int answer(std::string* body = nullptr, int wait_ms = 10000) {
    std::string got;
    std::size_t need = std::string::npos;
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, wait_ms) <= 0) return 0;
      char buf[65536];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return 0;
      got.append(buf, static_cast<std::size_t>(n));
      const std::size_t head = got.find("\r\n\r\n");
      if (need == std::string::npos && head != std::string::npos) {
        std::string h = got.substr(0, head);
        for (char& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::size_t cl = h.find("content-length:");
        need = head + 4 + (cl == std::string::npos ? 0 : std::stoul(h.substr(cl + 15)));
      }
      if (got.size() >= need) {
        if (body) *body = got.substr(head + 4, need - head - 4);
        return std::stoi(got.substr(9, 3));
      }
    }
  }
};

std::string http_post(std::string_view path, std::string_view body, std::string_view extra = "") {
  return "POST " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
         std::string(extra) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

struct Running {
  Api api;
  serve::Server server;
  std::thread thread;
  explicit Running(serve::Setup s, serve::ServerOptions o = {})
      : api(std::move(s)), server(api, (o.port = 0, o)), thread([this] { server.run(); }) {}
  ~Running() {
    server.stop();
    thread.join();
  }
  uint16_t port() const { return server.port(); }
  // A good request on a fresh connection: the server still serves.
  int healthy() {
    Client c(port());
    c.send(http_post("/api/simulate", R"({"set": {"EMAX": 500}})"));
    return c.answer();
  }
};

TEST(Server, HostileClientsGetTheirStatusAndTheServerKeepsServing) {
  serve::ServerOptions o;
  o.read_limit = std::chrono::milliseconds(400);
  Running srv(small_setup(), o);
  ASSERT_EQ(srv.healthy(), 200);
  const std::string ten_mb(10u << 20, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    int status;
  };
  const Case cases[] = {
      {"malformed JSON", http_post("/api/simulate", "{\"set\": {"), 400},
      {"NaN", http_post("/api/simulate", R"({"set": {"EMAX": NaN}})"), 400},
      {"unknown variable", http_post("/api/simulate", R"({"set": {"NOPE": 1}})"), 400},
      {"10 MB body", http_post("/api/simulate", ten_mb), 413},
      {"10 MB chunked", "POST /api/simulate HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                        "Transfer-Encoding: chunked\r\n\r\n" "A00000\r\n" + ten_mb + "\r\n0\r\n\r\n", 413},
      {"10 MB expecting 100-continue", "POST /api/simulate HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                       "application/json\r\nExpect: 100-continue\r\nContent-Length: 10485760\r\n\r\n", 413},
      {"dot-dot path", "GET /../../etc/passwd HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404},
      {"encoded dot-dot", "GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404},
      {"header of 20 KB", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + std::string(20000, 'p') + "\r\n\r\n", 431},
      {"not HTTP", "HELLO THERE\r\n\r\n", 400},
      {"cross-origin", http_post("/api/simulate", "{}", "Origin: http://evil.example\r\n"), 403},
      {"slow client", "POST /api/simulate HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Le", 408},
  };
  for (const Case& c : cases) {
    Client cl(srv.port());
    ASSERT_GE(cl.fd, 0) << c.what;
    cl.send(c.bytes);  // a server that refuses early may close before all of it is sent
    EXPECT_EQ(cl.answer(nullptr, 5000), c.status) << c.what;
    EXPECT_EQ(srv.healthy(), 200) << "after " << c.what;
  }
  // An idle connection is closed without an answer once the read limit passes.
  Client idle(srv.port());
  EXPECT_EQ(idle.answer(nullptr, 3000), 0);
  // Two requests on one kept connection, both answered.
  Client kept(srv.port());
  kept.send(http_post("/api/simulate", "{}"));
  EXPECT_EQ(kept.answer(), 200);
  kept.send("GET /api/variables HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(kept.answer(), 200);
}

TEST(Server, FullPoolAnswers503AndTheTimeLimitEndsLongRequests) {
  serve::ServerOptions o;
  o.workers = 1;
  o.queue = 1;
  o.time_limit = std::chrono::milliseconds(100);
  Running srv(small_setup(365), o);
  // 101 plant-years take the one worker well past the time limit (about three times it,
  // at about 3 ms a year); the other two requests come while the first still runs.
  const std::string sweep = http_post("/api/sweep", R"({"axis": {"name": "EMAX", "from": 0, "to": 3000, "count": 101}})");
  Client first(srv.port()), second(srv.port()), third(srv.port());
  first.send(sweep);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  second.send(sweep);  // queued
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  third.send(sweep);  // no room
  std::string body;
  EXPECT_EQ(third.answer(&body), 503) << "busy";
  EXPECT_NE(body.find("busy"), std::string::npos) << body;
  EXPECT_EQ(first.answer(&body), 503) << "past the time limit";
  EXPECT_NE(body.find("time limit"), std::string::npos) << body;
  EXPECT_EQ(second.answer(&body), 503) << "queued, then stopped at its own time limit";
  EXPECT_NE(body.find("time limit"), std::string::npos) << body;
  EXPECT_EQ(srv.healthy(), 200);
}

TEST(Server, ListensOnLoopbackAndStops) {
  EXPECT_TRUE(serve::loopback("127.0.0.1"));
  EXPECT_TRUE(serve::loopback("::1"));
  EXPECT_TRUE(serve::loopback("localhost"));
  EXPECT_FALSE(serve::loopback("0.0.0.0"));
  auto srv = std::make_unique<Running>(small_setup());
  EXPECT_EQ(srv->server.url(), "http://127.0.0.1:" + std::to_string(srv->port()) + "/");
  const uint16_t port = srv->port();
  serve::ServerOptions taken;
  taken.port = port;
  EXPECT_THROW(serve::Server(srv->api, taken), std::runtime_error) << "a port in use is refused";
  srv.reset();  // stop() ends run() and every thread
  Client after(port);
  EXPECT_LT(after.fd, 0) << "nothing listens once stopped";
}

}  // namespace
}  // namespace albedra::test

namespace albedra::test {
namespace {

// What albedra serve refuses before it listens: one line naming the culprit, exit status 2.
TEST(ServeCommand, RefusesBadStartsBeforeListening) {
  const std::filesystem::path dir = scratch_dir("serve_command");
  std::filesystem::create_directories(dir / "a");
  std::filesystem::create_directories(dir / "b");
  write_file(dir / "a" / "year.dat", clear_weather(2));
  write_file(dir / "b" / "year.dat", clear_weather(2));
  write_file(dir / "bad-costs.json", R"({"heliostat_field": -1})");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"serve"}, "no --weather and no ALBWEA77.dat"},
      {{"serve", "--weather", "missing.csv"}, "missing.csv: no such file"},
      {{"serve", "--weather", "a/year.dat", "--weather", "b/year.dat"}, "two files are named year.dat"},
      {{"serve", "--weather", "a/year.dat", "--port", "70000"}, "--port"},
      {{"serve", "--weather", "a/year.dat", "--time-limit", "0"}, "--time-limit"},
      {{"serve", "--weather", "a/year.dat", "--costs", "bad-costs.json"}, "bad-costs.json: key \"heliostat_field\""},
      {{"serve", "--weather", "a/year.dat", "--plant", "nope.dat"}, "nope.dat"},
  };
  for (const Case& c : cases) {
    const RunResult r = run_program(dir, c.args);
    EXPECT_EQ(r.status, 2) << c.message << ": " << r.errors;
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
    EXPECT_EQ(lines_of(r.errors).size(), 1u) << r.errors;
    EXPECT_EQ(r.console.find("http://"), std::string::npos) << "nothing listened: " << r.console;
  }
}

}  // namespace
}  // namespace albedra::test
