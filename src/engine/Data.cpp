/*
 * Turns JSON scenes and templates into object trees. A build runs in fixed steps: expand replaces
 * template instances by plain nodes with their overrides merged in, buildNode creates the objects
 * and components quietly, deferred closures resolve references, and announce then runs onAttached.
 * A LoadContext travels along with the place for error messages, the base for path look-ups and
 * the list of deferred work. A failed check throws DataError before anything is announced. The
 * registry supplies creation, field readers and callable methods by type name, while templates and
 * resources are kept in caches that last until cleared.
 */
#include "DataLoader.h"
#include "base/Assets.h"

#include "Log.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace eng {

// ---------------------------------------------------------------- context

std::string LoadContext::where() const {
    // Adds only the parts that are set, from the outside in, for example: level.json: object
    // "Char/Bow": component AudioToggle: field "which".
    std::string w = file.empty() ? "<data>" : file;
    if (!objectPath.empty()) w += ": object \"" + objectPath + "\"";
    if (!component.empty()) w += ": component " + component;
    if (!field.empty()) w += ": field \"" + field + "\"";
    return w;
}

// Throws on every call, so code after a failed check may rely on what was checked and needs no
// return of its own.
void LoadContext::fail(std::string_view what) const { throw DataError(where() + ": " + std::string(what)); }

// Searches from the nearest scope outwards: the enclosing template instance, the scene being
// built, then the running engine's persistent scene. With two instances of one template in a
// scene, a path inside each therefore finds that instance's own object first. Returns null when no
// scope has the path; the caller decides whether that is an error.
GameObject* LoadContext::resolve(std::string_view path) const {
    if (base) {
        if (GameObject* o = base->find(path)) return o;
        // A path may also name the template root itself first ("Char/Bow").
        size_t slash = path.find('/');
        // Without a slash the whole path is compared with the root's name, and a match looks up
        // the empty path under the base.
        if (path.substr(0, slash) == base->name)
            if (GameObject* o = base->find(slash == std::string_view::npos ? "" : path.substr(slash + 1)))
                return o;
    }
    if (scene)
        if (GameObject* o = scene->find(path)) return o;
    if (Engine* e = Engine::current())
        if (GameObject* o = e->persistentScene().find(path)) return o;
    return nullptr;
}

// ---------------------------------------------------------------- plain fields

void readNumber(const nlohmann::json& j, double& out, LoadContext& ctx) {
    if (!j.is_number()) ctx.fail("expected a number, got " + jsonfile::quote(j));
    out = j.get<double>();
    if (!std::isfinite(out)) ctx.fail("number out of range: " + jsonfile::quote(j));
}

void readNumberIn(const nlohmann::json& j, double& out, double lo, double hi, LoadContext& ctx) {
    readNumber(j, out, ctx);
    // Written as a negated "inside" test, so a value that compares false with everything, such as
    // NaN, would be refused too.
    if (!(out >= lo && out <= hi)) {
        std::ostringstream range;
        range << lo << " to " << hi;
        ctx.fail("number out of range (" + range.str() + "): " + jsonfile::quote(j));
    }
}

// The upper bound is exclusive so that a limit such as 2^64 can be given exactly; 2^64 - 1 has no
// exact double.
void readInteger(const nlohmann::json& j, double& out, double lo, double hiExclusive, LoadContext& ctx) {
    readNumber(j, out, ctx);
    // Judges the value and not its spelling: 3.0 passes as 3, while 3.5 is refused.
    if (out != std::trunc(out)) ctx.fail("expected an integer, got " + jsonfile::quote(j));
    if (!(out >= lo && out < hiExclusive)) ctx.fail("integer out of range: " + jsonfile::quote(j));
}

bool readBool(const nlohmann::json& j, LoadContext& ctx) {
    if (!j.is_boolean()) ctx.fail("expected true or false, got " + jsonfile::quote(j));
    return j.get<bool>();
}

void readText(const nlohmann::json& j, std::string& out, LoadContext& ctx) {
    if (!j.is_string()) ctx.fail("expected a text, got " + jsonfile::quote(j));
    out = j.get<std::string>();
}

int readEnumValue(const nlohmann::json& j, LoadContext& ctx) {
    // Stricter than readInteger: 3.0 is stored as a floating-point value in the JSON and is
    // refused here, only 3 is accepted.
    if (!j.is_number_integer()) ctx.fail("expected an integer enum value, got " + jsonfile::quote(j));
    double d;
    readNumberIn(j, d, -2147483648.0, 2147483647.0, ctx);
    return static_cast<int>(d);
}

