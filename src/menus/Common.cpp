/*
 * Expands brace formats in a single left-to-right pass and passes messages to the engine log; a
 * failed Assert throws instead of logging.
 */
#include "Common.h"

#include "engine/GameObject.h"
#include "engine/Log.h"

namespace Common {

std::string FormatList(std::string_view format, const std::vector<std::string>& args) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        // Doubled braces are tested before placeholders, so "{{}}" gives "{}" and uses up no
        // argument.
        if ((c == '{' || c == '}') && i + 1 < format.size() && format[i + 1] == c) {
            out += c;
            ++i;
        } else if (c == '{' && i + 1 < format.size() && format[i + 1] == '}') {
            // A placeholder beyond the last argument writes nothing, and surplus arguments are
            // ignored.
            if (next < args.size()) out += args[next++];
            ++i;
        } else {
            // A lone brace lands here and is copied as it is.
            out += c;
        }
    }
    return out;
}

void Log(std::string_view message) { eng::log::info(message); }

void LogWarning(std::string_view message, const eng::Component* context) {
    if (context)
        eng::log::warn(std::string(message) + " (" + context->gameObject().path() + ")");
    else
        eng::log::warn(message);
}

void Warning(bool condition, std::string_view message) {
    if (!condition) eng::log::warn(message);
}

void Assert(bool condition, std::string_view message) {
    if (!condition) throw std::logic_error(std::string(message));
}

} // namespace Common
