#pragma once
// The event-driven HTTP/1.1 server (Boost.Beast on Asio): a few I/O threads own every connection, so
// an idle or slow client costs a socket and a buffer, never a thread; store work runs on a bounded
// worker pool. Keep-alive and pipelined requests are answered in order; a body above the limit gets
// 413 without being read; SIGTERM stops accepting, lets requests in flight finish, then returns.
#include "Http.h"
#include "Metrics.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace scores {

struct ServerConfig {
    std::string bind = "127.0.0.1";
    int port = 0;
    size_t ioThreads = 2;
    size_t workers = 32;
    size_t maxBody = 1 << 20;
    double idleTimeout = 60;
    std::vector<std::string> trustedProxies; // addresses or CIDR ranges
    bool proxyProtocol = false;
};

class HttpServer {
  public:
    using Handler = std::function<http::Response(const http::Request&)>;
    // handler runs on the worker pool; paths for which quick() holds are answered on the I/O thread.
    HttpServer(ServerConfig config, Handler handler, std::function<bool(const std::string& path)> quick,
               Metrics& metrics);
    ~HttpServer();
    // Binds and listens; false with a reason when it cannot (bad address, port taken).
    bool listen(std::string& error);
    int port() const;
    // Serves until SIGTERM/SIGINT or stop(), then drains: no new connection, requests in flight are
    // answered (with Connection: close), idle connections close; returns within about 4.5 s.
    void run();
    // Starts the drain from any thread.
    void stop();
    // Called once when the drain begins (the readiness check turns 503 from then on).
    std::function<void()> onDrain;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// True when addr lies in one of the ranges ("10.0.0.5", "10.0.0.0/8", "::1", "fd00::/8").
bool addressIn(const std::string& addr, const std::vector<std::string>& ranges);
// "10.0.0.5", "10.0.0.0/8", "fd00::/8": an address, or one with a prefix length that fits it.
bool validRange(const std::string& range);

} // namespace scores
