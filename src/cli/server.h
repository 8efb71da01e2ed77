// The network side of `albedra serve`: HTTP/1.1 on Boost.Beast, requests that run
// simulations handed to a bounded pool of worker threads, the others answered at once.
//
// Limits: a request's header at most 8 KB (431) and body at most 64 KB (413); a client that
// does not send its request within the read limit gets 408 and is closed; a connection idle
// past it is closed; when the pool's workers are busy and its queue is full, 503 at once; a
// request still queued at its time limit, or a sweep that runs past it, 503.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "cli/serve_api.h"

namespace albedra::serve {

struct ServerOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 8080;                            // 0: any free port (port() tells which)
  unsigned workers = 0;                            // simulations at once (0: cores, at most 8)
  std::size_t queue = 0;                           // requests waiting for a worker (0: 4 per worker)
  std::chrono::milliseconds time_limit{10000};     // from arrival to the end of its runs
  std::chrono::milliseconds read_limit{10000};     // to receive a request; the idle limit
  std::size_t max_connections = 512;               // open connections (more: 503 and closed)
  bool handle_signals = false;                     // SIGINT and SIGTERM stop run()
};

class Server {
 public:
  // Binds the address (throws std::runtime_error naming it when it cannot).
  Server(const Api& api, ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  uint16_t port() const;
  std::string url() const;  // "http://127.0.0.1:8080/"
  // Serves until stop() (or a signal with handle_signals); returns once every thread ended.
  void run();
  // From any thread: no new connection or request is taken, the running simulations end,
  // the queued ones are dropped, run() returns.
  void stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> d_;
};

// True when host is an address of this machine's loopback ("127.0.0.1", "::1", "localhost").
bool loopback(const std::string& host);

}  // namespace albedra::serve
