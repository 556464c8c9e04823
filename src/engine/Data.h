#pragma once
// Scene data: component type registry, field declarations, references, templates and resources.
#include "Engine.h"
#include "GameObject.h"
#include "JsonFile.h"
#include "Math.h"

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace eng {

// Bad scene or template data; the message names file, object path, component and field.
class DataError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct TemplateData;

// Where the loader is, for error messages and reference resolution.
struct LoadContext {
    std::string file;
    std::string objectPath;
    std::string component;
    std::string field;
    GameObject* base = nullptr; // root of the template being built (relative references)
    Scene* scene = nullptr;
    std::vector<std::function<void()>>* deferred = nullptr; // reference resolution, after the tree exists
    std::vector<std::shared_ptr<const TemplateData>>* templatesNamed = nullptr; // checked at scene load
    [[noreturn]] void fail(std::string_view what) const;
    std::string where() const;
    // Object by path: relative to the template root first, then from the scene roots.
    GameObject* resolve(std::string_view path) const;
};

// Reads one field value from JSON; specialised per field type.
template <class T, class = void>
struct FieldIO {
    static void read(const nlohmann::json& j, T& out, LoadContext& ctx) {
        try {
            out = j.get<T>();
        } catch (const nlohmann::json::exception& e) {
            ctx.fail(std::string("wrong type: ") + e.what());
        }
    }
};

// A finite number; out of range of a double (1e400) or not a number fails.
void readNumber(const nlohmann::json& j, double& out, LoadContext& ctx);
// A finite number within [lo, hi].
void readNumberIn(const nlohmann::json& j, double& out, double lo, double hi, LoadContext& ctx);
// Largest magnitude a float field takes.
inline constexpr double kFloatLimit = 3.4028234663852886e38;

template <>
struct FieldIO<bool> {
    static void read(const nlohmann::json& j, bool& out, LoadContext& ctx) {
        if (!j.is_boolean()) ctx.fail("expected true or false, got " + jsonfile::quote(j));
        out = j.get<bool>();
    }
};
template <class T>
struct FieldIO<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static void read(const nlohmann::json& j, T& out, LoadContext& ctx) {
        double d;
        if constexpr (std::is_integral_v<T>) {
            // max() + 1 is exact as a double (a power of two): the bound is exclusive.
            constexpr double lo = static_cast<double>(std::numeric_limits<T>::lowest());
            constexpr double hi = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
            readNumber(j, d, ctx);
            if (d != std::trunc(d)) ctx.fail("expected an integer, got " + jsonfile::quote(j));
            if (!(d >= lo && d < hi)) ctx.fail("integer out of range: " + jsonfile::quote(j));
        } else {
            readNumberIn(j, d, -static_cast<double>(std::numeric_limits<T>::max()),
                         static_cast<double>(std::numeric_limits<T>::max()), ctx);
        }
        out = static_cast<T>(d);
    }
};
template <class T>
struct FieldIO<T, std::enable_if_t<std::is_enum_v<T>>> {
    static void read(const nlohmann::json& j, T& out, LoadContext& ctx) {
        if (!j.is_number_integer()) ctx.fail("expected an integer enum value, got " + jsonfile::quote(j));
        double d;
        readNumberIn(j, d, -2147483648.0, 2147483647.0, ctx);
        out = static_cast<T>(static_cast<int>(d));
    }
};
template <>
struct FieldIO<std::string> {
    static void read(const nlohmann::json& j, std::string& out, LoadContext& ctx) {
        if (!j.is_string()) ctx.fail("expected a text, got " + jsonfile::quote(j));
        out = j.get<std::string>();
    }
};
template <>
struct FieldIO<Vec2> {
    static void read(const nlohmann::json& j, Vec2& out, LoadContext& ctx);
};
template <>
struct FieldIO<Color> {
    static void read(const nlohmann::json& j, Color& out, LoadContext& ctx);
};
template <class U>
struct FieldIO<std::vector<U>> {
    static void read(const nlohmann::json& j, std::vector<U>& out, LoadContext& ctx) {
        if (!j.is_array()) ctx.fail("expected a list, got " + jsonfile::quote(j));
        out.clear();
        out.resize(j.size()); // sized once: deferred references point into it
        for (size_t i = 0; i < j.size(); ++i)
            FieldIO<U>::read(j[i], out[i], ctx);
    }
};

