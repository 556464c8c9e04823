/*
 * Turns replays into JSON text and back, and computes the digests that identify builds and replay
 * bodies. Reading goes from cheap checks on the raw text to the parsed document and then field by
 * field, stopping at the first fault, whose message is returned. The build id ties both directions
 * together: it is derived from the build fields, and a body whose stated id differs from the
 * recomputed one is refused.
 */
#include "Replay.h"
#include "base/Hex.h"

#include "BuildStamp.h"
#include "engine/Data.h"
#include "engine/io/ScriptedInput.h"
#include "engine/physics/Physics2D.h"

#include <cmath>
#include <gnu/libc-version.h>
#include <limits>
#include <new>
#include <openssl/evp.h>

namespace replay {

namespace {

std::string sha256Hex(std::string_view bytes) {
    // The buffer has room for any digest OpenSSL offers; len reports the 32 bytes that SHA-256
    // really fills, and only those are converted.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
    return quiver::toHex(digest, len);
}

// The code generation the build's floating point follows (the compiler defines what it was given).
std::string fpProfile() {
    // This text is part of the build id, so any change in its wording makes builds count as
    // different. An x86-64 build with FMA enabled starts with "sse2 fma fp-contract=".
    std::string p;
#if defined(__x86_64__) || defined(__i386__)
#if defined(__SSE2__)
    p = "sse2";
#else
    p = "x87";
#endif
#elif defined(__aarch64__)
    p = "neon";
#else
    p = "generic";
#endif
#if defined(__FMA__)
    p += " fma";
#endif
#if defined(__FAST_MATH__)
#error "the game's floating point must not be built with fast-math: replays would not repeat"
#endif
    p += " fp-contract=" QUIVER_FP_CONTRACT;
    return p;
}

// Nesting of the raw text, strings skipped: refused before the parser builds anything deep.
bool nestingWithin(std::string_view text, int limit) {
    // Counts open brackets: "[[1]]" reaches depth 2. It does not check that brackets match in kind
    // or close; that is left to the parser.
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and brackets behind it are still ignored.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') --depth;
    }
    return true;
}

// Field checks that return false on failure, so that calls can be chained with && and stop at the
// first bad field. The error text is borrowed from the caller of parse and must outlive the
// reader.
struct Reader {
    std::string& error;
    bool fail(std::string e) {
        // The first message is kept; this relies on parse clearing the error before it starts.
        if (error.empty()) error = std::move(e);
        return false;
    }
    bool text(const nlohmann::json& o, const char* key, std::string& out, size_t maxLen, const std::string& where) {
        auto it = o.find(key);
        if (it == o.end()) return fail(where + "\"" + key + "\" is missing");
        if (!it->is_string()) return fail(where + "\"" + key + "\" must be a text");
        out = it->get<std::string>();
        // The length is counted in bytes of UTF-8, not in characters.
        if (out.size() > maxLen) return fail(where + "\"" + key + "\" is longer than " + std::to_string(maxLen));
        return true;
    }
    bool integer(const nlohmann::json& o, const char* key, int64_t lo, int64_t hi, int64_t& out,
                 const std::string& where) {
        auto it = o.find(key);
        if (it == o.end()) return fail(where + "\"" + key + "\" is missing");
        // The parser stores non-negative integers as unsigned. The upper limit is compared before
        // the conversion to signed, since a value such as 2^64-1 would otherwise turn into -1.
        if (it->is_number_unsigned()) {
            uint64_t u = it->get<uint64_t>();
            if (u > static_cast<uint64_t>(hi)) return fail(where + "\"" + key + "\" is out of range");
            out = static_cast<int64_t>(u);
            return true;
        }
        // Negative integers reach this point. A number written with a fraction, such as 5.0, is a
        // float to the parser and is refused even though its value is whole.
        if (!it->is_number_integer()) return fail(where + "\"" + key + "\" must be an integer");
        out = it->get<int64_t>();
        if (out < lo || out > hi) return fail(where + "\"" + key + "\" is out of range");
        return true;
    }
    // The limit of 1000000 keeps the value well inside an int, so the narrowing below loses
    // nothing.
    bool small(const nlohmann::json& o, const char* key, int& out, const std::string& where) {
        int64_t v = 0;
        if (!integer(o, key, 0, 1000000, v, where)) return false;
        out = static_cast<int>(v);
        return true;
    }
    // Refuses extra fields only; a required field that is absent is caught by the check that reads
    // it. A new field in serialize must be added to the matching list in parse, or the reader
    // refuses the writer's own output.
    bool onlyKeys(const nlohmann::json& o, std::initializer_list<const char*> keys, const std::string& where) {
        for (auto& [k, v] : o.items()) {
            bool known = false;
            for (const char* key : keys)
                known = known || k == key;
            if (!known) return fail(where + "unknown field \"" + k + "\"");
        }
        return true;
    }
};

constexpr size_t kMaxText = 256;
// Longer than any level could take to win (ten hours at 60 frames a second); the verifier's own
// limit is lower.
constexpr int64_t kMaxFrames = 2160000;
// The outermost object counts as one level, so 16 open brackets pass and a 17th is refused.
constexpr int kMaxNesting = 16;
constexpr int64_t kMaxScreenSide = 16384;

} // namespace

