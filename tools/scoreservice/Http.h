#pragma once
// One HTTP request and its reply as the routes see them, independent of the server that carries them.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace scores::http {

struct Request {
    std::string method; // "GET", "POST", ...
    std::string path;   // the target before '?', not decoded
    std::vector<std::pair<std::string, std::string>> params; // query, then a form body, decoded
    std::string client; // the client's address (after a trusted balancer's header)
    std::string body;   // a POST's body as sent
    // First value of a parameter, "" when absent.
    const std::string& param(const std::string& key) const;
};

struct Response {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // extra headers (Retry-After)
    std::string route = "other"; // label for the metrics and the request log
};

// Percent-decoding of a query or form value; '+' is a space. Malformed escapes stay as they are.
std::string decode(const std::string& s);
// "a=1&b=2" appended to out, decoded, in order.
void parseQuery(const std::string& text, std::vector<std::pair<std::string, std::string>>& out);

} // namespace scores::http