// Object and component references: a path ("Char/Bow"), {"ref": path}, or {"ref": path, "index": N} for
// the N-th component of the referenced type on that object (0-based); null leaves it empty.
struct RefSpec {
    std::string path;
    int index = 0;
    bool isNull = false;
};
RefSpec readRefSpec(const nlohmann::json& j, LoadContext& ctx);
// The index-th component of the wanted type on o, or nullptr.
template <class T>
T* nthComponent(const GameObject& o, int index) {
    for (auto& c : o.components())
        if (!c->isRemoved())
            if (auto* t = dynamic_cast<T*>(c.get()))
                if (index-- == 0) return t;
    return nullptr;
}
template <class T>
struct FieldIO<Ref<T>> {
    static void read(const nlohmann::json& j, Ref<T>& out, LoadContext& ctx) {
        RefSpec spec = readRefSpec(j, ctx);
        out.reset();
        if (spec.isNull) return;
        if constexpr (std::is_same_v<T, GameObject>)
            if (spec.index != 0) ctx.fail("an object reference takes no component \"index\"");
        LoadContext saved = ctx;
        saved.deferred = nullptr;
        Ref<T>* target = &out;
        ctx.deferred->push_back([saved, spec, target] {
            GameObject* o = saved.resolve(spec.path);
            if (!o) saved.fail("reference to a missing object \"" + spec.path + "\"");
            if constexpr (std::is_same_v<T, GameObject>) {
                target->reset(o);
            } else {
                T* c = nthComponent<T>(*o, spec.index);
                if (!c)
                    saved.fail("object \"" + spec.path + "\" has no component of the referenced type" +
                               (spec.index ? " at index " + std::to_string(spec.index) : std::string()));
                target->reset(c);
            }
        });
    }
};

// A template (prefab) by name: assets/prefabs/<name>.json.
struct TemplateData {
    std::string name;
    std::string file;
    nlohmann::json root;
};
class TemplateRef {
  public:
    TemplateRef() = default;
    // Loads (once per run) the named template; throws DataError when it is missing or malformed.
    explicit TemplateRef(const std::string& name);
    bool valid() const { return data_ != nullptr; }
    explicit operator bool() const { return valid(); }
    const std::string& name() const;
    const TemplateData* data() const { return data_.get(); }

  private:
    std::shared_ptr<const TemplateData> data_;
};
template <>
struct FieldIO<TemplateRef> {
    static void read(const nlohmann::json& j, TemplateRef& out, LoadContext& ctx);
};
// Drops the cached templates (tests that rewrite template files).
void clearTemplateCache();

// Resources by path (sprites, sounds, fonts, data assets). A resource type provides
//   template <> struct ResourceTraits<T> { static constexpr const char* kind = "...";
//     static std::shared_ptr<T> load(const std::string& path, std::string& error); };
template <class T>
struct ResourceTraits;

namespace Resources {
std::shared_ptr<void> findCached(const std::type_info& t, const std::string& path);
void storeCached(const std::type_info& t, const std::string& path, std::shared_ptr<void> v);
void clearCache();
// Full file path of an asset path ("sprites/bg_ingame.png" -> <assets>/sprites/bg_ingame.png).
std::string assetPath(std::string_view relative);
// Loads (cached) a resource by path; nullptr with a log line when it cannot be loaded.
template <class T>
std::shared_ptr<T> load(const std::string& path, std::string* error = nullptr) {
    if (auto c = findCached(typeid(T), path)) return std::static_pointer_cast<T>(c);
    std::string err;
    auto r = ResourceTraits<T>::load(path, err);
    if (r) storeCached(typeid(T), path, r);
    if (error) *error = err;
    return r;
}
} // namespace Resources

// A resource field: its path and the loaded value.
template <class T>
struct Asset {
    std::string path;
    std::shared_ptr<T> value;
    T* get() const { return value.get(); }
    T* operator->() const { return value.get(); }
    explicit operator bool() const { return value != nullptr; }
};
template <class T>
struct FieldIO<Asset<T>> {
    static void read(const nlohmann::json& j, Asset<T>& out, LoadContext& ctx) {
        if (j.is_null()) {
            out = {};
            return;
        }
        if (!j.is_string())
            ctx.fail(std::string("expected a ") + ResourceTraits<T>::kind + " path, got " + jsonfile::quote(j));
        std::string err;
        out.path = j.get<std::string>();
        out.value = Resources::load<T>(out.path, &err);
        if (!out.value)
            ctx.fail(std::string("missing ") + ResourceTraits<T>::kind + " \"" + out.path + "\"" +
                     (err.empty() ? "" : ": " + err));
    }
};

// A call of a component method declared callable, with an optional int or text argument (button clicks).
struct MethodBinding {
    Ref<Component> target;
    std::string method;
    nlohmann::json arg;
    // Calls the method; false when the target is gone.
    bool invoke() const;
};
template <>
struct FieldIO<MethodBinding> {
    static void read(const nlohmann::json& j, MethodBinding& out, LoadContext& ctx);
};

// --- component registry

