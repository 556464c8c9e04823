/*
 * Counts requests and service events and renders them as Prometheus text. request() updates the
 * per-route counts and the latency histogram under one mutex, and render() holds the same mutex,
 * so these agree with each other in a scrape. The other counters are atomics read one by one while
 * the text is built, and the store's own figures arrive as an argument.
 */
#include "Metrics.h"

#include <sstream>

namespace scores {

void Metrics::request(const std::string& route, int status, double seconds) {
    std::lock_guard lock(m_);
    // A new pair starts at 0 and stays for the object's life, so each distinct route string adds a
    // lasting series.
    requests_[{route, status}]++;
    // Prometheus buckets are cumulative: 0.03 s counts in 0.05 and in each larger bound up to 2.5.
    // A request of 3 s fits none and shows just in +Inf, which render() takes from count_.
    for (size_t i = 0; i < kBuckets.size(); ++i)
        if (seconds <= kBuckets[i]) buckets_[i]++;
    count_++;
    sum_ += seconds;
}

std::string Metrics::render(const StoreStats& store) const {
    std::ostringstream o;
    std::lock_guard lock(m_);
    o << "# HELP quiver_scores_requests_total Requests answered, by route and status.\n"
         "# TYPE quiver_scores_requests_total counter\n";
    for (auto& [k, n] : requests_)
        o << "quiver_scores_requests_total{route=\"" << k.first << "\",status=\"" << k.second << "\"} " << n << "\n";
    o << "# HELP quiver_scores_request_duration_seconds Time from a whole request read to its reply queued.\n"
         "# TYPE quiver_scores_request_duration_seconds histogram\n";
    for (size_t i = 0; i < kBuckets.size(); ++i)
        o << "quiver_scores_request_duration_seconds_bucket{le=\"" << kBuckets[i] << "\"} " << buckets_[i] << "\n";
    o << "quiver_scores_request_duration_seconds_bucket{le=\"+Inf\"} " << count_ << "\n"
      << "quiver_scores_request_duration_seconds_sum " << sum_ << "\n"
      << "quiver_scores_request_duration_seconds_count " << count_ << "\n";
    auto one = [&](const char* name, const char* type, const char* help, int64_t v) {
        o << "# HELP " << name << " " << help << "\n# TYPE " << name << " " << type << "\n" << name << " " << v << "\n";
    };
    one("quiver_scores_store_errors_total", "counter", "Requests answered 503 because the store failed.",
        storeErrors_.load());
    one("quiver_scores_rate_limited_total", "counter", "Requests answered 429.", rateLimited_.load());
    one("quiver_scores_store_reconnects_total", "counter", "Store connections opened again after a failure.",
        store.reconnects);
    one("quiver_scores_store_failovers_total", "counter", "Times the store moved to another Redis primary.",
        store.failovers);
    one("quiver_scores_connections_open", "gauge", "Client connections open now.", open_.load());
    one("quiver_scores_unverified_total", "counter",
        "Scores posted with a valid hash that the board does not rank (only verified replays count).",
        unverified_.load());
    return o.str();
}

} // namespace scores