size_t readListSize(const nlohmann::json& j, LoadContext& ctx) {
    if (!j.is_array()) ctx.fail("expected a list, got " + jsonfile::quote(j));
    return j.size();
}

// Does no range check; i must be below the size that readListSize returned for the same list.
const nlohmann::json& listItem(const nlohmann::json& j, size_t i) { return j[i]; }

bool isNullValue(const nlohmann::json& j) { return j.is_null(); }

// An argument of the wrong kind turns into 0 here, or into an empty text below, instead of an
// error. Method bindings check the kind when they are loaded.
int intArgument(const nlohmann::json& a) { return a.is_number() ? a.get<int>() : 0; }
std::string textArgument(const nlohmann::json& a) { return a.is_string() ? a.get<std::string>() : std::string(); }

void FieldIO<Vec2>::read(const nlohmann::json& j, Vec2& out, LoadContext& ctx) {
    // Two or three entries are accepted, but only the first two are used.
    if (!j.is_array() || j.size() < 2 || j.size() > 3 || !j[0].is_number() || !j[1].is_number())
        ctx.fail("expected [x, y], got " + jsonfile::quote(j));
    double x, y;
    // Checked as doubles against the float limit first, because converting a double beyond the
    // range of float is undefined.
    readNumberIn(j[0], x, -kFloatLimit, kFloatLimit, ctx);
    readNumberIn(j[1], y, -kFloatLimit, kFloatLimit, ctx);
    out = {static_cast<float>(x), static_cast<float>(y)};
}

void FieldIO<Color>::read(const nlohmann::json& j, Color& out, LoadContext& ctx) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if (s.size() == 7 || s.size() == 9) {
            if (s[0] == '#') {
                unsigned v = 0;
                std::istringstream in(s.substr(1));
                in >> std::hex >> v;
                if (!in.fail()) {
                    // Six digits lack an alpha, so they are shifted up and filled with ff:
                    // "#ff8000" becomes 0xff8000ff, which reads as red 1, green about 0.5, blue 0
                    // and alpha 1.
                    if (s.size() == 7) v = (v << 8) | 0xff;
                    out = {((v >> 24) & 0xff) / 255.0f, ((v >> 16) & 0xff) / 255.0f,
                           ((v >> 8) & 0xff) / 255.0f, (v & 0xff) / 255.0f};
                    return;
                }
            }
        }
        ctx.fail("expected a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a], got " + jsonfile::quote(j));
    }
    if (!j.is_array() || j.size() < 3 || j.size() > 4)
        ctx.fail("expected a colour [r, g, b, a], got " + jsonfile::quote(j));
    // List entries must be finite and within the float limit but are not confined to 0..1, so a
    // channel above 1 is kept as given.
    for (auto& v : j)
        if (!v.is_number() || !std::isfinite(v.get<double>()) || std::fabs(v.get<double>()) > kFloatLimit)
            ctx.fail("expected a colour [r, g, b, a], got " + jsonfile::quote(j));
    out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() > 3 ? j[3].get<float>() : 1.0f};
}

// Only parses the shape of a reference; the path is looked up later, since the object it names may
// not be built yet.
RefSpec readRefSpec(const nlohmann::json& j, LoadContext& ctx) {
    RefSpec r;
    r.isNull = j.is_null();
    if (r.isNull) return r;
    if (j.is_string()) {
        r.path = j.get<std::string>();
        return r;
    }
    // The contains test has to come first: reading a missing key of a const JSON object with [] is
    // undefined.
    if (j.is_object() && j.contains("ref") && j["ref"].is_string()) {
        for (auto& [k, v] : j.items())
            if (k != "ref" && k != "index") ctx.fail("unknown key \"" + k + "\" in a reference");
        r.path = j["ref"].get<std::string>();
        if (j.contains("index")) {
            const auto& i = j["index"];
            // The range is tested as long long before the value is narrowed to int below, so a
            // huge index is refused rather than wrapped.
            if (!i.is_number_integer() || i.get<long long>() < 0 || i.get<long long>() > 1000)
                ctx.fail("a reference \"index\" is a component position 0, 1, 2..., got " + jsonfile::quote(i));
            r.index = i.get<int>();
        }
        return r;
    }
    ctx.fail("expected a reference (a path, {\"ref\": path} or {\"ref\": path, \"index\": N}), got " +
             jsonfile::quote(j));
}

// ---------------------------------------------------------------- templates

