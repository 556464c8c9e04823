#pragma once
// Runs the `quiver` executable headless as a separate process, as the play command does.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace test {

// Everything a shell command printed on stdout.
inline std::string capture(const std::string& cmd) {
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    pclose(p);
    return out;
}

// Everything the run printed on stdout (stderr is dropped); `assetsDir` runs on another assets folder.
inline std::string runQuiver(const std::string& args, const std::string& dataDir, const std::string& assetsDir = "") {
    return capture((assetsDir.empty() ? "" : "QUIVER_ASSETS=" + assetsDir + " ") + std::string(QUIVER_EXE) +
                   " --headless --data-dir " + dataDir + " " + args + " 2>/dev/null");
}

// Every line the run printed, stdout and stderr, with `env` ("NAME=value ...") set for it.
inline std::vector<std::string> runLines(const std::string& env, const std::string& args, const std::string& dataDir) {
    std::istringstream in(
        capture(env + " " + std::string(QUIVER_EXE) + " --headless --data-dir " + dataDir + " " + args + " 2>&1"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// Position of the first line starting with `prefix` at or after `from`; -1 when none.
inline int lineAt(const std::vector<std::string>& lines, const std::string& prefix, int from = 0) {
    for (size_t i = static_cast<size_t>(from < 0 ? 0 : from); i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
}
// Number of lines starting with `prefix`.
inline int lineCount(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (auto& l : lines)
        n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// The JSON of the run's last RESULT line; null when there is none.
inline nlohmann::json runResult(const std::string& args, const std::string& dataDir, const std::string& assetsDir = "") {
    std::string out = runQuiver(args, dataDir, assetsDir);
    size_t at = out.rfind("RESULT ");
    if (at == std::string::npos) return nullptr;
    return nlohmann::json::parse(out.substr(at + 7, out.find('\n', at) - at - 7));
}

} // namespace test
