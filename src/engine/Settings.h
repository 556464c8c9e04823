#pragma once
// Build settings (assets/settings.json) with overrides from files and the environment.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace eng {

class Settings {
  public:
    static Settings& get(); // the running engine's settings

    // Replaces all settings with the JSON object in this file. Throws std::runtime_error naming the
    // file (and nlohmann's message) when it cannot be read, is not JSON or is not an object.
    void loadFile(const std::string& path);
    // Deep-merges the JSON object in this file over the current settings; errors as for loadFile.
    void mergeFile(const std::string& path);
    // Deep-merges an object: objects merge key by key, any other value (null too) replaces.
    // Throws std::runtime_error when the override is not an object.
    void mergeJson(const nlohmann::json& overrides);
    // Merges the file named by QUIVER_SETTINGS (if set), then every QUIVER_SETTING_<a>__<b>=value
    // variable (double underscore = nesting; value parsed as JSON if it parses, else a string).
    void applyEnvironment();

    // Getters by dotted path ("scoreService.baseUrl"; a numeric part indexes an array). A missing
    // value or one of another type gives the default. getString also renders numbers and booleans
    // as JSON text (so an environment override "12345" still reads as a string); getInt accepts any
    // number that fits an int (truncating a fraction); getDouble any number; getBool only booleans.
    std::string getString(std::string_view path, std::string def = "") const;
    int getInt(std::string_view path, int def = 0) const;
    double getDouble(std::string_view path, double def = 0.0) const;
    bool getBool(std::string_view path, bool def = false) const;
    const nlohmann::json* find(std::string_view path) const; // nullptr when absent; "" is the root

    const nlohmann::json& root() const { return root_; } // the whole merged object
    void reset();                                        // empty settings (tests)

  private:
    nlohmann::json root_ = nlohmann::json::object();
};

} // namespace eng