namespace {
std::map<std::string, std::shared_ptr<const TemplateData>>& templateCache() {
    static std::map<std::string, std::shared_ptr<const TemplateData>> c;
    return c;
}
// The running engine's folder wins; the global one serves loads made while no engine is current.
std::string assetsRoot() {
    if (Engine* e = Engine::current()) return e->assetsDir();
    return quiver::assetsDir();
}
// A refused name or a file that is not one object throws, while a missing file gives null, so that
// callers can word that error with their own context.
std::shared_ptr<const TemplateData> loadTemplate(const std::string& name) {
    if (!Resources::isAssetName(name)) throw DataError("template " + Resources::refusedName(name));
    std::string file = assetsRoot() + "/prefabs/" + name + ".json";
    // Keyed by the full file path, so engines with different assets folders do not get each
    // other's templates of the same name.
    auto it = templateCache().find(file);
    if (it != templateCache().end()) return it->second;
    if (!jsonfile::exists(file)) return nullptr;
    auto d = std::make_shared<TemplateData>();
    d->name = name;
    d->file = file;
    d->root = Loader::readJsonFile(file);
    if (!d->root.is_object()) throw DataError(file + ": a template is one object node");
    // Stored only after the file has been read and checked. A missing or broken file leaves no
    // entry and is tried again at the next request.
    templateCache()[file] = d;
    return d;
}
} // namespace

void clearTemplateCache() { templateCache().clear(); }

TemplateRef::TemplateRef(const std::string& name) {
    data_ = loadTemplate(name);
    if (!data_)
        throw DataError("missing template \"" + name + "\" (" + assetsRoot() + "/prefabs/" + name + ".json)");
}

const std::string& TemplateRef::name() const {
    // Gives the returned reference something to point to when no template is set.
    static const std::string empty;
    return data_ ? data_->name : empty;
}

void FieldIO<TemplateRef>::read(const nlohmann::json& j, TemplateRef& out, LoadContext& ctx) {
    if (j.is_null()) {
        out = {};
        return;
    }
    std::string name;
    if (j.is_string())
        name = j.get<std::string>();
    else if (j.is_object() && j.contains("template") && j["template"].is_string())
        name = j["template"].get<std::string>();
    else
        ctx.fail("expected a template name or {\"template\": name}, got " + jsonfile::quote(j));
    auto d = loadTemplate(name);
    if (!d) ctx.fail("missing template \"" + name + "\"");
    // The constructor looks the name up again and finds it in the cache that loadTemplate has just
    // filled.
    out = TemplateRef(name);
    // Collected so that checkTemplates can try out this template later; the list is null in builds
    // that do no such check, as in buildTree.
    if (ctx.templatesNamed) ctx.templatesNamed->push_back(d);
}

// ---------------------------------------------------------------- resources

namespace Resources {
namespace {
// The type is part of the key because the values are untyped: one path may be held as two kinds of
// resource, and a reader must ask with the type it stored.
std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>>& cache() {
    static std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> c;
    return c;
}
} // namespace
std::shared_ptr<void> findCached(const std::type_info& t, const std::string& path) {
    auto it = cache().find({std::type_index(t), path});
    return it == cache().end() ? nullptr : it->second;
}
void storeCached(const std::type_info& t, const std::string& path, std::shared_ptr<void> v) {
    cache()[{std::type_index(t), path}] = std::move(v);
}
void clearCache() { cache().clear(); }
// Splits the name at each slash and compares whole steps: "a/../b" is refused, while "a..b" passes
// because no step is exactly "..". A trailing slash yields one last empty step, which is allowed.
bool isAssetName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        std::string_view step = name.substr(start, slash == std::string_view::npos ? std::string_view::npos
                                                                                 : slash - start);
        if (step == "..") return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}
std::string assetPath(std::string_view relative) {
    // A refused name gives an empty path, not an exception, so callers must test for it.
    if (!isAssetName(relative)) return {};
    return assetsRoot() + "/" + std::string(relative);
}
std::string refusedName(std::string_view name) {
    std::string r = "\"";
    r += name;
    r += "\" is not a name inside the assets folder (no absolute path, no \"..\")";
    return r;
}
} // namespace Resources

std::string readAssetName(const nlohmann::json& j, const char* kind, LoadContext& ctx) {
    if (!j.is_string()) {
        std::string m = "expected a ";
        m += kind;
        m += " path, got ";
        m += jsonfile::quote(j);
        ctx.fail(m);
    }
    std::string name = j.get<std::string>();
    if (!Resources::isAssetName(name)) ctx.fail(Resources::refusedName(name));
    return name;
}

void failMissingResource(const char* kind, const std::string& path, const std::string& error, LoadContext& ctx) {
    std::string m = "missing ";
    m += kind;
    m += " \"";
    m += path;
    m += "\"";
    if (!error.empty()) {
        m += ": ";
        m += error;
    }
    ctx.fail(m);
}

