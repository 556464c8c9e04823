/*
 * Gives a CLI11 app the programs' shared look and turns its parse into either an exit status or
 * leave to run. conventions goes first, before the program adds its own flags, then
 * flagsFromEnvironment once they are all added, and parse last.
 */
#include "base/Cli.h"

#include <cctype>
#include <ostream>

namespace quiver::cli {

std::string_view version() { return QUIVER_VERSION; }

std::string versionText(std::string_view program) {
    return std::string(program) + " " + std::string(version());
}

std::string exitCodesText(std::initializer_list<ExitCode> codes) {
    std::string t = "Exit status:\n";
    for (const ExitCode& c : codes)
        t += "  " + std::to_string(c.status) + "  " + std::string(c.meaning) + "\n";
    return t;
}

void conventions(CLI::App& app, std::string_view program, std::initializer_list<ExitCode> codes) {
    app.name(std::string(program));
    app.set_version_flag("--version", versionText(program), "Print the version and exit");
    app.set_help_flag("-h,--help", "Print this help (every flag with its default) and exit");
    // CLI11 copies these settings into an option when it is added, so an option added earlier does
    // not get them.
    app.option_defaults()->always_capture_default();
    app.get_formatter()->column_width(34);
    app.footer(exitCodesText(codes));
}

std::string environmentName(std::string_view prefix, std::string_view flag) {
    std::string name(prefix);
    // With prefix QUIVER_ and flag redis-port this gives QUIVER_REDIS_PORT. The cast to unsigned
    // char is needed because toupper is undefined for negative values.
    for (char c : flag)
        name += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

void flagsFromEnvironment(CLI::App& app, std::string_view prefix) {
    for (CLI::Option* o : app.get_options()) {
        // Options without a long name have nothing to build a variable from. Help and version are
        // skipped so that a variable cannot trigger them.
        if (o->get_lnames().empty() || o == app.get_help_ptr() || o == app.get_version_ptr()) continue;
        o->envname(environmentName(prefix, o->get_lnames().front()));
    }
}

std::optional<int> parse(CLI::App& app, int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    // The help and version exceptions derive from ParseError, so its handler has to stay last.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return kOk;
    } catch (const CLI::CallForAllHelp&) {
        out << app.help("", CLI::AppFormatMode::All);
        return kOk;
    } catch (const CLI::CallForVersion& v) {
        std::string text = v.what();
        out << text << (text.ends_with('\n') ? "" : "\n");
        return kOk;
    } catch (const CLI::ParseError& e) {
        err << app.get_name() << ": " << e.what() << "\n" << app.help();
        return kUsage;
    }
    return std::nullopt;
}

} // namespace quiver::cli
