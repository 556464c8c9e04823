// quiver-scores as a server: its command line, keep-alive and pipelined requests, thousands of idle
// and keep-alive connections, body limits, the stop on SIGTERM, the balancer's checks, metrics,
// request log lines, client addresses behind a balancer, and rate limits over HTTP.
#include "ServiceFixture.h"

namespace {

using nlohmann::json;
using svc::Proc;
using svc::Socket;

// Extra must hold whole header lines, each with its own CRLF, because the blank line appended
// after it ends the request. No Connection header is sent, so HTTP/1.1 keeps the connection open
// and several results can be joined into one pipelined batch.
std::string get(const std::string& target, const std::string& extra = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

// Complete HTTP responses in s (each with a Content-Length body).
int responses(const std::string& s) {
    int n = 0;
    size_t at = 0;
    for (;;) {
        // Each search starts at the end of the last counted response. If the blank line after the
        // headers has not arrived yet, the count so far stands, so receive predicates can call
        // this again on a growing buffer.
        size_t end = s.find("\r\n\r\n", at);
        if (end == std::string::npos) return n;
        // The find may run on into a later response, so a match counts only when it lies before
        // this response's header end. Otherwise the length is 0. The 16 skips the header name,
        // colon and space.
        size_t cl = s.find("Content-Length: ", at);
        size_t len = cl != std::string::npos && cl < end ? std::stoul(s.substr(cl + 16)) : 0;
        // A response whose body is still partly on its way is not counted. With headers ending at
        // 34 and Content-Length 2, the text must reach 34 + 4 + 2 = 40 bytes; at 39 it is still
        // incomplete.
        if (s.size() < end + 4 + len) return n;
        ++n;
        at = end + 4 + len;
    }
}

// Gives each test its own directory and a service that the test starts itself, with the flags it
// needs.
struct ServerTest : ::testing::Test {
    std::string dir;
    svc::Service service;
    void SetUp() override { dir = test::freshDir("server"); }
    void TearDown() override {
        // The process goes first, so that it no longer uses the database when the directory is
        // removed. SIGKILL does not depend on the service still being able to stop in an orderly
        // way.
        service.proc.kill(SIGKILL);
        std::filesystem::remove_all(dir);
    }
    void start(std::vector<std::string> extra = {}, std::vector<std::string> env = {}) {
        // The database flag goes in front of the test's own flags, and is passed even when a test
        // picks the redis backend.
        extra.insert(extra.begin(), {"--db", dir + "/s.sqlite3"});
        ASSERT_TRUE(service.start(extra, env)) << service.proc.rest(1, 1);
    }
    httplib::Result fetch(const std::string& target, const httplib::Headers& h = {}) {
        // A new client per call means a new connection per call; tests that want keep-alive make
        // their own client.
        httplib::Client c("127.0.0.1", service.port);
        return c.Get(target, h);
    }
};

TEST_F(ServerTest, CommandLineConventions) {
    Proc help;
    ASSERT_TRUE(help.start({QUIVER_SCORES_EXE, "--help"}));
    EXPECT_EQ(help.wait(10), 0);
    std::string text = help.rest(0, 1);
    for (const char* flag : {"--bind", "--port", "--backend", "--db", "--redis-host", "--redis-port", "--redis-sentinel",
                             "--redis-master", "--redis-min-replicas", "--read-replicas", "--log-level", "--max-body",
                             "--device-rate", "--address-rate", "--trusted-proxy", "--proxy-protocol", "--mediation",
                             "--settings", "--threads", "--stop-with", "--version"})
        EXPECT_NE(text.find(flag), std::string::npos) << flag;
    EXPECT_NE(text.find("8765"), std::string::npos);    // defaults are shown
    EXPECT_NE(text.find("1048576"), std::string::npos);
    EXPECT_NE(text.find("QUIVER_SCORES_BIND"), std::string::npos);
    EXPECT_NE(text.find("Exit status"), std::string::npos);

    Proc version;
    ASSERT_TRUE(version.start({QUIVER_SCORES_EXE, "--version"}));
    EXPECT_EQ(version.wait(10), 0);
    EXPECT_EQ(version.rest(0, 1).rfind("quiver-scores ", 0), 0u);

    // One case for each kind of refusal: an unknown flag, a port that is no number, a port above
    // 65535, an unknown level, a sentinel without a port, an IPv4 prefix longer than 32, and a
    // flag that does not go with the chosen backend.
    for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{{"--colour"},
                                                                              {"--port", "http"},
                                                                              {"--port=70000"},
                                                                              {"--log-level", "loud"},
                                                                              {"--redis-sentinel", "nohost"},
                                                                              {"--trusted-proxy", "10.0.0.0/33"},
                                                                              {"--backend", "sqlite", "--read-replicas"}}) {
        Proc p;
        // With the executable in front, bad[1] is the first flag of the case, which names it in
        // the failure messages.
        bad.insert(bad.begin(), QUIVER_SCORES_EXE);
        ASSERT_TRUE(p.start(bad));
        EXPECT_EQ(p.wait(10), 2) << bad[1];
        EXPECT_NE(p.rest(1, 1).find("Usage"), std::string::npos) << bad[1];
        // The usage text for a bad command line must come on output 1 alone; output 0 is where
        // --help and --version write.
        EXPECT_EQ(p.rest(0, 1), "") << bad[1];
    }

    // --flag=value and QUIVER_SCORES_* both work; the command line wins over the environment.
    start({"--log-level=info"}, {"QUIVER_SCORES_LOG_LEVEL=off", "QUIVER_SCORES_MAX_BODY=10"});
    httplib::Client c("127.0.0.1", service.port);
    // The body is 17 bytes, above the 10 set in the environment, so 413 shows that the variable
    // was read. The request line looked for next shows the flag's info level beating the
    // variable's off.
    EXPECT_EQ(c.Post("/api/services/listadv", "modeid=35&limit=3", "application/x-www-form-urlencoded")->status, 413);
    EXPECT_TRUE(service.proc.waitFor(1, "msg=request"));
}

TEST_F(ServerTest, PipelinedRequestsAreAnsweredInOrder) {
    start();
    Socket s(service.port);
    std::string batch = get("/api/services/getrank?" + svc::scoreQuery("p", 0, "")) + get("/health") +
                        get("/api/services/mediation?gameid=33&os=0") + get("/nowhere") +
                        get("/api/services/userscore?" + svc::scoreQuery("p", 9, "Pip"));
    // All five requests leave in one send, before any answer is read, so the service has to split
    // them itself and keep their order.
    ASSERT_TRUE(s.send(batch));
    std::string got = s.receive([](const std::string& g) { return responses(g) >= 5; });
    ASSERT_EQ(responses(got), 5) << got;
    // Each answer is known by a text of its own. The mediation and userscore bodies hold the same
    // two fields in opposite order, so neither pattern can match the other's body.
    size_t a = got.find(R"({"rank":0,"score":0,"status":true})"), b = got.find("\r\n\r\nok"),
           c = got.find(R"({"status":true,"data":[]})"), d = got.find("404 Not Found"), e = got.find(R"("data":[],"status":true)");
    // Checking e alone is enough: npos is the largest size_t, so once e is a real position, the
    // chain of comparisons fails if an earlier text is missing.
    ASSERT_NE(e, std::string::npos) << got;
    EXPECT_TRUE(a < b && b < c && c < d && d < e) << got;
}

TEST_F(ServerTest, IdleAndKeepAliveConnectionsStarveNobody) {
    start();
    // Both vectors stay in scope until the metrics are read, because the gauge at the end counts
    // these connections as open.
    std::vector<Socket> idle, kept;
    for (int i = 0; i < 500; ++i) { // connected, then silent or stuck half-way through a request
        idle.emplace_back(service.port);
        ASSERT_GE(idle.back().fd, 0);
        if (i % 2) idle.back().send("GET /api/services/userscore?deviceid=slow");
    }
    // All 2000 requests are sent before the first answer is read, so the service has many
    // connections to serve at once.
    for (int i = 0; i < 2000; ++i) {
        kept.emplace_back(service.port);
        ASSERT_TRUE(kept.back().send(get("/health")));
    }
    for (auto& k : kept)
        ASSERT_EQ(responses(k.receive([](const std::string& g) { return responses(g) >= 1; })), 1);
    std::vector<double> ms;
    httplib::Client c("127.0.0.1", service.port);
    for (int i = 0; i < 5; ++i) {
        auto t0 = svc::Clock::now();
        auto r = c.Get("/api/services/userscore?" + svc::scoreQuery("n" + std::to_string(i), 10 + i, "Normal"));
        ms.push_back(std::chrono::duration<double, std::milli>(svc::Clock::now() - t0).count());
        ASSERT_TRUE(r && r->status == 200);
    }
    // After sorting, ms[2] is the median of the five, so up to two slow outliers do not fail the
    // test.
    std::sort(ms.begin(), ms.end());
    EXPECT_LT(ms[2], 100) << "median of 5 requests, ms";
    auto m = fetch("/metrics");
    EXPECT_NE(m->body.find("quiver_scores_connections_open 25"), std::string::npos); // 2500 and a few
}

TEST_F(ServerTest, BodiesAboveTheLimitGet413Unread) {
    start();
    // The header alone is enough for the answer: none of the body is sent.
    Socket big(service.port);
    ASSERT_TRUE(big.send("POST /api/services/logadv HTTP/1.1\r\nHost: x\r\nContent-Type: "
                         "application/x-www-form-urlencoded\r\nContent-Length: 104857600\r\n\r\n"));
    EXPECT_EQ(big.receive([](const std::string& g) { return responses(g) >= 1; }).rfind("HTTP/1.1 413", 0), 0u);
    // A chunked body is cut off where it passes the limit.
    Socket chunked(service.port);
    ASSERT_TRUE(chunked.send("POST /api/services/logadv HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"));
    std::string chunk(64 * 1024, 'a');
    char size[16];
    // A chunk is announced by its size in hex: 65536 becomes 10000 and a CRLF.
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    // Sixteen chunks of 65536 bytes make 1048576, exactly the default limit, and the seventeenth
    // passes it. The loop also ends when a send fails, since the service may answer and close
    // before everything is written.
    for (int i = 0; i < 17 && chunked.send(size + chunk + "\r\n"); ++i) {
    }
    EXPECT_EQ(chunked.receive([](const std::string& g) { return responses(g) >= 1; }).rfind("HTTP/1.1 413", 0), 0u);
    // Ten clients pushing 100 MB each do not grow the service.
    std::vector<std::thread> pushers;
    for (int i = 0; i < 10; ++i)
        pushers.emplace_back([&] {
            Socket s(service.port);
            s.send("POST /api/services/logadv HTTP/1.1\r\nHost: x\r\nContent-Length: 104857600\r\n\r\n");
            std::string mb(1 << 20, 'x');
            // A hundred pieces of 1 MiB match the announced 104857600 bytes; a pusher gives up at
            // the first failed send.
            for (int k = 0; k < 100 && s.send(mb); ++k) {
            }
        });
    for (auto& t : pushers)
        t.join();
    std::ifstream status("/proc/" + std::to_string(service.proc.pid()) + "/status");
    long rssKb = 0;
    // VmHWM is the peak resident size in kB, so memory that was used and given back still shows.
    // It has to be read while the process lives, and the bound is 150 MiB against the 1000 MiB
    // offered.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) rssKb = std::stol(line.substr(6));
    EXPECT_LT(rssKb, 150 * 1024);
    // At the limit a body is read and answered.
    httplib::Client c("127.0.0.1", service.port);
    // Exactly 1048576 bytes must pass: the limit itself is allowed, and only more than that is
    // refused.
    auto r = c.Post("/api/services/listadv", std::string(1 << 20, 'a'), "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

TEST_F(ServerTest, MetricsAndRequestLog) {
    start({"--log-level", "info"});
    httplib::Client c("127.0.0.1", service.port);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(c.Get("/api/services/userscore?" + svc::scoreQuery("m", 5, "Em"))->status, 200);
    ASSERT_EQ(c.Get("/api/services/userscore?deviceid=m&gameid=33&score=5&modeid=35&hash=bad")->status, 403);
    ASSERT_EQ(c.Get("/health")->status, 200);
    ASSERT_EQ(c.Get("/ready")->body, "ready");
    std::string m = c.Get("/metrics")->body;
    EXPECT_NE(m.find(R"(quiver_scores_requests_total{route="/api/services/userscore",status="200"} 2)"),
              std::string::npos)
        << m;
    EXPECT_NE(m.find(R"(quiver_scores_requests_total{route="/api/services/userscore",status="403"} 1)"),
              std::string::npos);
    // Five requests came before this one: two accepted scores, one refused, /health and /ready.
    // The /metrics request is not yet in its own count.
    EXPECT_NE(m.find("quiver_scores_request_duration_seconds_count 5"), std::string::npos) << m;
    EXPECT_NE(m.find("# TYPE quiver_scores_store_errors_total counter"), std::string::npos);
    EXPECT_NE(m.find("quiver_scores_store_failovers_total 0"), std::string::npos);
    // The log is read only after the process has ended, so no line can still be on its way.
    service.proc.kill(SIGTERM);
    ASSERT_EQ(service.proc.wait(6), 0);
    std::string log = service.proc.rest(1, 1);
    // The five lines are the three userscore requests, /ready and /metrics, so this five is not
    // made up like the one in the metrics.
    EXPECT_EQ(svc::countOf(log, "msg=request"), 5) << log; // /health has none
    EXPECT_EQ(svc::countOf(log, "route=/health"), 0);
    EXPECT_NE(log.find("route=/api/services/userscore status=403"), std::string::npos) << log;
    EXPECT_NE(log.find("client=127.0.0.1"), std::string::npos);
}

TEST_F(ServerTest, NoRequestLogByDefault) {
    start();
    ASSERT_EQ(fetch("/api/services/userscore?" + svc::scoreQuery("q", 5, "Q"))->status, 200);
    service.proc.kill(SIGTERM);
    ASSERT_EQ(service.proc.wait(6), 0);
    EXPECT_EQ(service.proc.rest(1, 1), "");
}

// The client address is the balancer's word only when the balancer is trusted.
TEST_F(ServerTest, ClientAddressBehindATrustedBalancer) {
    start({"--log-level", "info", "--trusted-proxy", "10.9.9.9,127.0.0.0/8"});
    fetch("/api/services/mediation", {{"X-Forwarded-For", "198.51.100.1, 203.0.113.7, 127.0.0.2"}});
    EXPECT_TRUE(service.proc.waitFor(1, "client=203.0.113.7"));
    // Without --trusted-proxy the same kind of header has no effect, and the address of the
    // connection itself is logged.
    svc::Service plain;
    ASSERT_TRUE(plain.start({"--db", dir + "/p.sqlite3", "--log-level", "info"}));
    httplib::Client c("127.0.0.1", plain.port);
    c.Get("/api/services/mediation", {{"X-Forwarded-For", "203.0.113.7"}});
    EXPECT_TRUE(plain.proc.waitFor(1, "client=127.0.0.1"));

    svc::Service proxied;
    ASSERT_TRUE(proxied.start({"--db", dir + "/q.sqlite3", "--log-level", "info", "--proxy-protocol",
                               "--trusted-proxy", "127.0.0.1"}));
    Socket v1(proxied.port);
    // The PROXY line is sent once, ahead of the first request, and holds for the connection; the
    // two requests after it are parsed as usual.
    v1.send("PROXY TCP4 192.0.2.9 127.0.0.1 5555 80\r\n" + get("/api/services/mediation") + get("/health"));
    EXPECT_EQ(responses(v1.receive([](const std::string& g) { return responses(g) >= 2; })), 2);
    EXPECT_TRUE(proxied.proc.waitFor(1, "client=192.0.2.9"));
    Socket v2(proxied.port);
    // The lengths are given by hand because both pieces contain zero bytes; built from the bare
    // literals, the strings would stop at 4 and 5 bytes.
    std::string h("\r\n\r\n\0\r\nQUIT\n\x21\x11\x00\x0c", 16);
    h += std::string("\xc6\x33\x64\x05\x7f\x00\x00\x01\x15\xb3\x00\x50", 12); // 198.51.100.5 -> 127.0.0.1
    v2.send(h + get("/api/services/mediation"));
    EXPECT_EQ(responses(v2.receive([](const std::string& g) { return responses(g) >= 1; })), 1);
    EXPECT_TRUE(proxied.proc.waitFor(1, "client=198.51.100.5"));
}

TEST_F(ServerTest, RateLimitsAnswer429WithRetryAfter) {
    // Half a token a second means one token takes two seconds, hence the Retry-After of 2 below.
    // The calls must follow each other well within that time, or a refill would change the counts.
    start({"--device-rate", "0.5", "--device-burst", "2", "--address-rate", "0.5", "--address-burst", "4"});
    auto q = [&](const std::string& d) { return fetch("/api/services/topscore?" + svc::scoreQuery(d, 0, "")); };
    EXPECT_EQ(q("a")->status, 200);
    EXPECT_EQ(q("a")->status, 200);
    auto refused = q("a");
    EXPECT_EQ(refused->status, 429);
    EXPECT_EQ(refused->get_header_value("Retry-After"), "2");
    EXPECT_EQ(q("b")->status, 200);
    // This is the fourth request to take from the address's burst of 4, after two from a and one
    // from b. The refused request from a took nothing, or this one would be turned away.
    EXPECT_EQ(q("c")->status, 200);
    EXPECT_EQ(q("d")->status, 429); // the address's bucket is empty now
    EXPECT_EQ(fetch("/api/services/mediationnew?gameid=33")->status, 200); // no store, no bucket
}

TEST_F(ServerTest, SigtermFinishesRequestsInFlightThenExits) {
    if (!test::RedisServer::available()) GTEST_SKIP() << "redis-server is not installed";
    // Redis is the store here because its process can be paused from outside, which holds a
    // request in flight for as long as the test needs.
    test::RedisServer redis;
    ASSERT_TRUE(redis.start());
    start({"--backend", "redis", "--redis-port", std::to_string(redis.port)});
    auto one = [](const std::string& g) { return responses(g) >= 1; };
    Socket kept(service.port), inflight(service.port);
    // An answered request on each connection proves that the service has accepted both before it
    // is told to stop listening.
    ASSERT_TRUE(kept.send(get("/health")) && inflight.send(get("/health")));
    ASSERT_EQ(responses(kept.receive(one)), 1);
    ASSERT_EQ(responses(inflight.receive(one)), 1);
    redis.child.signal(SIGSTOP); // the next store call waits
    ASSERT_TRUE(inflight.send(get("/api/services/userscore?" + svc::scoreQuery("t", 77, "Term"))));
    auto t0 = svc::Clock::now();
    service.proc.kill(SIGTERM);
    // A connection that was already open still gets an answer during the stop: 503, so that a
    // balancer turns away, and a close.
    ASSERT_TRUE(kept.send(get("/ready")));
    std::string ready = kept.receive(one);
    EXPECT_EQ(ready.rfind("HTTP/1.1 503", 0), 0u) << ready;
    EXPECT_NE(ready.find("Connection: close"), std::string::npos);
    // A negative fd means the connection was refused. This comes after the 503, which shows that
    // the stop has begun.
    EXPECT_LT(Socket(service.port).fd, 0); // no longer accepting
    // Redis has to run again before the answer is awaited, since the held request cannot finish
    // without it.
    redis.child.signal(SIGCONT);
    std::string answer = inflight.receive(one, 5);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("\"status\":true"), std::string::npos) << answer;
    EXPECT_EQ(service.proc.wait(5), 0);
    // The clock started before SIGTERM, so the five seconds cover the pause of Redis, the held
    // request and the exit.
    EXPECT_LT(std::chrono::duration<double>(svc::Clock::now() - t0).count(), 5.0);
}

} // namespace