// ---------------------------------------------------------------- methods

bool ComponentType::call(Component& c, std::string_view method, const nlohmann::json& arg) const {
    auto it = methods.find(method);
    if (it == methods.end()) return false;
    it->second.call(c, arg);
    return true;
}

// Returns true only when the method ran to its end. A destroyed target, an unregistered type, an
// unknown method and a throwing method all give false, the last because the assignment to called
// is never reached.
bool MethodBinding::invoke() const {
    Component* c = target.get();
    if (!c || !c->type()) return false;
    bool called = false;
    nlohmann::json arg;
    auto m = c->type()->methods.find(method);
    // Picks the stored argument by what the method declares; for a method that takes none, arg
    // stays null.
    if (m != c->type()->methods.end() && m->second.arg == MethodInfo::Arg::Int) arg = intArg;
    if (m != c->type()->methods.end() && m->second.arg == MethodInfo::Arg::Text) arg = textArg;
    c->guarded(Hook::Method, [&] { called = c->type()->call(*c, method, arg); });
    return called;
}

void FieldIO<MethodBinding>::read(const nlohmann::json& j, MethodBinding& out, LoadContext& ctx) {
    if (!j.is_object() || !j.contains("target") || !j.contains("component") || !j.contains("method") ||
        !j["component"].is_string() || !j["method"].is_string())
        ctx.fail("expected {\"target\": path, \"component\": type, \"method\": name, \"arg\": ...}, got " +
                 jsonfile::quote(j));
    std::string typeName = j["component"].get<std::string>();
    // Type, method and argument kind are checked while the data loads, so a misspelt binding fails
    // the load and not the first click. Only the target object has to wait.
    const ComponentType* t = Registry::get().find(typeName);
    if (!t) ctx.fail("unknown component type \"" + typeName + "\" in a method binding");
    std::string method = j["method"].get<std::string>();
    auto m = t->methods.find(method);
    if (m == t->methods.end()) ctx.fail(typeName + " has no callable method \"" + method + "\"");
    out.method = method;
    nlohmann::json arg = j.value("arg", nlohmann::json());
    if (m->second.arg == MethodInfo::Arg::Int &&
        (!arg.is_number_integer() || arg.get<double>() < -2147483648.0 || arg.get<double>() > 2147483647.0))
        ctx.fail(typeName + "." + method + " takes an integer argument");
    if (m->second.arg == MethodInfo::Arg::Text && !arg.is_string())
        ctx.fail(typeName + "." + method + " takes a text argument");
    out.intArg = m->second.arg == MethodInfo::Arg::Int ? arg.get<int>() : 0;
    out.textArg = m->second.arg == MethodInfo::Arg::Text ? arg.get<std::string>() : std::string();
    RefSpec spec = readRefSpec(j["target"], ctx);
    // Copied because buildNode restores the base, file and object path on its way out, long before
    // the closure runs. The copy still resolves from the right template instance and names the
    // right place in an error.
    LoadContext saved = ctx;
    // The copy serves only look-ups and messages. Queuing more work from inside the closure would
    // change the list that resolveAll is walking.
    saved.deferred = nullptr;
    // A plain pointer to the field: the binding must neither move nor be freed before the deferred
    // list has run.
    MethodBinding* target = &out;
    ctx.deferred->push_back([saved, spec, t, target] {
        GameObject* o = saved.resolve(spec.path);
        if (!o) saved.fail("reference to a missing object \"" + spec.path + "\"");
        // Counts down over the components of exactly this type. With index 1, the first match
        // lowers skip to 0 and is passed over, and the second is taken; other types leave skip
        // alone because the && stops before the decrement.
        int skip = spec.index;
        for (auto& c : o->components())
            if (c->type() == t && !c->isRemoved() && skip-- == 0) {
                target->target.reset(c.get());
                return;
            }
        saved.fail("object \"" + spec.path + "\" has no " + t->name +
                   (spec.index ? " at index " + std::to_string(spec.index) : std::string()));
    });
}

// ---------------------------------------------------------------- registry

Registry& Registry::get() {
    // Created on first use, so a registration that runs during static initialisation already finds
    // a finished registry.
    static Registry r;
    return r;
}

const ComponentType* Registry::find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

const ComponentType* Registry::find(const std::type_info& t) const {
    auto it = byType_.find(std::type_index(t));
    return it == byType_.end() ? nullptr : it->second;
}