struct FieldInfo {
    std::function<void(Component&, const nlohmann::json&, LoadContext&)> read;
};
struct MethodInfo {
    enum class Arg { None, Int, Text } arg = Arg::None;
    std::function<void(Component&, const nlohmann::json&)> call;
};
struct ComponentType {
    std::string name;
    const std::type_info* type = nullptr;
    std::function<std::unique_ptr<Component>()> create;
    std::map<std::string, FieldInfo, std::less<>> fields;
    std::map<std::string, MethodInfo, std::less<>> methods;
    // Calls a declared method by name; false when it is not declared or the argument does not fit.
    bool call(Component& c, std::string_view method, const nlohmann::json& arg) const;
};

class Registry {
  public:
    static Registry& get();
    const ComponentType* find(std::string_view name) const;
    const ComponentType* find(const std::type_info& t) const;
    ComponentType& add(ComponentType t);

  private:
    std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> byName_;
    std::map<std::type_index, ComponentType*> byType_;
};

// Declares a class's data fields and callable methods once, beside the class.
template <class C>
class Describe {
  public:
    explicit Describe(ComponentType& t) : t_(t) {}
    template <class F, class B>
    requires std::is_base_of_v<B, C> Describe& field(const char* name, F B::*member) {
        t_.fields[name] = FieldInfo{[member](Component& c, const nlohmann::json& j, LoadContext& ctx) {
            FieldIO<F>::read(j, static_cast<C&>(c).*member, ctx);
        }};
        return *this;
    }
    // A number field limited to [lo, hi] (values Box2D asserts on, counts that size allocations).
    template <class F, class B>
    requires std::is_base_of_v<B, C> && std::is_arithmetic_v<F> && (!std::is_same_v<F, bool>) Describe&
    field(const char* name, F B::*member, double lo, double hi) {
        t_.fields[name] = FieldInfo{[member, lo, hi](Component& c, const nlohmann::json& j, LoadContext& ctx) {
            F v{};
            FieldIO<F>::read(j, v, ctx);
            double d;
            readNumberIn(j, d, lo, hi, ctx);
            static_cast<C&>(c).*member = v;
        }};
        return *this;
    }
    template <class B>
    requires std::is_base_of_v<B, C> Describe& method(const char* name, void (B::*fn)()) {
        t_.methods[name] = {MethodInfo::Arg::None,
                            [fn](Component& c, const nlohmann::json&) { (static_cast<C&>(c).*fn)(); }};
        return *this;
    }
    template <class B>
    requires std::is_base_of_v<B, C> Describe& method(const char* name, void (B::*fn)(int)) {
        t_.methods[name] = {MethodInfo::Arg::Int, [fn](Component& c, const nlohmann::json& a) {
                                (static_cast<C&>(c).*fn)(a.is_number() ? a.get<int>() : 0);
                            }};
        return *this;
    }
    template <class B, class S>
    requires std::is_base_of_v<B, C> && std::is_convertible_v<std::string, S> Describe&
    method(const char* name, void (B::*fn)(S)) {
        t_.methods[name] = {MethodInfo::Arg::Text, [fn](Component& c, const nlohmann::json& a) {
                                (static_cast<C&>(c).*fn)(a.is_string() ? a.get<std::string>()
                                                                       : std::string());
                            }};
        return *this;
    }

  private:
    ComponentType& t_;
};

template <class C>
bool registerComponent(const char* name) {
    ComponentType t;
    t.name = name;
    t.type = &typeid(C);
    t.create = [] { return std::make_unique<C>(); };
    ComponentType& reg = Registry::get().add(std::move(t));
    if constexpr (requires(Describe<C> & d) { C::describe(d); }) {
        Describe<C> d(reg);
        C::describe(d);
    }
    return true;
}

// Registers a component class under its own name (once, in its .cpp).
#define QUIVER_COMPONENT(T)                                                                                  \
    namespace {                                                                                              \
    [[maybe_unused]] const bool quiverRegistered_##T = ::eng::registerComponent<T>(#T);                      \
    }

// --- building objects from data

namespace Loader {
// Parses a JSON file; DataError with the file name and the parser's message on failure.
nlohmann::json readJsonFile(const std::string& path);
// Checks a scene document's "name" (a text) and "buildIndex" (an int); DataError otherwise.
void checkSceneHeader(const nlohmann::json& doc, LoadContext& ctx);
// Builds a scene document ({"name", "objects": [...]}) without running hooks.
std::unique_ptr<Scene> buildScene(const nlohmann::json& doc, const std::string& file, std::string name,
                                  int index);
// Builds one object tree (a template or a scene node) detached, then attaches it under parent (or as a
// root of the scene) once every field and reference resolved; no hooks run. Throws DataError, attaching
// nothing, on bad data.
GameObject* buildTree(const nlohmann::json& node, const std::string& file, Scene& scene, GameObject* parent);
} // namespace Loader

} // namespace eng