// The JSON library keeps object keys sorted, so the order written here does not affect the id, but
// renaming, adding or dropping a key changes the id of every build.
nlohmann::json BuildInfo::toJson() const {
    return {{"version", version}, {"commit", commit}, {"fp", fp}, {"box2d", box2d}, {"glibc", glibc}};
}

std::string BuildInfo::id() const { return sha256Hex(toJson().dump()); }

BuildInfo thisBuild() {
    BuildInfo b;
    b.version = QUIVER_VERSION_TEXT;
    b.commit = QUIVER_COMMIT;
    b.fp = fpProfile();
    b.box2d = eng::physicsLibraryVersion();
    // This is the version of the C library loaded at run time, so the same executable can have
    // different ids on two systems.
    b.glibc = gnu_get_libc_version();
    return b;
}

// Hashes the body exactly as given: the same replay with other spacing has another id.
std::string replayId(std::string_view body) { return sha256Hex(body); }

std::optional<Replay> parse(std::string_view body, std::string& error) {
    error.clear();
    Reader rd{error};
    if (!nestingWithin(body, kMaxNesting)) {
        error = "nested deeper than " + std::to_string(kMaxNesting);
        return std::nullopt;
    }
    // With exceptions switched off, bad syntax yields a discarded value, which the next check
    // turns into an error.
    nlohmann::json doc = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (doc.is_discarded()) {
        error = "not JSON";
        return std::nullopt;
    }
    if (!doc.is_object()) {
        error = "a replay is a JSON object";
        return std::nullopt;
    }
    Replay r;
    int64_t format = 0, seed = 0;
    // From here on ok carries the result: once it is false, each later step is skipped and the
    // first message stands. "frameTimes" and "screen" may be absent; the other listed fields are
    // required.
    bool ok = rd.onlyKeys(doc, {"format", "build", "buildId", "scene", "levelHash", "seed", "frames", "frameTimes",
                                "input", "claimed", "screen"},
                          "") &&
              rd.integer(doc, "format", 1, 1, format, "");
    if (ok) {
        auto b = doc.find("build");
        if (b == doc.end() || !b->is_object()) ok = rd.fail("\"build\" must be an object");
        else
            ok = rd.onlyKeys(*b, {"version", "commit", "fp", "box2d", "glibc"}, "build: ") &&
                 rd.text(*b, "version", r.build.version, kMaxText, "build: ") &&
                 rd.text(*b, "commit", r.build.commit, kMaxText, "build: ") &&
                 rd.text(*b, "fp", r.build.fp, kMaxText, "build: ") &&
                 rd.text(*b, "box2d", r.build.box2d, kMaxText, "build: ") &&
                 rd.text(*b, "glibc", r.build.glibc, kMaxText, "build: ");
    }
    ok = ok && rd.text(doc, "buildId", r.buildId, kMaxText, "") && rd.text(doc, "scene", r.scene, kMaxText, "") &&
         rd.text(doc, "levelHash", r.levelHash, kMaxText, "");
    // The id is recomputed from the five build texts just read, so they must all be filled in
    // before this point.
    if (ok && r.buildId != r.build.id()) ok = rd.fail("\"buildId\" is not the digest of \"build\"");
    if (ok) {
        // The seed is any 64-bit value.
        auto s = doc.find("seed");
        if (s == doc.end()) ok = rd.fail("\"seed\" is missing");
        else if (s->is_number_unsigned()) r.seed = s->get<uint64_t>();
        else if (s->is_number_integer() && (seed = s->get<int64_t>()) >= 0) r.seed = static_cast<uint64_t>(seed);
        else ok = rd.fail("\"seed\" must be an integer from 0 to 2^64-1");
    }
    ok = ok && rd.integer(doc, "frames", 1, kMaxFrames, r.frames, "");
    if (ok && doc.contains("frameTimes")) {
        const auto& ft = doc["frameTimes"];
        // This has to follow the reading of "frames", since the list must hold exactly one entry
        // per frame: 600 frames with 599 times is refused.
        if (!ft.is_array()) ok = rd.fail("\"frameTimes\" must be a list of numbers");
        else if (static_cast<int64_t>(ft.size()) != r.frames)
            ok = rd.fail("\"frameTimes\" has " + std::to_string(ft.size()) + " entries for " +
                         std::to_string(r.frames) + " frames");
        else if (auto err = eng::ScriptedInput::readFrameTimes(ft, r.frameTimes))
            ok = rd.fail(*err);
    }
    if (ok) {
        auto in = doc.find("input");
        if (in == doc.end() || !in->is_array()) ok = rd.fail("\"input\" must be a list of events");
        else {
            // The events as the run reads them: a replay the game cannot play is no replay.
            try {
                // The result is dropped; the call is made for the exception it throws on bad
                // events. The replay keeps the JSON form, which serialize writes out again.
                eng::ScriptedInput::fromJson(*in, "input");
                r.input = *in;
            } catch (const std::bad_alloc&) {
                throw; // out of memory is the caller's to handle, not a verdict on the body
            } catch (const std::exception& e) {
                ok = rd.fail(e.what());
            }
        }
    }
    if (ok) {
        auto c = doc.find("claimed");
        if (c == doc.end() || !c->is_object()) ok = rd.fail("\"claimed\" must be an object");
        else
            ok = rd.onlyKeys(*c, {"stars", "arrowsLeft", "balloonsLeft", "bombsLeft", "enemiesLeft"}, "claimed: ") &&
                 rd.small(*c, "stars", r.claimed.stars, "claimed: ") &&
                 rd.small(*c, "arrowsLeft", r.claimed.arrowsLeft, "claimed: ") &&
                 rd.small(*c, "balloonsLeft", r.claimed.balloonsLeft, "claimed: ") &&
                 rd.small(*c, "bombsLeft", r.claimed.bombsLeft, "claimed: ") &&
                 rd.small(*c, "enemiesLeft", r.claimed.enemiesLeft, "claimed: ");
    }
    // The shared counter check allows up to 1000000, so stars need this tighter limit of their
    // own.
    if (ok && r.claimed.stars > 3) ok = rd.fail("claimed: \"stars\" is 0 to 3");
    if (ok && doc.contains("screen")) {
        const auto& s = doc["screen"];
        // An unsigned value too large for int64_t turns negative in the conversion and so fails
        // the lower limit.
        auto side = [](const nlohmann::json& v) { return v.is_number_integer() && v.get<int64_t>() >= 1 && v.get<int64_t>() <= kMaxScreenSide; };
        if (!s.is_array() || s.size() != 2 || !side(s[0]) || !side(s[1]))
            ok = rd.fail("\"screen\" is [width, height] in pixels, 1 to " + std::to_string(kMaxScreenSide));
        else
            r.screenWidth = s[0].get<int>(), r.screenHeight = s[1].get<int>();
    }
    if (!ok) return std::nullopt;
    r.format = static_cast<int>(format);
    return r;
}

