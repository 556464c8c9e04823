/*
 * Accepts TCP connections and carries HTTP requests from them to one handler and its replies back.
 * Each connection is a Session that loops from reading a header through an optional body, dispatch
 * and reply to the next header, held alive by the shared pointer in its pending callback. Quick
 * paths run the handler on the I/O thread, other paths on a worker pool whose result is posted
 * back to the session's strand. Shutdown is a timed drain that stops accepting, closes idle
 * sessions after a grace period and stops the I/O context once no session is left or the deadline
 * passes. listen must succeed before run, which blocks until that stop.
 */
#include "HttpServer.h"

#include "Log.h"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_set>

namespace scores {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// A header that outgrows this makes the read fail, and the connection closes without a reply.
constexpr size_t kHeaderLimit = 16 * 1024;
constexpr auto kBodyTimeout = std::chrono::seconds(30);
constexpr auto kDrainGrace = std::chrono::milliseconds(500); // idle connections may still send one
// Counted from the start of the drain, so it includes the grace: busy sessions get about 4000 ms
// after the idle ones are closed.
constexpr auto kDrainDeadline = std::chrono::milliseconds(4500);

// An IPv4 address mapped into IPv6, as a dual-stack socket reports it, becomes plain IPv4. Without
// that it would have the wrong family for an IPv4 range.
std::optional<net::ip::address> parseAddress(const std::string& s) {
    boost::system::error_code ec;
    auto a = net::ip::make_address(s, ec);
    if (ec) return std::nullopt;
    if (a.is_v6() && a.to_v6().is_v4_mapped()) return net::ip::address(net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6()));
    return a;
}

// Compares the leading prefix bits one by one. Addresses of different families don't match, and a
// range without a slash has to match in full.
bool inRange(const net::ip::address& a, const std::string& range) {
    auto slash = range.find('/');
    auto base = parseAddress(range.substr(0, slash));
    if (!base || base->is_v4() != a.is_v4()) return false;
    int bits = a.is_v4() ? 32 : 128;
    if (slash != std::string::npos) {
        try {
            bits = std::stoi(range.substr(slash + 1));
        } catch (...) {
            return false;
        }
    }
    auto bytesOf = [](const net::ip::address& x) {
        std::vector<unsigned char> v;
        if (x.is_v4()) {
            auto b = x.to_v4().to_bytes();
            v.assign(b.begin(), b.end());
        } else {
            auto b = x.to_v6().to_bytes();
            v.assign(b.begin(), b.end());
        }
        return v;
    };
    auto x = bytesOf(a), y = bytesOf(*base);
    for (int i = 0; i < bits && i < int(x.size()) * 8; ++i) {
        // Bits count from the most significant one of the first byte: with a prefix of 20 the last
        // one compared is i = 19, which is byte 2, bit 4.
        int byte = i / 8, bit = 7 - i % 8;
        if (((x[byte] >> bit) & 1) != ((y[byte] >> bit) & 1)) return false;
    }
    return true;
}

} // namespace

// Checks the form that inRange relies on: an address, alone or with a decimal prefix that fits its
// family, so 33 is refused for IPv4.
bool validRange(const std::string& range) {
    auto slash = range.find('/');
    auto base = parseAddress(range.substr(0, slash));
    if (!base) return false;
    if (slash == std::string::npos) return true;
    std::string bits = range.substr(slash + 1);
    // At most three digits keeps the stoi below from throwing on overflow, and digits only rules
    // out signs and blanks.
    if (bits.empty() || bits.size() > 3 || bits.find_first_not_of("0123456789") != std::string::npos) return false;
    return std::stoi(bits) <= (base->is_v4() ? 32 : 128);
}

// Text that is no address is in no range; that covers the empty peer of a socket whose remote end
// could not be read.
bool addressIn(const std::string& addr, const std::vector<std::string>& ranges) {
    auto a = parseAddress(addr);
    if (!a) return false;
    for (auto& r : ranges)
        if (inRange(*a, r)) return true;
    return false;
}

class Session;

