#pragma once
// Scene data as components declare it: field readers, references, templates, resources and the
// component registry. Light on purpose (JSON is only forward-declared): component headers include it
// for `describe`. Code that reads JSON itself or builds objects from data includes DataLoader.h.
#include "Engine.h"
#include "GameObject.h"
#include "Math.h"

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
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

// Reads one field value from JSON; specialised per field type. The general form (any type nlohmann can
// convert) is defined in DataLoader.h.
template <class T, class = void>
struct FieldIO;

// Plain values, without the JSON header (defined in Data.cpp).
// A finite number; out of range of a double (1e400) or not a number fails.
void readNumber(const nlohmann::json& j, double& out, LoadContext& ctx);
// A finite number within [lo, hi].
void readNumberIn(const nlohmann::json& j, double& out, double lo, double hi, LoadContext& ctx);
// A whole number within [lo, hiExclusive).
void readInteger(const nlohmann::json& j, double& out, double lo, double hiExclusive, LoadContext& ctx);
// Largest magnitude a float field takes.
inline constexpr double kFloatLimit = 3.4028234663852886e38;
bool readBool(const nlohmann::json& j, LoadContext& ctx);
void readText(const nlohmann::json& j, std::string& out, LoadContext& ctx);
int readEnumValue(const nlohmann::json& j, LoadContext& ctx);
// Validates a list and returns its size; listItem gives its elements.
size_t readListSize(const nlohmann::json& j, LoadContext& ctx);
const nlohmann::json& listItem(const nlohmann::json& j, size_t i);
bool isNullValue(const nlohmann::json& j);

