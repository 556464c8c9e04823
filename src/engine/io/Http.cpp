/*
 * Runs HTTP transfers over one libcurl multi handle without blocking the frame. get, postForm and
 * post each fill in a request and pass it to start, which sets up an easy handle and stores the
 * shared pointer in active_. Once a frame, poll moves the transfers on and gives finished ones to
 * finish, which records the outcome and has remove detach them; cancel reaches remove directly. A
 * request points back to its client only while its transfer is in flight, so an ended request can
 * outlive the client.
 */
#include "Http.h"

#include <algorithm>
#include <curl/curl.h>
#include <mutex>

namespace eng {

namespace {
const bool registered = [] {
    Engine::registerSubsystemFactory(24, [](Engine&) { return std::make_unique<HttpClient>(); });
    return true;
}();

// libcurl delivers a response in pieces, so each one is appended. Returning a count other than the
// size received would make libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

// Percent-encodes one name or value, so "a&b" becomes "a%26b" and cannot split the form. A null
// result from libcurl gives an empty string.
std::string escapeForm(CURL* easy, const std::string& s) {
    char* e = curl_easy_escape(easy, s.c_str(), static_cast<int>(s.size()));
    std::string out = e ? e : "";
    curl_free(e);
    return out;
}
} // namespace

// The easy handle goes before the header list, because libcurl uses that list without copying it.
HttpRequest::~HttpRequest() {
    if (easy_) curl_easy_cleanup(static_cast<CURL*>(easy_));
    if (headers_) curl_slist_free_all(static_cast<curl_slist*>(headers_));
}

void HttpRequest::cancel() {
    if (done_) return;
    done_ = true;
    error_ = "cancelled";
    if (client_) client_->remove(*this); // may release the last owner: nothing after this

}

HttpClient::HttpClient() {
    // libcurl's global setup is per process, while a client exists per engine.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
}

HttpClient::~HttpClient() {
    // Iterates over a copy because cancel() erases from active_. The easy handles must leave the
    // multi handle before it is cleaned up.
    auto left = active_;
    for (auto& r : left)
        r->cancel();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

std::shared_ptr<HttpRequest> HttpClient::get(std::string url) {
    std::shared_ptr<HttpRequest> r(new HttpRequest());
    r->url_ = std::move(url);
    return start(std::move(r));
}

std::shared_ptr<HttpRequest> HttpClient::postForm(std::string url, const FormFields& fields) {
    std::shared_ptr<HttpRequest> r(new HttpRequest());
    r->url_ = std::move(url);
    r->post_ = true;
    CURL* tmp = curl_easy_init();
    for (auto& [k, v] : fields) {
        // The fields {a: 1} and {b: x y} give "a=1&b=x%20y".
        if (!r->postBody_.empty()) r->postBody_ += '&';
        r->postBody_ += escapeForm(tmp, k) + "=" + escapeForm(tmp, v);
    }
    curl_easy_cleanup(tmp);
    return start(std::move(r));
}

std::shared_ptr<HttpRequest> HttpClient::post(std::string url, std::string body, std::string contentType) {
    std::shared_ptr<HttpRequest> r(new HttpRequest());
    r->url_ = std::move(url);
    r->post_ = true;
    r->postBody_ = std::move(body);
    r->contentType_ = std::move(contentType);
    return start(std::move(r));
}

std::shared_ptr<HttpRequest> HttpClient::start(std::shared_ptr<HttpRequest> r) {
    CURL* easy = curl_easy_init();
    if (!easy) {
        r->done_ = true;
        r->error_ = "cannot create a transfer";
        return r;
    }
    r->easy_ = easy;
    curl_easy_setopt(easy, CURLOPT_URL, r->url_.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &r->body_);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Lets poll get from a finished easy handle back to its request. The raw pointer stays valid
    // because active_ shares ownership until remove.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, r.get());
    if (r->post_) {
        // The explicit size lets the body contain zero bytes. POSTFIELDS keeps only the pointer,
        // so postBody_ must not change during the transfer.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(r->postBody_.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r->postBody_.c_str());
        if (!r->contentType_.empty()) {
            auto* h = curl_slist_append(nullptr, ("Content-Type: " + r->contentType_).c_str());
            // no "Expect: 100-continue" wait before a larger body
            h = curl_slist_append(h, "Expect:");
            r->headers_ = h;
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, h);
        }
    }
    CURLMcode mc = curl_multi_add_handle(static_cast<CURLM*>(multi_), easy);
    if (mc != CURLM_OK) {
        r->done_ = true;
        r->error_ = curl_multi_strerror(mc);
        return r;
    }
    r->client_ = this;
    active_.push_back(r);
    return r;
}

void HttpClient::poll() {
    if (active_.empty()) return;
    ++workPolls_;
    int running = 0;
    curl_multi_perform(static_cast<CURLM*>(multi_), &running);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(static_cast<CURLM*>(multi_), &left)) {
        if (m->msg != CURLMSG_DONE) continue;
        HttpRequest* r = nullptr;
        curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &r);
        if (!r) continue;
        std::string err;
        long status = 0;
        curl_easy_getinfo(m->easy_handle, CURLINFO_RESPONSE_CODE, &status);
        r->status_ = status;
        if (m->data.result != CURLE_OK)
            err = curl_easy_strerror(m->data.result);
        else if (status >= 400)
            err = "HTTP status " + std::to_string(status);
        // Must come last: removing the handle invalidates m, and the request may be destroyed with
        // its last owner.
        finish(*r, std::move(err));
    }
}

void HttpClient::finish(HttpRequest& r, std::string error) {
    r.error_ = std::move(error);
    r.done_ = true;
    remove(r);
}

void HttpClient::remove(HttpRequest& r) {
    if (r.easy_) {
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(r.easy_));
        curl_easy_cleanup(static_cast<CURL*>(r.easy_));
        r.easy_ = nullptr;
    }
    r.client_ = nullptr;
    // Keep the request alive until this erase returns: the vector may hold its last owner.
    auto keep = std::find_if(active_.begin(), active_.end(), [&](auto& p) { return p.get() == &r; });
    if (keep != active_.end()) {
        auto hold = *keep;
        active_.erase(keep);
    }
}

namespace Http {
HttpClient& client() {
    auto* c = Engine::get().subsystem<HttpClient>();
    if (!c) throw std::logic_error("the engine has no HTTP client");
    return *c;
}
std::shared_ptr<HttpRequest> get(std::string url) { return client().get(std::move(url)); }
std::shared_ptr<HttpRequest> postForm(std::string url, const FormFields& fields) {
    return client().postForm(std::move(url), fields);
}
std::shared_ptr<HttpRequest> post(std::string url, std::string body, std::string contentType) {
    return client().post(std::move(url), std::move(body), std::move(contentType));
}
} // namespace Http

} // namespace eng