// State shared by all sessions and I/O threads. Sessions hold a plain reference to it, so it has
// to outlive every one of them, including those destroyed along with the I/O context's queue.
struct HttpServer::Impl {
    ServerConfig cfg;
    Handler handler;
    std::function<bool(const std::string&)> quick;
    Metrics& metrics;
    HttpServer* owner = nullptr;

    // Before the I/O context: sessions still queued in it at its end unregister themselves here.
    std::mutex m;
    // Plain pointers, so the set keeps no session alive; each session removes itself in its
    // destructor. Guarded by m.
    std::unordered_set<Session*> sessions;
    // Set first: no new connections, and replies from now on end their connection. Atomic because
    // session strands read it without the lock.
    std::atomic<bool> draining{false};
    // Set once the grace has passed: from then on no session starts waiting for another request.
    std::atomic<bool> graceOver{false};
    int boundPort = 0;

    net::io_context ioc;
    // Empty until run() creates the pool, which is why the destructor tests it.
    std::optional<net::thread_pool> workers;
    tcp::acceptor acceptor{ioc};
    net::signal_set signals{ioc, SIGTERM, SIGINT};
    net::steady_timer drainTimer{ioc};

    Impl(ServerConfig c, Handler h, std::function<bool(const std::string&)> q, Metrics& mt)
        : cfg(std::move(c)), handler(std::move(h)), quick(std::move(q)), metrics(mt) {}

    void accept();
    void beginDrain();
    void closeIdle();
    void sessionGone(Session* s);
    void finishIfEmpty();
};