// The name map owns the entry and the type map only points to it. Moving the unique_ptr does not
// move the object, so raw stays valid for the second map and the returned reference.
ComponentType& Registry::add(ComponentType t) {
    auto p = std::make_unique<ComponentType>(std::move(t));
    ComponentType* raw = p.get();
    byType_[std::type_index(*raw->type)] = raw;
    byName_[raw->name] = std::move(p);
    return *raw;
}

Component* GameObject::addComponent(std::string_view typeName) {
    const ComponentType* t = Registry::get().find(typeName);
    if (!t) {
        log::error("addComponent: unknown component type \"" + std::string(typeName) + "\"");
        return nullptr;
    }
    Component* c = attach(t->create());
    // Set before activate, so that the component already knows its registered type when its awake
    // hook runs.
    c->setType(t);
    c->activate();
    return c;
}

// ---------------------------------------------------------------- loader

namespace Loader {

// What the loader may do that other code may not: build objects without running their hooks.
struct Access {
    static Component* attachQuietly(GameObject& o, std::unique_ptr<Component> c, const ComponentType* t) {
        Component* raw = o.attach(std::move(c), false);
        // The type is set here by hand because method bindings find their target by comparing
        // type(), and invoke refuses a component without one.
        raw->setType(t);
        return raw;
    }
    static void setEnabledSilently(Component& c, bool e) { c.setEnabledSilently(e); }
    static void setActiveSilently(GameObject& o, bool a) { o.setActiveSilently(a); }
    static void adopt(GameObject& parent, std::unique_ptr<GameObject> child) { parent.adopt(std::move(child)); }
    static void adoptRoot(Scene& s, std::unique_ptr<GameObject> o) { s.adoptRoot(std::move(o)); }
};

nlohmann::json readJsonFile(const std::string& path) { return jsonfile::read(path); }

namespace {

// The last two keys are not meant for authors: expand writes them into its result, and buildNode
// checks the keys only after expansion.
const std::set<std::string, std::less<>>& nodeKeys() {
    static const std::set<std::string, std::less<>> k{
        "name",       "active",   "position", "rotation",  "scale",  "static",
        "components", "children", "template", "overrides", "__file", "__templateRoot"};
    return k;
}

// Merges an instance's settings onto a copy of a node (a template root or a descendant of one).
void applyOverrides(nlohmann::json& target, const nlohmann::json& over, LoadContext& ctx, int depth,
                    int level);

// Bounds of one build: template instances inside each other, objects inside each other, objects in all.
constexpr int kTemplateDepth = 16;
constexpr int kObjectDepth = 200;
// The depth limits do not bound breadth: five levels of templates that each hold ten of the next
// already make 100000 objects, so the total is limited as well.
constexpr long kMaxObjects = 100000;
constexpr float kPositionLimit = 1e6f;
constexpr float kScaleLimit = 1e4f;
// Shared by the whole recursion and set to 0 where a build starts, in buildScene and
// buildDetached. The trial builds of checkTemplates therefore each count afresh.
long g_expanded = 0; // objects expanded by the build in progress

// Text under key, or "" when it is missing or not a text.
std::string textAt(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// depth counts template instances on the way down; level counts objects (plain children too).
nlohmann::json expand(const nlohmann::json& node, LoadContext& ctx, int depth, int level);

nlohmann::json expand(const nlohmann::json& node, LoadContext& ctx, int depth) { return expand(node, ctx, depth, 0); }

// Returns a copy of the node with its template instances replaced, recursively, by the template's
// content. The input stays untouched, which matters because cached template data is shared by all
// instances.
nlohmann::json expand(const nlohmann::json& node, LoadContext& ctx, int depth, int level) {
    if (!node.is_object()) ctx.fail("expected an object node, got " + jsonfile::quote(node));
    if (depth > kTemplateDepth) ctx.fail("templates nest too deep (a template that contains itself?)");
    if (level > kObjectDepth)
        ctx.fail("objects nest deeper than " + std::to_string(kObjectDepth) + " levels");
    // An instance counts in addition to its template's root: one instance of a template with two
    // children adds 4.
    if (++g_expanded > kMaxObjects)
        ctx.fail("more than " + std::to_string(kMaxObjects) + " objects (templates that multiply?)");
    nlohmann::json out;
    if (node.contains("template")) {
        if (!node["template"].is_string()) ctx.fail("\"template\" must be a template name");
        std::string name = node["template"].get<std::string>();
        auto d = loadTemplate(name);
        if (!d) ctx.fail("missing template \"" + name + "\"");
        // A separate context, so that errors inside the template name its file while the caller's
        // context keeps its own.
        LoadContext inner = ctx;
        inner.file = d->file;
        // Only the template depth grows here, since the instance and the template's root become
        // the same object at the same level.
        out = expand(d->root, inner, depth + 1, level);
        // Both marks are read by buildNode: the first makes this object the base for path look-ups
        // in its subtree, the second switches the file named in errors.
        out["__templateRoot"] = true;
        out["__file"] = d->file;
        // Runs before the path overrides below, so a child that the instance adds through
        // "children" can itself be reached by such a path.
        applyOverrides(out, node, ctx, depth, level);
        if (node.contains("overrides")) {
            if (!node["overrides"].is_object()) ctx.fail("\"overrides\" maps child paths to node settings");
            for (auto& [path, over] : node["overrides"].items()) {
                nlohmann::json* t = &out;
                size_t start = 0;
                // Walks one name per round: "Arm/Hand" looks for Arm among the root's children,
                // then for Hand among Arm's. When siblings share a name, the first one is taken.
                while (start <= path.size()) {
                    size_t slash = path.find('/', start);
                    std::string part =
                        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
                    nlohmann::json* next = nullptr;
                    if (t->contains("children"))
                        for (auto& ch : (*t)["children"])
                            if (textAt(ch, "name") == part) {
                                next = &ch;
                                break;
                            }
                    // A path that leads nowhere fails the load, so renaming a child in a template
                    // shows up in the scenes that override it.
                    if (!next)
                        ctx.fail("override names a missing child \"" + path + "\" of template " + name);
                    t = next;
                    if (slash == std::string::npos) break;
                    start = slash + 1;
                }
                applyOverrides(*t, over, ctx, depth, level + 1);
            }
        }
    } else {
        out = node;
        if (out.contains("children")) {
            if (!out["children"].is_array()) ctx.fail("\"children\" must be a list");
            for (auto& ch : out["children"])
                ch = expand(ch, ctx, depth, level + 1);
        }
    }
    return out;
}

// Three rules apply: ordinary keys such as "position" replace the template's value, components are
// matched by type and changed field by field, and children are added to the existing ones.
void applyOverrides(nlohmann::json& target, const nlohmann::json& over, LoadContext& ctx, int depth,
                    int level) {
    if (!over.is_object()) ctx.fail("override settings must be an object");
    for (auto& [k, v] : over.items()) {
        // The two lists are merged below, and the two template keys are handled by expand; copying
        // them would wipe out the template's own lists.
        if (k == "template" || k == "overrides" || k == "components" || k == "children") continue;
        target[k] = v;
    }
    if (over.contains("components")) {
        if (!over["components"].is_array()) ctx.fail("\"components\" must be a list");
        if (!target.contains("components")) target["components"] = nlohmann::json::array();
        std::vector<bool> used(target["components"].size(), false);
        for (auto& c : over["components"]) {
            if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
                ctx.fail("a component needs a \"type\" text");
            bool merged = false;
            for (size_t i = 0; i < target["components"].size(); ++i) {
                auto& tc = target["components"][i];
                if (!used[i] && tc.is_object() && textAt(tc, "type") == c["type"]) {
                    // Merged key by key, so fields that the instance does not mention keep the
                    // template's values.
                    for (auto& [k, v] : c.items())
                        tc[k] = v;
                    used[i] = merged = true;
                    break;
                }
            }
            if (!merged) target["components"].push_back(c);
        }
    }
    if (over.contains("children")) {
        if (!over["children"].is_array()) ctx.fail("\"children\" must be a list");
        if (!target.contains("children")) target["children"] = nlohmann::json::array();
        // Added children are never matched by name: one called like an existing child stands
        // beside it. Changing an existing child takes a path under "overrides".
        for (auto& ch : over["children"])
            target["children"].push_back(expand(ch, ctx, depth, level + 1));
    }
}

template <class T>
void readTransformValue(const nlohmann::json& n, const char* key, T& out, LoadContext& ctx) {
    // A missing key leaves out as it was, so the values that buildNode starts with are the
    // defaults.
    if (!n.contains(key)) return;
    ctx.field = key;
    FieldIO<T>::read(n[key], out, ctx);
    ctx.field.clear();
}

// Builds a node and its subtree detached from any scene; nothing is attached until the caller adopts it.
std::unique_ptr<GameObject> buildNode(const nlohmann::json& n, LoadContext& ctx) {
    // Put back by hand at the end, so that siblings do not inherit this node's place. An exception
    // skips that, which is harmless because the whole build, and the context with it, is then
    // given up.
    std::string savedFile = ctx.file;
    GameObject* savedBase = ctx.base;
    std::string savedPath = ctx.objectPath;
    if (n.contains("__file") && n["__file"].is_string()) ctx.file = n["__file"].get<std::string>();
    if (!n.contains("name") || !n["name"].is_string()) ctx.fail("an object node needs a \"name\" text");
    std::string name = n["name"].get<std::string>();
    ctx.objectPath = savedPath.empty() ? name : savedPath + "/" + name;
    // Unknown keys are errors, so a misspelt "positon" is reported instead of leaving the object
    // at the origin.
    for (auto& [k, v] : n.items())
        if (!nodeKeys().contains(k)) ctx.fail("unknown key \"" + k + "\" in an object node");

    auto owned = std::make_unique<GameObject>(name);
    GameObject* o = owned.get();
    // From here down, paths resolve inside this instance first. An instance nested within sets its
    // own base and gives this one back when it is done.
    if (n.contains("__templateRoot")) ctx.base = o;
    if (n.contains("active")) {
        bool a = true;
        readTransformValue(n, "active", a, ctx);
        Access::setActiveSilently(*o, a);
    }
    Vec2 pos{}, scale{1, 1};
    float rot = 0;
    readTransformValue(n, "position", pos, ctx);
    readTransformValue(n, "rotation", rot, ctx);
    readTransformValue(n, "scale", scale, ctx);
    readTransformValue(n, "static", o->isStatic, ctx);
    // Box2D takes world poses as floats: keep every placement far inside that range.
    if (std::fabs(pos.x) > kPositionLimit || std::fabs(pos.y) > kPositionLimit)
        ctx.fail("\"position\" is outside the world (beyond " + std::to_string(int(kPositionLimit)) + ")");
    // Tests the size only, so negative scales pass.
    if (std::fabs(scale.x) > kScaleLimit || std::fabs(scale.y) > kScaleLimit)
        ctx.fail("\"scale\" is beyond " + std::to_string(int(kScaleLimit)));
    if (std::fabs(rot) > kPositionLimit) ctx.fail("\"rotation\" is beyond " + std::to_string(int(kPositionLimit)));
    o->transform().setLocalPosition(pos);
    o->transform().setLocalRotation(rot);
    o->transform().setLocalScale(scale);

    if (n.contains("components")) {
        if (!n["components"].is_array()) ctx.fail("\"components\" must be a list");
        for (auto& cj : n["components"]) {
            if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
                ctx.fail("a component needs a \"type\" text");
            std::string type = cj["type"].get<std::string>();
            ctx.component = type;
            const ComponentType* t = Registry::get().find(type);
            if (!t) ctx.fail("unknown component type");
            // The component has to exist before its fields are read, because the readers write
            // straight into it. It already belongs to the object by then and is freed with it if a
            // field fails.
            Component* c = Access::attachQuietly(*o, t->create(), t);
            for (auto& [k, v] : cj.items()) {
                if (k == "type") continue;
                ctx.field = k;
                // Handled apart because it is state of the Component base and not one of the
                // type's described fields.
                if (k == "enabled") {
                    bool e = true;
                    FieldIO<bool>::read(v, e, ctx);
                    Access::setEnabledSilently(*c, e);
                    continue;
                }
                auto f = t->fields.find(k);
                if (f == t->fields.end()) ctx.fail("unknown field");
                f->second.read(*c, v, ctx);
            }
            // Reached only on success; on a failure both are still set and appear in the message.
            ctx.field.clear();
            ctx.component.clear();
        }
    }
    if (n.contains("children")) {
        if (!n["children"].is_array()) ctx.fail("\"children\" must be a list");
        for (auto& ch : n["children"])
            Access::adopt(*o, buildNode(ch, ctx));
    }
    ctx.file = savedFile;
    ctx.base = savedBase;
    ctx.objectPath = savedPath;
    return owned;
}

// Must run after the whole tree is built, since a reference may point to an object that comes
// later in the data.
void resolveAll(std::vector<std::function<void()>>& deferred) {
    for (auto& d : deferred)
        d();
}

// Tells every component of a finished tree that it now belongs to its object.
void announce(GameObject& o) {
    for (size_t i = 0; i < o.components().size(); ++i)
        o.components()[i]->guarded(Hook::OnAttached, [c = o.components()[i].get()] { c->onAttached(); });
    for (size_t i = 0; i < o.childCount(); ++i)
        announce(*o.child(i));
}

// A detached build of one template: expanded, built, references resolved, then dropped.
std::unique_ptr<GameObject> buildDetached(const nlohmann::json& node, const std::string& file, Scene* scene,
                                          std::vector<std::shared_ptr<const TemplateData>>* named) {
    LoadContext ctx;
    ctx.file = file;
    ctx.scene = scene;
    ctx.templatesNamed = named;
    std::vector<std::function<void()>> deferred;
    ctx.deferred = &deferred;
    g_expanded = 0;
    try {
        nlohmann::json e = expand(node, ctx, 0);
        // Set even when the node is not a template instance, so paths in a detached tree look
        // inside that tree first.
        e["__templateRoot"] = true;
        std::unique_ptr<GameObject> root = buildNode(e, ctx);
        // Runs while the tree is still detached: its own objects are found through the base,
        // everything else through the scene or the persistent scene.
        resolveAll(deferred);
        return root;
    } catch (const nlohmann::json::exception& e) {
        // Turns the JSON library's own exceptions into DataError with the file's name; errors
        // raised by fail are not caught here and pass on as they are.
        throw DataError(file + ": bad data: " + e.what());
    }
}

// Builds every template the scene's fields name (and those they name in turn) without hooks, so a bad
// template fails the scene load rather than a later instantiation.
void checkTemplates(std::vector<std::shared_ptr<const TemplateData>> pending, Scene& scene) {
    std::set<const TemplateData*> seen;
    while (!pending.empty()) {
        auto t = std::move(pending.back());
        pending.pop_back();
        // Each template is tried once. Without this, a template whose field names itself, or two
        // that name each other, would keep the loop going for good.
        if (!seen.insert(t.get()).second) continue;
        // Fields read in this build add the templates they name to pending. The trial is freed at
        // the end of the round without being announced, so a MonoSingleton in it never takes over
        // Instance.
        std::unique_ptr<GameObject> trial = buildDetached(t->root, t->file, &scene, &pending);
    }
}

} // namespace

// Only validates: the values are read and dropped, since buildScene gets the name and index as
// arguments.
void checkSceneHeader(const nlohmann::json& doc, LoadContext& ctx) {
    if (doc.contains("name") && !doc["name"].is_string()) {
        ctx.field = "name";
        ctx.fail("a scene name is a text, got " + jsonfile::quote(doc["name"]));
    }
    if (doc.contains("buildIndex")) {
        ctx.field = "buildIndex";
        int index = 0;
        FieldIO<int>::read(doc["buildIndex"], index, ctx);
        if (index < -1) ctx.fail("a build index is -1 or more");
    }
    ctx.field.clear();
}

std::unique_ptr<Scene> buildScene(const nlohmann::json& doc, const std::string& file, std::string name,
                                  int index) {
    auto scene = std::make_unique<Scene>(std::move(name), index);
    scene->setFile(file);
    LoadContext ctx;
    ctx.file = file;
    ctx.scene = scene.get();
    std::vector<std::function<void()>> deferred;
    ctx.deferred = &deferred;
    std::vector<std::shared_ptr<const TemplateData>> named;
    ctx.templatesNamed = &named;
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
        ctx.fail("a scene is {\"name\": ..., \"objects\": [...]}");
    for (auto& [k, v] : doc.items())
        if (k != "name" && k != "objects" && k != "buildIndex")
            ctx.fail("unknown key \"" + k + "\" in a scene");
    checkSceneHeader(doc, ctx);
    // Reset once for the whole scene, so the object limit covers all its roots together.
    g_expanded = 0;
    try {
        for (auto& node : doc["objects"]) {
            nlohmann::json e = expand(node, ctx, 0);
            Access::adoptRoot(*scene, buildNode(e, ctx));
        }
        // Waits until every root is in the scene, so that an object may refer to one in a later
        // root.
        resolveAll(deferred);
    } catch (const nlohmann::json::exception& e) {
        throw DataError(file + ": bad data: " + e.what());
    }
    // Needs the finished scene, because references in the templates may name its objects.
    checkTemplates(std::move(named), *scene);
    // Comes last on purpose: until here a failure simply frees the scene, with no component having
    // been told that it is attached.
    for (auto& r : scene->roots())
        announce(*r);
    return scene;
}

// Builds and resolves the tree before it touches the scene, so a failure leaves scene and parent
// unchanged. The returned pointer does not own the object: the parent does, or the scene when
// parent is null. Only onAttached is called here, not awake or start.
GameObject* buildTree(const nlohmann::json& node, const std::string& file, Scene& scene, GameObject* parent) {
    std::unique_ptr<GameObject> root = buildDetached(node, file, &scene, nullptr);
    GameObject* raw = root.get();
    if (parent)
        Access::adopt(*parent, std::move(root));
    else
        Access::adoptRoot(scene, std::move(root));
    announce(*raw);
    return raw;
}

} // namespace Loader
} // namespace eng
