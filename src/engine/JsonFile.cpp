/*
 * Turns files into JSON values whose nesting is bounded, reporting failures as DataError with the
 * file's name in front. read() chains readBytes() and parse(), and parse() checks the result with
 * depth(). quote() uses the same depth count to keep error messages short.
 */
#include "JsonFile.h"

#include "Data.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace eng::jsonfile {

namespace fs = std::filesystem;

bool isFile(const std::string& path) {
    // With an error code, status() reports failure through its result instead of throwing, and a
    // failed status is not a regular file.
    std::error_code ec;
    return fs::is_regular_file(fs::status(path, ec));
}

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::status(path, ec));
}

// Walks the value with its own stack, so hostile nesting cannot exhaust the call stack. [[1]]
// gives 2: the outer list counts 1, the inner one 2.
int depth(const nlohmann::json& j, int limit) {
    struct Item {
        const nlohmann::json* v;
        int d;
    };
    std::vector<Item> stack{{&j, 0}};
    int deepest = 0;
    while (!stack.empty()) {
        Item it = stack.back();
        stack.pop_back();
        if (!it.v->is_structured()) continue;
        int d = it.d + 1;
        if (d > deepest) deepest = d;
        // From here the result only says "at least limit", which is all the callers need.
        if (deepest >= limit) return deepest;
        for (const auto& child : *it.v)
            if (child.is_structured()) stack.push_back({&child, d});
    }
    return deepest;
}

nlohmann::json parse(std::string_view text, const std::string& name) {
    nlohmann::json j;
    try {
        // The true asks for exceptions; parse_error is caught first below because it derives from
        // the general exception type.
        j = nlohmann::json::parse(text.begin(), text.end(), nullptr, true, /*ignore_comments=*/true);
    } catch (const nlohmann::json::parse_error& e) {
        throw DataError(name + ": syntax error: " + e.what());
    } catch (const nlohmann::json::exception& e) {
        // out_of_range (a number like 1e400) and the like
        throw DataError(name + ": bad value: " + e.what());
    }
    // The default limit is one above kMaxDepth, so 128 levels pass and counting stops at 129.
    if (depth(j) > kMaxDepth)
        throw DataError(name + ": nests lists and objects deeper than " + std::to_string(kMaxDepth) + " levels");
    return j;
}

std::string readBytes(const std::string& path) {
    std::error_code ec;
    auto st = fs::status(path, ec);
    if (ec || !fs::exists(st)) throw DataError(path + ": cannot open the file");
    // Checked separately because some platforms let a folder be opened as a stream.
    if (fs::is_directory(st)) throw DataError(path + ": is a folder, not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DataError(path + ": cannot open the file");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw DataError(path + ": cannot read the file");
    return bytes;
}

nlohmann::json read(const std::string& path) { return parse(readBytes(path), path); }

std::string quote(const nlohmann::json& j, size_t max) {
    // Large values are summarized before any text is built: with max 120, lists over 60 values and
    // objects over 30 keys.
    if (j.is_array() && j.size() > max / 2) return "a list of " + std::to_string(j.size()) + " values";
    if (j.is_object() && j.size() > max / 4) return "an object of " + std::to_string(j.size()) + " keys";
    // Must come before dump(), which recurses into nested values.
    if (depth(j, 17) > 16) return j.is_array() ? "a deeply nested list" : "a deeply nested object";
    // The replace handler substitutes invalid UTF-8, where the default one would throw.
    std::string s = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (s.size() > max) s = s.substr(0, max) + "...";
    return s;
}

} // namespace eng::jsonfile