// One client connection. Everything it does runs on its own strand.
class Session : public std::enable_shared_from_this<Session> {
  public:
    // client_ starts as the peer and may be replaced by a PROXY header. trusted_ is settled here
    // from the peer alone, so nothing the client sends can change it.
    Session(tcp::socket socket, HttpServer::Impl& srv) : stream_(std::move(socket)), srv_(srv) {
        boost::system::error_code ec;
        auto ep = stream_.socket().remote_endpoint(ec);
        if (!ec) {
            auto a = ep.address();
            if (a.is_v6() && a.to_v6().is_v4_mapped()) a = net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6());
            peer_ = a.to_string();
        }
        client_ = peer_;
        trusted_ = !srv_.cfg.trustedProxies.empty() && addressIn(peer_, srv_.cfg.trustedProxies);
    }
    ~Session() { srv_.sessionGone(this); }

    // Separate from the constructor because shared_from_this works only once a shared_ptr owns the
    // session. The opened count here pairs with the closed count made when the destructor calls
    // sessionGone.
    void start() {
        {
            std::lock_guard lock(srv_.m);
            srv_.sessions.insert(this);
        }
        srv_.metrics.connectionOpened();
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
            if (self->srv_.cfg.proxyProtocol && self->trusted_)
                self->readProxyHeader();
            else
                self->readRequest();
        });
    }

    // From the drain: an idle connection closes now, a busy one after its reply.
    void drain() {
        // Posted to the strand because idle_ belongs to it and the caller runs elsewhere. A busy
        // session ignores this and ends through reply or readRequest.
        net::post(stream_.get_executor(), [self = shared_from_this()] {
            if (self->idle_) self->close();
        });
    }

  private:
    void readProxyHeader() {
        stream_.expires_after(std::chrono::seconds(10));
        stream_.async_read_some(buffer_.prepare(536), [self = shared_from_this()](beast::error_code ec, size_t n) {
            if (ec) return self->close();
            // Bytes of an incomplete header stay in buffer_, so the next read adds to them and
            // parsing starts again from the first byte.
            self->buffer_.commit(n);
            int r = self->parseProxyHeader();
            if (r < 0) return self->close();
            if (r == 0) return self->readProxyHeader();
            self->readRequest();
        });
    }

    // 1: header consumed, client_ set; 0: need more bytes; -1: not a PROXY header.
    int parseProxyHeader() {
        auto data = static_cast<const char*>(buffer_.data().data());
        size_t n = buffer_.size();
        static const char v2sig[12] = {'\r', '\n', '\r', '\n', '\0', '\r', '\n', 'Q', 'U', 'I', 'T', '\n'};
        if (n >= 1 && data[0] == 'P') {
            std::string s(data, std::min<size_t>(n, 108));
            // Compares only as many bytes as have arrived: "PRO" passes and waits for more, "POST"
            // fails at its second byte.
            if (std::string_view("PROXY ").substr(0, s.size()) != std::string_view(s).substr(0, 6)) return -1;
            auto end = s.find("\r\n");
            // The line end has to lie within the first 108 bytes; without one, a shorter buffer
            // waits and a longer one is refused.
            if (end == std::string::npos) return n >= 108 ? -1 : 0;
            // PROXY TCP4 SRC DST SPORT DPORT | PROXY UNKNOWN ...
            std::string line = s.substr(6, end - 6);
            auto sp = line.find(' ');
            std::string proto = line.substr(0, sp);
            if (proto == "TCP4" || proto == "TCP6") {
                auto sp2 = line.find(' ', sp + 1);
                if (auto a = parseAddress(line.substr(sp + 1, sp2 - sp - 1))) client_ = a->to_string();
                else return -1;
            } else if (proto != "UNKNOWN") {
                return -1;
            }
            // Takes the line and its CR LF and leaves what follows for the HTTP parser. For "PROXY
            // UNKNOWN" end is 13, so 15 bytes go, and client_ stays the peer.
            buffer_.consume(end + 2);
            return 1;
        }
        // The binary form has 16 fixed bytes: a 12-byte signature, version and command, family,
        // and a two-byte length. A mismatch in the signature bytes received so far is refused
        // without waiting for the rest.
        if (n < 16) return std::memcmp(data, v2sig, std::min<size_t>(n, 12)) == 0 ? 0 : -1;
        if (std::memcmp(data, v2sig, 12) != 0) return -1;
        auto u = reinterpret_cast<const unsigned char*>(data);
        if ((u[12] >> 4) != 2) return -1;
        // Big-endian length of what follows the fixed part: bytes 0 and 12 give 12, so 28 bytes
        // must be there before going on.
        size_t len = (size_t(u[14]) << 8) | u[15];
        if (n < 16 + len) return 0;
        bool proxyCmd = (u[12] & 0xF) == 1;
        int family = u[13] >> 4;
        // 12 bytes are two IPv4 addresses and two ports, 36 below the same for IPv6; the source
        // address comes first. Other commands and families leave client_ as it was, and their data
        // is still consumed.
        if (proxyCmd && family == 1 && len >= 12) {
            net::ip::address_v4::bytes_type b;
            std::memcpy(b.data(), u + 16, 4);
            client_ = net::ip::address_v4(b).to_string();
        } else if (proxyCmd && family == 2 && len >= 36) {
            net::ip::address_v6::bytes_type b;
            std::memcpy(b.data(), u + 16, 16);
            net::ip::address a = net::ip::address_v6(b);
            if (a.to_v6().is_v4_mapped()) a = net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6());
            client_ = a.to_string();
        }
        buffer_.consume(16 + len);
        return 1;
    }

    void readRequest() {
        // Catches a session whose reply was marked keep-alive just before the drain began and
        // finished after the grace. closeIdle may already have passed it by as busy.
        if (srv_.graceOver) return close();
        // A Beast parser serves one message, so each request gets a new one. buffer_ is kept,
        // since it may already hold the start of a pipelined request.
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        parser_->body_limit(srv_.cfg.maxBody);
        idle_ = true;
        // One limit for both the wait between requests and the arrival of the whole header.
        stream_.expires_after(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::duration<double>(srv_.cfg.idleTimeout)));
        bhttp::async_read_header(stream_, buffer_, *parser_,
                                 [self = shared_from_this()](beast::error_code ec, size_t) { self->onHeader(ec); });
    }

    void onHeader(beast::error_code ec) {
        idle_ = false;
        // Timing starts once the header is in, so the reported duration leaves out the idle wait
        // but includes reading the body.
        started_ = Clock::now();
        if (ec == bhttp::error::body_limit) return tooLarge(); // a Content-Length above the limit
        if (ec) return close();
        auto& req = parser_->get();
        keepAlive_ = req.keep_alive();
        if (auto len = parser_->content_length(); len && *len > srv_.cfg.maxBody) return tooLarge();
        // Nothing is left to read, as with a GET without a body.
        if (parser_->is_done()) return dispatch();
        stream_.expires_after(kBodyTimeout);
        auto readBody = [self = shared_from_this()] {
            bhttp::async_read(self->stream_, self->buffer_, *self->parser_,
                              [self](beast::error_code ec, size_t) {
                                  if (ec == bhttp::error::body_limit) return self->tooLarge();
                                  if (ec) return self->close();
                                  self->dispatch();
                              });
        };
        // Such a client holds its body back until told to go on, so the interim reply is written
        // in full before the body read starts. The callback holds cont because the write uses it
        // until then.
        if (beast::iequals(req[bhttp::field::expect], "100-continue")) {
            auto cont = std::make_shared<bhttp::response<bhttp::empty_body>>(bhttp::status::continue_, req.version());
            bhttp::async_write(stream_, *cont, [self = shared_from_this(), cont, readBody](beast::error_code ec, size_t) {
                if (ec) return self->close();
                readBody();
            });
            return;
        }
        readBody();
    }

    void tooLarge() {
        http::Response r;
        r.status = 413;
        r.route = "other";
        r.body = R"({"status":false,"error":"body too large"})";
        requestClient_ = client_;
        // The unread rest of the body would be taken for the next request, so the connection can't
        // be reused. discard_ makes finish() read some of it away first.
        keepAlive_ = false;
        discard_ = true;
        reply(std::move(r), parser_->get().version());
    }

    // Copies what the handler needs out of the parser, then drops the parser. The form is parsed
    // before the body is moved out, and version is taken before the reset that leaves m dangling.
    void dispatch() {
        auto& m = parser_->get();
        http::Request req;
        req.method = std::string(m.method_string());
        std::string target(m.target());
        auto q = target.find('?');
        req.path = target.substr(0, q);
        if (q != std::string::npos) http::parseQuery(target.substr(q + 1), req.params);
        // The 33 characters are the length of the form type itself, so a trailing charset
        // parameter doesn't prevent the match.
        if (m.method() == bhttp::verb::post &&
            beast::iequals(m[bhttp::field::content_type].substr(0, 33), "application/x-www-form-urlencoded"))
            http::parseQuery(m.body(), req.params);
        if (m.method() == bhttp::verb::post) req.body = std::move(m.body());
        req.client = clientOf(m["X-Forwarded-For"]);
        requestClient_ = req.client;
        unsigned version = m.version();
        parser_.reset();
        // Runs on the I/O thread and holds it up for the length of the call, so quick paths must
        // not block.
        if (srv_.quick && srv_.quick(req.path)) return reply(srv_.handler(req), version);
        net::post(*srv_.workers, [self = shared_from_this(), req = std::move(req), version] {
            http::Response res = self->srv_.handler(req);
            // The worker doesn't touch the stream or session state; the reply goes back to the
            // strand, where those may be used. self keeps the session alive meanwhile.
            net::post(self->stream_.get_executor(), [self, res = std::move(res), version]() mutable {
                self->reply(std::move(res), version);
            });
        });
    }

    // The client behind a trusted balancer: X-Forwarded-For read from the right, skipping the
    // balancers' own addresses. From anyone else the header means nothing.
    std::string clientOf(beast::string_view xff) {
        // With the PROXY protocol on, a client_ that differs from the peer came from that header
        // and takes precedence over X-Forwarded-For.
        if (!trusted_ || xff.empty() || (srv_.cfg.proxyProtocol && client_ != peer_)) return client_;
        std::string list(xff);
        std::string found = client_;
        size_t end = list.size();
        // With a list "A, B, C" where C is a trusted balancer and B is not, the first pass finds C
        // and goes on, the second finds B and stops; A is just what B claimed.
        while (end > 0) {
            size_t comma = list.rfind(',', end - 1);
            size_t begin = comma == std::string::npos ? 0 : comma + 1;
            std::string item = list.substr(begin, end - begin);
            item.erase(0, item.find_first_not_of(" \t"));
            item.erase(item.find_last_not_of(" \t") + 1);
            auto a = parseAddress(item);
            // An empty or unreadable entry ends the walk, and the last address found to its right
            // stands.
            if (!a) break;
            found = a->to_string();
            if (!addressIn(found, srv_.cfg.trustedProxies)) break;
            if (comma == std::string::npos) break;
            end = comma;
        }
        return found;
    }

    void reply(http::Response r, unsigned version) {
        double secs = std::chrono::duration<double>(Clock::now() - started_).count();
        srv_.metrics.request(r.route, r.status, secs);
        // Health checks are counted in the metrics but kept out of the log.
        if (r.route != "/health" && log::enabled(log::Level::Info))
            log::write(log::Level::Info, "request",
                       "route=" + log::quote(r.route) + " status=" + std::to_string(r.status) +
                           " ms=" + std::to_string(secs * 1000) + " client=" + log::quote(requestClient_));
        auto res = std::make_shared<bhttp::response<bhttp::string_body>>(bhttp::status(r.status), version);
        res->set(bhttp::field::content_type, r.contentType);
        for (auto& [k, v] : r.headers)
            res->set(k, v);
        res->body() = std::move(r.body);
        // Read once, so the header sent and the action after the write agree even if the drain
        // begins in between.
        bool keep = keepAlive_ && !srv_.draining;
        res->keep_alive(keep);
        // Sets the Content-Length from the body, so it must come after the body is in place.
        res->prepare_payload();
        stream_.expires_after(kBodyTimeout);
        bhttp::async_write(stream_, *res, [self = shared_from_this(), res, keep](beast::error_code ec, size_t) {
            if (ec) return self->close();
            if (!keep) return self->finish();
            self->readRequest();
        });
    }

    // After the last reply: a refused body is drained for a moment so the client reads the 413
    // instead of a reset.
    void finish() {
        boost::system::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        if (!discard_) return close();
        // Set once and not renewed in discardSome, so all discarding reads together get one
        // second.
        stream_.expires_after(std::chrono::seconds(1));
        discardSome();
    }
    void discardSome() {
        // Ends the discarding once more than 8 MiB (8388608 bytes) has been read, even within that
        // second.
        if (discarded_ > (size_t(8) << 20)) return close();
        stream_.async_read_some(net::buffer(sink_), [self = shared_from_this()](beast::error_code ec, size_t n) {
            if (ec) return self->close();
            self->discarded_ += n;
            self->discardSome();
        });
    }

    void close() {
        // Closing cancels pending operations, whose callbacks arrive with an error and call
        // close() again; the flag makes that harmless.
        if (closed_) return;
        closed_ = true;
        boost::system::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream_.close();
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    HttpServer::Impl& srv_;
    std::string peer_, client_, requestClient_;
    bool trusted_ = false;
    bool idle_ = false, keepAlive_ = false, closed_ = false, discard_ = false;
    size_t discarded_ = 0;
    std::array<char, 16384> sink_;
    Clock::time_point started_ = Clock::now();
};

