#pragma once
// Small logging helpers: plain lines, formatted lines, warnings with a context, and checks.
// Formats use "{}" for each argument in turn ("{{" and "}}" write a brace).
#include "engine/Component.h"

#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Common {

std::string FormatList(std::string_view format, const std::vector<std::string>& args);
template <class... A>
std::string Format(std::string_view format, const A&... args) {
    std::vector<std::string> parts;
    auto text = [](const auto& v) {
        std::ostringstream out;
        out << v;
        return out.str();
    };
    (parts.push_back(text(args)), ...);
    return FormatList(format, parts);
}

void Log(std::string_view message);
template <class A0, class... A>
void Log(std::string_view format, const A0& a0, const A&... args) {
    Log(std::string_view(Format(format, a0, args...)));
}

// The context (an object or component) is named in the line when given.
void LogWarning(std::string_view message, const eng::Component* context = nullptr);
template <class A0, class... A>
void LogWarning(const eng::Component* context, std::string_view format, const A0& a0, const A&... args) {
    LogWarning(std::string_view(Format(format, a0, args...)), context);
}

// Writes a warning only when the condition is false.
void Warning(bool condition, std::string_view message);
// Throws std::logic_error with the message when the condition is false.
void Assert(bool condition, std::string_view message = "Assertion failed");

} // namespace Common
