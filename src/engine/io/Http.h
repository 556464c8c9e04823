#pragma once
// Non-blocking HTTP requests (libcurl multi), advanced once a frame by the engine and awaited by
// routines (`co_await request`). A request owned by an abandoned routine is cancelled.
#include "../Engine.h"
#include "../Routine.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace eng {

class HttpClient;

class HttpRequest : public AsyncOperation {
  public:
    ~HttpRequest() override;
    bool isDone() const override { return done_; }
    // Stops the transfer; the request ends at once with the error "cancelled".
    void cancel() override;

    const std::string& url() const { return url_; }
    // Empty when the transfer succeeded with a status below 400; otherwise what went wrong.
    const std::string& error() const { return error_; }
    bool succeeded() const { return done_ && error_.empty(); }
    long status() const { return status_; } // HTTP status (0 when none arrived)
    const std::string& body() const { return body_; }

  private:
    friend class HttpClient;
    HttpRequest() = default;
    std::string url_;
    std::string postBody_;
    std::string contentType_; // empty: curl's form default
    bool post_ = false;
    bool done_ = false;
    std::string error_;
    std::string body_;
    long status_ = 0;
    void* easy_ = nullptr;
    void* headers_ = nullptr; // curl_slist of our own headers, kept until the transfer is freed
    HttpClient* client_ = nullptr;
};

// Form fields, sent in this order as application/x-www-form-urlencoded.
using FormFields = std::vector<std::pair<std::string, std::string>>;

// The engine's transfer pump; one per engine, polled in the input phase of each frame.
class HttpClient : public Subsystem {
  public:
    HttpClient();
    ~HttpClient() override;
    // Starts a GET (no body, no headers of our own).
    std::shared_ptr<HttpRequest> get(std::string url);
    // Starts a POST of the fields, each name and value percent-encoded.
    std::shared_ptr<HttpRequest> postForm(std::string url, const FormFields& fields);
    // Starts a POST of body as it stands, with this Content-Type.
    std::shared_ptr<HttpRequest> post(std::string url, std::string body, std::string contentType);
    // Advances every transfer without blocking; does nothing when none is in flight.
    void poll();
    size_t inFlight() const { return active_.size(); }
    // Number of polls that did transfer work (frames with nothing in flight do none).
    long long workPolls() const { return workPolls_; }
    void sampleInput() override { poll(); }

  private:
    friend class HttpRequest;
    std::shared_ptr<HttpRequest> start(std::shared_ptr<HttpRequest> r);
    void finish(HttpRequest& r, std::string error);
    void remove(HttpRequest& r);
    void* multi_ = nullptr;
    std::vector<std::shared_ptr<HttpRequest>> active_;
    long long workPolls_ = 0;
};

namespace Http {
// Shortcuts on the running engine's client.
std::shared_ptr<HttpRequest> get(std::string url);
std::shared_ptr<HttpRequest> postForm(std::string url, const FormFields& fields);
std::shared_ptr<HttpRequest> post(std::string url, std::string body, std::string contentType);
HttpClient& client();
} // namespace Http

} // namespace eng