// Keeps one accept pending and renews it after each connection. Each socket gets its own strand,
// so one session's callbacks don't overlap while different sessions run in parallel.
void HttpServer::Impl::accept() {
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        if (draining) return;
        if (ec) {
            // The acceptor was closed, so accepting ends here.
            if (ec == net::error::operation_aborted) return;
            // Out of descriptors and the like: wait a moment instead of spinning.
            static log::Throttle throttle;
            long held = 0;
            if (throttle.allow(held)) log::write(log::Level::Error, "accept failed", "cause=" + log::quote(ec.message()));
            auto t = std::make_shared<net::steady_timer>(ioc, std::chrono::milliseconds(50));
            t->async_wait([this, t](beast::error_code) { accept(); });
            return;
        }
        // Sends small replies at once instead of letting Nagle's algorithm hold them back. A
        // failure is ignored, since the connection works without it.
        socket.set_option(tcp::no_delay(true), ec);
        std::make_shared<Session>(std::move(socket), *this)->start();
        accept();
    });
}

void HttpServer::Impl::beginDrain() {
    // A signal and stop() can both get here; only the first call goes on.
    if (draining.exchange(true)) return;
    if (owner && owner->onDrain) owner->onDrain();
    boost::system::error_code ec;
    acceptor.close(ec);
    // Completes the signal wait with an error, which its callback in run() ignores.
    signals.cancel(ec);
    auto deadline = Clock::now() + kDrainDeadline;
    drainTimer.expires_after(kDrainGrace);
    drainTimer.async_wait([this, deadline](beast::error_code) {
        // Set before closeIdle, so a session that turns idle at this moment is caught either by
        // its own check in readRequest or by the posted drain.
        graceOver = true;
        closeIdle();
        finishIfEmpty();
        drainTimer.expires_at(deadline);
        drainTimer.async_wait([this](beast::error_code e) {
            if (!e) ioc.stop(); // what is still busy after the deadline is cut off
        });
    });
}

