#pragma once
// Runs the `quiver` executable headless as a separate process, as the play command does.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

namespace test {

// Everything the run printed on stdout (stderr is dropped); `assetsDir` runs on another assets folder.
inline std::string runQuiver(const std::string& args, const std::string& dataDir, const std::string& assetsDir = "") {
    std::string cmd = (assetsDir.empty() ? "" : "QUIVER_ASSETS=" + assetsDir + " ") + std::string(QUIVER_EXE) +
                      " --headless --data-dir " + dataDir + " " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    pclose(p);
    return out;
}

// The JSON of the run's last RESULT line; null when there is none.
inline nlohmann::json runResult(const std::string& args, const std::string& dataDir, const std::string& assetsDir = "") {
    std::string out = runQuiver(args, dataDir, assetsDir);
    size_t at = out.rfind("RESULT ");
    if (at == std::string::npos) return nullptr;
    return nlohmann::json::parse(out.substr(at + 7, out.find('\n', at) - at - 7));
}

} // namespace test
