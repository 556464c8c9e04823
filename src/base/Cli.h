#pragma once
// Command-line conventions shared by every executable: `--flag value` and `--flag=value`, -h/--help
// listing each flag with its default, --version, exit codes in the help, an unknown flag giving the
// usage on stderr and status 2, and service flags readable from the environment.
#include <CLI/CLI.hpp>

#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace quiver::cli {

// Exit statuses every tool shares; a tool may give 1 its own meaning.
inline constexpr int kOk = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsage = 2;

struct ExitCode {
    int status;
    std::string_view meaning;
};

// The project version ("1.0.0").
std::string_view version();
// "PROGRAM VERSION", what --version prints (with a newline).
std::string versionText(std::string_view program);
// "Exit status:" and one line per code, as --help and the man pages list them.
std::string exitCodesText(std::initializer_list<ExitCode> codes);

// Sets up `app` by the conventions: --version, defaults shown in --help, exit codes as the footer.
void conventions(CLI::App& app, std::string_view program, std::initializer_list<ExitCode> codes);
// Every long flag of `app` also read from PREFIX + the flag's name in capitals, dashes as
// underscores (--redis-port -> QUIVER_SCORES_REDIS_PORT); a flag on the command line wins.
void flagsFromEnvironment(CLI::App& app, std::string_view prefix);
// The name `flagsFromEnvironment` gives a flag's variable.
std::string environmentName(std::string_view prefix, std::string_view flag);

// Parses argv. nullopt: go on and run. Otherwise the process exit status: 0 after --help (on out) or
// --version, 2 after a bad command line (the reason and the usage on err).
std::optional<int> parse(CLI::App& app, int argc, const char* const* argv, std::ostream& out, std::ostream& err);

} // namespace quiver::cli