void HttpServer::Impl::closeIdle() {
    // Declared outside the lock: releasing the last pointer to a session runs its destructor,
    // which takes m in sessionGone and would deadlock if m were still held.
    std::vector<std::shared_ptr<Session>> all;
    {
        std::lock_guard lock(m);
        for (auto* s : sessions)
            if (auto p = s->weak_from_this().lock()) all.push_back(std::move(p));
    }
    for (auto& s : all)
        s->drain();
}

void HttpServer::Impl::sessionGone(Session* s) {
    metrics.connectionClosed();
    {
        std::lock_guard lock(m);
        sessions.erase(s);
    }
    // The last session to leave during the drain ends the server early instead of waiting for the
    // deadline. Nothing is posted to a stopped context, as when its queue is destroyed.
    if (draining && !ioc.stopped()) net::post(ioc, [this] { finishIfEmpty(); });
}

void HttpServer::Impl::finishIfEmpty() {
    // Before the grace is over an empty set doesn't end the server.
    if (!graceOver) return;
    std::lock_guard lock(m);
    if (sessions.empty()) ioc.stop();
}

HttpServer::HttpServer(ServerConfig config, Handler handler, std::function<bool(const std::string&)> quick,
                       Metrics& metrics)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(handler), std::move(quick), metrics)) {
    // Lets beginDrain reach onDrain, which is read when the drain starts and so may be set after
    // construction.
    impl_->owner = this;
}

