// albedra serve under load on 127.0.0.1: 1,000 simulate requests from 32 concurrent clients,
// each on its own kept connection (as browsers and HTTP client libraries keep them) or on a
// new connection per request.  Counters: the latency percentiles of the requests [ms], the
// requests answered other than 200 or not at all, the requests a second.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "albedra/albedra.h"
#include "cli/serve_api.h"
#include "cli/server.h"
#include "bench_year.h"

namespace {

using Clock = std::chrono::steady_clock;

albedra::Weather load_weather() {
  return albedra::Weather::from_text(bench_year_text(), "ALBWEA77.dat");
}

int connect_loopback(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One request on fd and its answer: the status (0: none), and whether the server closes.
int exchange(int fd, const std::string& request, bool& closing) {
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return 0;
  std::string got;
  std::size_t need = std::string::npos;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return 0;
    got.append(buf, static_cast<std::size_t>(n));
    if (need == std::string::npos) {
      const std::size_t head = got.find("\r\n\r\n");
      if (head == std::string::npos) continue;
      std::string h = got.substr(0, head);
      for (char& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const std::size_t cl = h.find("content-length:");
      if (cl == std::string::npos) return 0;
      need = head + 4 + std::stoul(h.substr(cl + 15));
      closing = h.find("connection: close") != std::string::npos;
    }
    if (got.size() >= need) return std::stoi(got.substr(9, 3));
  }
}

// Argument: 1 kept connections, 0 a connection per request.
void serve_simulate_load(benchmark::State& st) {
  const bool keep = st.range(0) == 1;
  constexpr int REQUESTS = 1000, CLIENTS = 32;
  albedra::serve::Setup setup;
  setup.weathers.emplace_back("ALBWEA77.dat", load_weather());
  const albedra::serve::Api api(std::move(setup));
  albedra::serve::ServerOptions o;
  o.port = 0;
  albedra::serve::Server server(api, o);
  std::thread serving([&] { server.run(); });
  const uint16_t port = server.port();

  std::vector<double> ms;
  int errors = 0;
  double seconds = 0;
  for (auto _ : st) {
    std::atomic<int> next{0}, failed{0};
    std::mutex m;
    ms.clear();
    const Clock::time_point t0 = Clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < CLIENTS; ++c) {
      clients.emplace_back([&] {
        int fd = -1;
        for (int i; (i = next++) < REQUESTS;) {
          const std::string body = "{\"set\": {\"EMAX\": " + std::to_string(500 + i) + "}}";
          const std::string req = "POST /api/simulate HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                                  std::string(keep ? "" : "Connection: close\r\n") +
                                  "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
          const Clock::time_point s = Clock::now();
          if (fd < 0) fd = connect_loopback(port);
          bool closing = !keep;
          const int status = fd >= 0 ? exchange(fd, req, closing) : 0;
          const double took = std::chrono::duration<double, std::milli>(Clock::now() - s).count();
          if (status != 200) ++failed;
          {
            std::lock_guard lock(m);
            ms.push_back(took);
          }
          if (closing || status != 200) {
            if (fd >= 0) ::close(fd);
            fd = -1;
          }
        }
        if (fd >= 0) ::close(fd);
      });
    }
    for (std::thread& t : clients) t.join();
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    errors = failed;
  }
  server.stop();
  serving.join();
  std::sort(ms.begin(), ms.end());
  auto pct = [&](double p) { return ms.empty() ? 0.0 : ms[static_cast<std::size_t>(p * (ms.size() - 1))]; };
  st.counters["p50_ms"] = pct(0.50);
  st.counters["p99_ms"] = pct(0.99);
  st.counters["max_ms"] = ms.empty() ? 0.0 : ms.back();
  st.counters["errors"] = errors;
  st.counters["requests_per_s"] = REQUESTS / seconds;
}

}  // namespace

BENCHMARK(serve_simulate_load)->Arg(1)->Arg(0)->ArgName("kept")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
