// The stream buffers behind a run's legacy outputs: one that forwards (or discards), one
// that also keeps what was written since the last mark, for the error records of a run that
// stops.
#pragma once

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

namespace albedra {

// A stream buffer that forwards to another (or to none) and keeps what was written since
// the last mark, for the error records of a run that stops.
class TailBuf : public std::streambuf {
 public:
  explicit TailBuf(std::ostream* to) : to_(to ? to->rdbuf() : nullptr) { tail_.reserve(4096); }
  void mark() {
    tail_.clear();
    if (units_ != nullptr) seen_ = *units_;
  }
  // A count of units (the run's steps) each of which starts the tail again as a mark does:
  // looked at when something is written or the tail is read, not at every unit.  Null: none.
  void watch(const uint64_t* units) {
    units_ = units;
    seen_ = units != nullptr ? *units : 0;
  }
  const std::string& tail() {
    catch_up();
    return tail_;
  }

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char ch = static_cast<char>(c);
    xsputn(&ch, 1);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (to_ != nullptr) to_->sputn(s, n);
    catch_up();
    if (tail_.size() < 65536) tail_.append(s, static_cast<std::size_t>(n));
    return n;
  }
  int sync() override { return to_ != nullptr ? to_->pubsync() : 0; }

 private:
  // the units begun since the tail last started again: it starts again now
  void catch_up() {
    if (units_ != nullptr && *units_ != seen_) {
      tail_.clear();
      seen_ = *units_;
    }
  }
  std::streambuf* to_;
  std::string tail_;
  const uint64_t* units_ = nullptr;
  uint64_t seen_ = 0;
};

// Forwards to another stream buffer, or discards.
class ForwardBuf : public std::streambuf {
 public:
  explicit ForwardBuf(std::ostream* to) : to_(to ? to->rdbuf() : nullptr) {}

 protected:
  int overflow(int c) override {
    if (c != traits_type::eof() && to_ != nullptr) to_->sputc(static_cast<char>(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (to_ != nullptr) to_->sputn(s, n);
    return n;
  }
  int sync() override { return to_ != nullptr ? to_->pubsync() : 0; }

 private:
  std::streambuf* to_;
};

}  // namespace albedra
