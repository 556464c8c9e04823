/*
 * Turns the text of a query or form body into decoded name and value pairs, then looks values up
 * by name. parseQuery splits first and passes each piece through decode, so an escaped separator
 * stays data.
 */
#include "Http.h"

namespace scores::http {

// The static empty string gives the absent case something to refer to after the call returns.
const std::string& Request::param(const std::string& key) const {
    static const std::string none;
    for (auto& [k, v] : params)
        if (k == key) return v;
    return none;
}

std::string decode(const std::string& s) {
    auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            // "%2B" gives 2 * 16 + 11 = 43, a plus sign; the loop's own step passes the percent
            // sign.
            out += char(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

void parseQuery(const std::string& text, std::vector<std::pair<std::string, std::string>>& out) {
    size_t start = 0;
    // An empty text runs once and adds nothing.
    while (start <= text.size()) {
        size_t amp = text.find('&', start);
        if (amp == std::string::npos) amp = text.size();
        std::string item = text.substr(start, amp - start);
        if (!item.empty()) {
            auto eq = item.find('=');
            if (eq == std::string::npos)
                out.emplace_back(decode(item), "");
            else
                out.emplace_back(decode(item.substr(0, eq)), decode(item.substr(eq + 1)));
        }
        start = amp + 1;
    }
}

} // namespace scores::http