template <>
struct FieldIO<bool> {
    static void read(const nlohmann::json& j, bool& out, LoadContext& ctx) { out = readBool(j, ctx); }
};
template <class T>
struct FieldIO<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static void read(const nlohmann::json& j, T& out, LoadContext& ctx) {
        double d;
        if constexpr (std::is_integral_v<T>) {
            // max() + 1 is exact as a double (a power of two): the bound is exclusive.
            constexpr double lo = static_cast<double>(std::numeric_limits<T>::lowest());
            constexpr double hi = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
            readInteger(j, d, lo, hi, ctx);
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
        out = static_cast<T>(readEnumValue(j, ctx));
    }
};
template <>
struct FieldIO<std::string> {
    static void read(const nlohmann::json& j, std::string& out, LoadContext& ctx) { readText(j, out, ctx); }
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
        size_t n = readListSize(j, ctx);
        out.clear();
        out.resize(n); // sized once: deferred references point into it
        for (size_t i = 0; i < n; ++i)
            FieldIO<U>::read(listItem(j, i), out[i], ctx);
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

// A template (prefab) by name: assets/prefabs/<name>.json (its data: DataLoader.h).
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
// Stores a loaded resource unless one is already stored for the path; returns the stored one.
std::shared_ptr<void> storeCached(const std::type_info& t, const std::string& path, std::shared_ptr<void> v);
void clearCache();
// True for a name that stays inside the assets folder: relative, not empty, no ".." step.
bool isAssetName(std::string_view name);
// Full file path of an asset path ("sprites/bg_ingame.png" -> <assets>/sprites/bg_ingame.png); empty for a
// name that would leave the assets folder.
std::string assetPath(std::string_view relative);
// Why a name from data was refused, for error messages.
std::string refusedName(std::string_view name);
// Loads (cached) a resource by path; nullptr with a log line when it cannot be loaded.
template <class T>
std::shared_ptr<T> load(const std::string& path, std::string* error = nullptr) {
    if (!isAssetName(path)) {
        if (error) *error = refusedName(path);
        return nullptr;
    }
    if (auto c = findCached(typeid(T), path)) return std::static_pointer_cast<T>(c);
    std::string err;
    auto r = ResourceTraits<T>::load(path, err);
    if (r) r = std::static_pointer_cast<T>(storeCached(typeid(T), path, r));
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
// Reads the path of a resource field; fails unless it is a text naming a file inside the assets folder.
std::string readAssetName(const nlohmann::json& j, const char* kind, LoadContext& ctx);
[[noreturn]] void failMissingResource(const char* kind, const std::string& path, const std::string& error,
                                      LoadContext& ctx);
template <class T>
struct FieldIO<Asset<T>> {
    static void read(const nlohmann::json& j, Asset<T>& out, LoadContext& ctx) {
        if (isNullValue(j)) {
            out = {};
            return;
        }
        std::string err;
        out.path = readAssetName(j, ResourceTraits<T>::kind, ctx);
        out.value = Resources::load<T>(out.path, &err);
        if (!out.value) failMissingResource(ResourceTraits<T>::kind, out.path, err, ctx);
    }
};

// A call of a component method declared callable, with an optional int or text argument (button clicks).
struct MethodBinding {
    MethodBinding() = default;
    MethodBinding(Ref<Component> t, std::string m) : target(std::move(t)), method(std::move(m)) {}
    MethodBinding(Ref<Component> t, std::string m, int arg)
        : target(std::move(t)), method(std::move(m)), intArg(arg) {}
    MethodBinding(Ref<Component> t, std::string m, std::string arg)
        : target(std::move(t)), method(std::move(m)), textArg(std::move(arg)) {}
    Ref<Component> target;
    std::string method;
    // The argument, when the method takes one.
    int intArg = 0;
    std::string textArg;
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
    // Whether the class has per-frame hooks of its own (the frame loop skips the others).
    bool hasUpdate = true;
    bool hasLateUpdate = true;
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

// A method call's argument: the number or text, else 0 or "".
int intArgument(const nlohmann::json& a);
std::string textArgument(const nlohmann::json& a);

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
    // A vector field with both parts limited to [lo, hi] (sizes and offsets Box2D asserts on).
    template <class B>
    requires std::is_base_of_v<B, C> Describe& field(const char* name, Vec2 B::*member, double lo, double hi) {
        t_.fields[name] = FieldInfo{[member, lo, hi](Component& c, const nlohmann::json& j, LoadContext& ctx) {
            Vec2 v;
            FieldIO<Vec2>::read(j, v, ctx);
            double d;
            readNumberIn(j[0], d, lo, hi, ctx);
            readNumberIn(j[1], d, lo, hi, ctx);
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
                                (static_cast<C&>(c).*fn)(intArgument(a));
                            }};
        return *this;
    }
    template <class B, class S>
    requires std::is_base_of_v<B, C> && std::is_convertible_v<std::string, S> Describe&
    method(const char* name, void (B::*fn)(S)) {
        t_.methods[name] = {MethodInfo::Arg::Text, [fn](Component& c, const nlohmann::json& a) {
                                (static_cast<C&>(c).*fn)(textArgument(a));
                            }};
        return *this;
    }

  private:
    ComponentType& t_;
};

// Whether C declares (or inherits from a class other than Component) the hook that `pick` names; a
// hook it cannot see (private, overloaded) counts as declared.
template <class C, class Pick>
constexpr bool overridesHook(Pick) {
    if constexpr (requires(Pick p, C* c) { p(c); }) {
        using Ptr = decltype(std::declval<Pick>()(static_cast<C*>(nullptr)));
        return !std::is_same_v<Ptr, void (Component::*)()>;
    } else {
        return true;
    }
}

template <class C>
bool registerComponent(const char* name) {
    ComponentType t;
    t.name = name;
    t.type = &typeid(C);
    t.create = [] { return std::make_unique<C>(); };
    t.hasUpdate = overridesHook<C>([](auto* c) -> decltype(&std::remove_pointer_t<decltype(c)>::update) {
        return nullptr;
    });
    t.hasLateUpdate = overridesHook<C>([](auto* c) -> decltype(&std::remove_pointer_t<decltype(c)>::lateUpdate) {
        return nullptr;
    });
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

} // namespace eng
