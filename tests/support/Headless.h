#pragma once
// Runs the `quiver` executable headless as a separate process, as the play command does.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

namespace test {

// Everything the run printed on stdout (stderr is dropped).
inline std::string runQuiver(const std::string& args, const std::string& dataDir) {
    std::string cmd = std::string(QUIVER_EXE) + " --headless --data-dir " + dataDir + " " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    pclose(p);
    return out;
}

// The JSON of the run's last RESULT line; null when there is none.
inline nlohmann::json runResult(const std::string& args, const std::string& dataDir) {
    std::string out = runQuiver(args, dataDir);
    size_t at = out.rfind("RESULT ");
    if (at == std::string::npos) return nullptr;
    return nlohmann::json::parse(out.substr(at + 7, out.find('\n', at) - at - 7));
}

} // namespace test
