// The network side of albedra serve: Boost.Beast sessions on two I/O threads, the
// simulations on a bounded pool of workers, every limit of server.h.
#include "cli/server.h"

#include <utility>  // before Boost.Asio: its awaitable.hpp uses std::exchange

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace albedra::serve {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t HEADER_LIMIT = 8 * 1024;
constexpr std::size_t BODY_LIMIT = 64 * 1024;
constexpr auto WRITE_LIMIT = std::chrono::seconds(10);
constexpr auto DRAIN_LIMIT = std::chrono::seconds(2);
constexpr std::size_t DRAIN_BYTES = 64u << 20;

// A fixed number of worker threads and a bounded queue of jobs.
class Pool {
 public:
  Pool(unsigned workers, std::size_t capacity) : capacity_(capacity) {
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
  }
  ~Pool() { stop(); }
  // False when the queue is full or the pool stops: the job is not taken.
  bool submit(std::function<void()> job) {
    {
      std::lock_guard lock(m_);
      if (stopping_ || jobs_.size() >= capacity_) return false;
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
    return true;
  }
  // The running jobs end; the queued ones are dropped.
  void stop() {
    {
      std::lock_guard lock(m_);
      stopping_ = true;
      jobs_.clear();
    }
    cv_.notify_all();
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t capacity_;
  bool stopping_ = false;
};

}  // namespace

struct Server::Impl {
  const Api& api;
  ServerOptions o;
  std::atomic<std::size_t> connections{0};
  net::io_context io;
  tcp::acceptor acceptor{io};
  std::optional<net::signal_set> signals;
  std::unique_ptr<Pool> pool;
  std::atomic<bool> stopped{false};

  Impl(const Api& a, ServerOptions opts) : api(a), o(std::move(opts)) {}
  void accept();
};

namespace {

std::string_view view(beast::string_view s) { return {s.data(), s.size()}; }

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Server::Impl& srv, bool refused)
      : stream_(std::move(socket)), timer_(stream_.get_executor()), srv_(srv), refused_(refused) {
    ++srv_.connections;
  }
  ~Session() { --srv_.connections; }

  void start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      if (self->refused_) {
        self->close_after_ = true;
        self->write(error_answer(503, "the server has too many open connections (try again)"), 11);
        return;
      }
      self->read();
    });
  }

 private:
  // One request: its header, a 100 Continue when the client waits for one, its body; the
  // read limit counts from the first byte awaited.
  void read() {
    parser_.emplace();
    parser_->header_limit(HEADER_LIMIT);
    parser_->body_limit(BODY_LIMIT);
    timed_out_ = false;
    timer_.expires_after(srv_.o.read_limit);
    timer_.async_wait([weak = weak_from_this()](beast::error_code ec) {
      if (ec) return;
      if (auto self = weak.lock()) {
        self->timed_out_ = true;
        beast::error_code ignored;
        self->stream_.socket().cancel(ignored);
      }
    });
    stream_.expires_never();
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) return self->failed(ec);
                              self->on_header();
                            });
  }

  void on_header() {
    auto& req = parser_->get();
    if (beast::iequals(req[http::field::expect], "100-continue")) {
      auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, req.version());
      stream_.expires_after(WRITE_LIMIT);
      http::async_write(stream_, *cont, [self = shared_from_this(), cont](beast::error_code ec, std::size_t) {
        if (ec) return self->close();
        self->stream_.expires_never();
        self->read_body();
      });
      return;
    }
    read_body();
  }

  void read_body() {
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->failed(ec);
      self->timer_.cancel();
      self->on_request();
    });
  }

  // A request that could not be read: say why where the client can still hear it.
  void failed(beast::error_code ec) {
    timer_.cancel();
    const bool started = parser_ && parser_->got_some();
    if (timed_out_) {
      if (!started) return close();  // an idle kept connection
      close_after_ = true;
      return write(error_answer(408, "the request did not arrive within the server's read limit"), 11);
    }
    if (ec == http::error::end_of_stream || ec == net::error::eof || ec == net::error::connection_reset ||
        ec == net::error::operation_aborted || !started) {
      return close();
    }
    close_after_ = true;
    if (ec == http::error::body_limit) {
      return write(error_answer(413, "the request body is larger than 64 KB"), 11);
    }
    if (ec == http::error::header_limit) {
      return write(error_answer(431, "the request header is larger than 8 KB"), 11);
    }
    write(error_answer(400, "the request is not HTTP/1.1: " + ec.message()), 11);
  }

  void on_request() {
    auto& req = parser_->get();
    const Clock::time_point arrived = Clock::now();
    Request q;
    q.method = view(req.method_string());
    q.target = view(req.target());
    q.body = req.body();
    q.content_type = view(req[http::field::content_type]);
    q.host = view(req[http::field::host]);
    q.origin = view(req[http::field::origin]);
    q.loopback_only = loopback(srv_.o.host);
    q.deadline = arrived + srv_.o.time_limit;
    keep_alive_ = req.keep_alive();
    const unsigned version = req.version();
    if (!Api::runs(q.method, q.target)) return write(srv_.api.handle(q), version);
    const bool taken = srv_.pool->submit([self = shared_from_this(), q, version] {
      Answer a = Clock::now() > q.deadline
                     ? error_answer(503, "the request waited past the server's time limit (the server is busy)")
                     : self->srv_.api.handle(q);
      net::post(self->stream_.get_executor(),
                [self, version, a = std::move(a)]() mutable { self->write(std::move(a), version); });
    });
    if (!taken) {
      write(error_answer(503, "the server is busy: every simulation slot is taken (try again)"), version);
    }
  }

  void write(Answer a, unsigned version) {
    res_.emplace(static_cast<http::status>(a.status), version);
    res_->set(http::field::server, "albedra");
    res_->set(http::field::content_type, a.content_type);
    res_->set(http::field::cache_control, "no-store");
    res_->set("X-Content-Type-Options", "nosniff");
    res_->set("X-Frame-Options", "DENY");
    res_->set("Referrer-Policy", "no-referrer");
    if (a.content_type.rfind("text/html", 0) == 0) {
      res_->set("Content-Security-Policy",
                "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                "img-src data: blob:; connect-src 'self'; frame-ancestors 'none'; form-action 'none'");
    }
    if (!a.filename.empty()) res_->set(http::field::content_disposition, "attachment; filename=\"" + a.filename + "\"");
    if (a.status == 503) res_->set(http::field::retry_after, "1");
    res_->keep_alive(keep_alive_ && !close_after_);
    res_->body() = std::move(a.body);
    res_->prepare_payload();
    stream_.expires_after(WRITE_LIMIT);
    http::async_write(stream_, *res_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->close();
      if (!self->res_->keep_alive()) return self->drain();
      self->res_.reset();
      self->read();
    });
  }

  // After an answer that ends the connection: stop sending, read and drop what the client
  // still sends (for a while), so that it gets the answer rather than a reset.
  void drain() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return close();
    stream_.expires_after(DRAIN_LIMIT);
    drain_more();
  }
  void drain_more() {
    scratch_.resize(16384);
    stream_.async_read_some(net::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      self->drained_ += n;
      if (ec || self->drained_ > DRAIN_BYTES) return self->close();
      self->drain_more();
    });
  }

  void close() {
    beast::error_code ec;
    timer_.cancel();
    stream_.socket().close(ec);
  }

  beast::tcp_stream stream_;
  net::steady_timer timer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<http::response<http::string_body>> res_;
  std::vector<char> scratch_;
  std::size_t drained_ = 0;
  Server::Impl& srv_;
  bool refused_;
  bool timed_out_ = false;
  bool keep_alive_ = false;
  bool close_after_ = false;
};

}  // namespace