HttpServer::~HttpServer() {
    impl_->ioc.stop();
    if (impl_->workers) impl_->workers->join();
}

// Opens, binds and listens in turn; the first failure skips the later steps and its cause ends up
// in error.
bool HttpServer::listen(std::string& error) {
    auto& a = impl_->acceptor;
    boost::system::error_code ec;
    auto addr = net::ip::make_address(impl_->cfg.bind, ec);
    if (ec) {
        error = "not an address: " + impl_->cfg.bind;
        return false;
    }
    tcp::endpoint ep(addr, static_cast<unsigned short>(impl_->cfg.port));
    a.open(ep.protocol(), ec);
    // SO_REUSEADDR only: a second service on a taken port must fail, not share it.
    if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(ep, ec);
    if (!ec) a.listen(4096, ec);
    if (ec) {
        error = "cannot listen on " + impl_->cfg.bind + ":" + std::to_string(impl_->cfg.port) + ": " + ec.message();
        return false;
    }
    // Read back from the socket, so a configured port of 0 yields the one the system picked.
    impl_->boundPort = a.local_endpoint().port();
    return true;
}

int HttpServer::port() const { return impl_->boundPort; }

void HttpServer::run() {
    auto& s = *impl_;
    s.workers.emplace(s.cfg.workers);
    s.signals.async_wait([&s](beast::error_code ec, int) {
        if (!ec) s.beginDrain();
    });
    s.accept();
    std::vector<std::thread> io;
    // Starts at 1 because the calling thread also serves: ioThreads = 4 starts three more.
    for (size_t i = 1; i < s.cfg.ioThreads; ++i)
        io.emplace_back([&s] { s.ioc.run(); });
    s.ioc.run();
    // Makes the other I/O threads return as well, so the joins below can't hang.
    s.ioc.stop();
    for (auto& t : io)
        t.join();
    // Store calls still running finish (each is bounded by the store's time limits); queued ones are
    // dropped, their connections are gone.
    s.workers->stop();
    s.workers->join();
}

// Only queues the drain and returns at once; the end of run() tells when it is complete.
void HttpServer::stop() {
    net::post(impl_->ioc, [this] { impl_->beginDrain(); });
}

} // namespace scores
