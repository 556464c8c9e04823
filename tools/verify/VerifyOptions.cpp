/*
 * Turns the command line and the environment into a VerifyOptions and decides whether the program
 * goes on. parseVerifyOptions() binds the flags to fields of o, so a flag that is not given leaves
 * the default from the header. CLI11 checks the range of single values while parsing; the rules
 * that tie several values together are checked afterwards, on the final values.
 */
#include "VerifyOptions.h"

#include "base/Cli.h"

#include <CLI/CLI.hpp>

namespace verifyd {
namespace {

// The help footer below spells this prefix out in its examples, so both must change together.
const char* kPrefix = "QUIVER_VERIFY_";

const char* kFooter =
    "Every flag can also be set by the environment variable named after it (QUIVER_VERIFY_WORKERS,\n"
    "QUIVER_VERIFY_DB, ...); a flag on the command line wins. The store flags are those of quiver-scores:\n"
    "point both at the same SQLite file or Redis. Without --builds the verifier accepts replays of its\n"
    "own build, played on its own assets; --this-build prints that entry for a builds list.\n\n";

} // namespace

std::optional<int> parseVerifyOptions(int argc, char** argv, VerifyOptions& o, std::ostream& out, std::ostream& err) {
    CLI::App app{"quiver-verify: plays the replays the score service queued and records their verdicts.",
                 "quiver-verify"};
    const auto codes = {
        quiver::cli::ExitCode{quiver::cli::kOk, "a clean stop (SIGTERM, SIGINT) or --help, --version, --this-build"},
        quiver::cli::ExitCode{quiver::cli::kFailure, "the store or the builds list cannot be opened"},
        quiver::cli::ExitCode{quiver::cli::kUsage, "bad command line"}};
    quiver::cli::conventions(app, "quiver-verify", codes);
    app.footer(kFooter + quiver::cli::exitCodesText(codes));
    auto* backend = scores::addStoreOptions(app, o.store, kPrefix);
    // The delimiter lets one argument carry several ids: "--game a,b" gives two. Ids given here
    // replace the default list.
    app.add_option("--game", o.games, "game ids whose replays to verify")->delimiter(',');
    app.add_option("--workers", o.workers, "worker processes")->check(CLI::Range(1, 256));
    // The upper bound of 1 << 20 MiB is 2^40 bytes, which fits the 64-bit byte count main() makes
    // of it.
    app.add_option("--memory-mb", o.memoryMb, "address-space limit of each worker in MiB (0: none)")
        ->check(CLI::Range(0, 1 << 20));
    app.add_option("--lease-ms", o.leaseMs, "a replay not finished this long after it was taken goes to another worker")
        ->check(CLI::Range(100, 3600000));
    app.add_option("--max-deliveries", o.maxDeliveries,
                   "a replay handed out more often than this (its workers died on it) is rejected unplayed")
        ->check(CLI::Range(1, 100));
    // The bounds are int64_t like the field; 1 << 40 would not fit an int.
    app.add_option("--max-frames", o.maxFrames, "longest replay in frames")->check(CLI::Range(int64_t(1), int64_t(1) << 40));
    app.add_option("--max-objects", o.maxObjects, "most objects a replay may create")
        ->check(CLI::Range(int64_t(1), int64_t(1) << 40));
    app.add_option("--max-seconds", o.maxSeconds, "longest time one replay may take to verify")
        ->check(CLI::Range(0.01, 3600.0));
    app.add_option("--builds", o.builds, "builds list: JSON file of build ids with their assets folders");
    app.add_flag("--this-build", o.thisBuild, "print this program's build id and level hashes (a builds list entry)");
    app.add_option("--log-level", o.logLevel, "off, error, warn or info (info: one line per replay)")
        ->check(CLI::IsMember({"off", "error", "warn", "info"}));
    app.add_option("--requeue-every", o.requeueEvery,
                   "seconds between re-queueing held replays of the known builds (0: at start only)")
        ->check(CLI::Range(0.0, 86400.0));
    app.add_option("--stop-grace", o.stopGrace,
                   "seconds the workers may finish the replay in hand after SIGTERM (0: --max-seconds + 5)")
        ->check(CLI::Range(0.0, 3600.0));
    quiver::cli::flagsFromEnvironment(app, kPrefix);

    if (auto status = quiver::cli::parse(app, argc, argv, out, err)) return status;
    // Prints the reason and then the full help to err; its result becomes the exit status of the
    // caller.
    auto usage = [&](const std::string& why) {
        err << "quiver-verify: " << why << "\n" << app.help();
        return quiver::cli::kUsage;
    };
    // From here on defaults and given values are judged together. For example, --max-seconds 30
    // alone is refused, because 30 * 1000 is not below the default lease of 30000 ms.
    if (auto why = scores::checkStoreOptions(o.store, backend, kPrefix)) return usage(*why);
    if (o.games.empty()) return usage("--game needs at least one game id");
    // A replay still being played legitimately must not go to a second worker.
    if (o.leaseMs <= o.maxSeconds * 1000)
        return usage("--lease-ms must be longer than --max-seconds (a replay in play would be handed out again)");
    // Zero means derived, also when given explicitly: the default of 20 seconds per replay gives a
    // grace of 25, so a replay started just before the stop can still end by its own time limit.
    if (o.stopGrace == 0) o.stopGrace = o.maxSeconds + 5;
    return std::nullopt;
}

} // namespace verifyd