void Server::Impl::accept() {
  acceptor.async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
    if (!ec) {
      const bool refused = connections.load() >= o.max_connections;
      std::make_shared<Session>(std::move(socket), *this, refused)->start();
    }
    accept();
  });
}

bool loopback(const std::string& host) {
  if (host == "localhost") return true;
  beast::error_code ec;
  const net::ip::address a = net::ip::make_address(host, ec);
  return !ec && a.is_loopback();
}

Server::Server(const Api& api, ServerOptions options) : d_(std::make_unique<Impl>(api, std::move(options))) {
  Impl& d = *d_;
  if (d.o.workers == 0) d.o.workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  if (d.o.queue == 0) d.o.queue = 4 * static_cast<std::size_t>(d.o.workers);
  const std::string where = d.o.host + ":" + std::to_string(d.o.port);
  beast::error_code ec;
  tcp::resolver resolver(d.io);
  const auto found = resolver.resolve(d.o.host, std::to_string(d.o.port),
                                      tcp::resolver::passive | tcp::resolver::numeric_service, ec);
  if (ec || found.empty()) throw std::runtime_error("cannot listen on " + where + ": " + ec.message());
  const tcp::endpoint ep = found.begin()->endpoint();
  d.acceptor.open(ep.protocol(), ec);
  if (!ec) d.acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) d.acceptor.bind(ep, ec);
  if (!ec) d.acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) throw std::runtime_error("cannot listen on " + where + ": " + ec.message());
  d.pool = std::make_unique<Pool>(d.o.workers, d.o.queue);
  if (d.o.handle_signals) {
    d.signals.emplace(d.io, SIGINT, SIGTERM);
    d.signals->async_wait([this](beast::error_code e, int) {
      if (!e) stop();
    });
  }
  d.accept();
}

Server::~Server() {
  stop();
  d_->pool->stop();
}

uint16_t Server::port() const {
  beast::error_code ec;
  return d_->acceptor.local_endpoint(ec).port();
}

std::string Server::url() const {
  beast::error_code ec;
  const net::ip::address a = d_->acceptor.local_endpoint(ec).address();
  const std::string host = a.is_v6() ? "[" + a.to_string() + "]" : a.to_string();
  return "http://" + host + ":" + std::to_string(port()) + "/";
}

void Server::run() {
  std::thread second([this] { d_->io.run(); });
  d_->io.run();
  second.join();
  d_->pool->stop();
}

void Server::stop() {
  if (d_->stopped.exchange(true)) return;
  net::post(d_->io, [d = d_.get()] {
    beast::error_code ec;
    d->acceptor.close(ec);
    if (d->signals) d->signals->cancel(ec);
    d->io.stop();
  });
}

}  // namespace albedra::serve