// Writes the fields without checking them; the stored buildId is copied, not recomputed, so the
// caller must set it to build.id() or parse will refuse the body. An input that is not a list is
// written as an empty one, because parse insists on a list.
std::string serialize(const Replay& r) {
    nlohmann::json doc = {{"format", r.format},
                          {"build", r.build.toJson()},
                          {"buildId", r.buildId},
                          {"scene", r.scene},
                          {"levelHash", r.levelHash},
                          {"seed", r.seed},
                          {"frames", r.frames},
                          {"input", r.input.is_array() ? r.input : nlohmann::json::array()},
                          {"claimed",
                           {{"stars", r.claimed.stars},
                            {"arrowsLeft", r.claimed.arrowsLeft},
                            {"balloonsLeft", r.claimed.balloonsLeft},
                            {"bombsLeft", r.claimed.bombsLeft},
                            {"enemiesLeft", r.claimed.enemiesLeft}}}};
    // An empty list is left out because parse would compare its 0 entries with the frame count and
    // refuse it.
    if (!r.frameTimes.empty()) doc["frameTimes"] = r.frameTimes;
    // The size is left out when it equals the defaults of Replay, which parse then leaves in
    // place. These two numbers and those defaults must change together, or bodies without "screen"
    // would be read with another size.
    if (r.screenWidth != 1280 || r.screenHeight != 720) doc["screen"] = {r.screenWidth, r.screenHeight};
    return doc.dump();
}

} // namespace replay
