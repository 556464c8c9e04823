/*
 * Routes calls on named Android classes to registered C++ functions. The class table is shared by
 * the process, while the trace and the object numbers belong to the current engine. Constructors
 * and static calls look up the name, record the call whether or not it is found, and log an error
 * when it is missing.
 */
#include "AndroidBridge.h"

#include "engine/PerEngine.h"
#include "engine/Log.h"

namespace android {

namespace {
// Created on first use, so static initialisers in other source files can register classes in
// whatever order they run.
std::map<std::string, ClassDef, std::less<>>& classes() {
    // Registered before main runs, read-only after.
    static std::map<std::string, ClassDef, std::less<>> c;
    return c;
}
// Each engine traces its own calls and numbers its own objects.
struct Trace {
    std::vector<Call> calls;
    // Starts at 1 because 0 means no object; clearTrace() does not restart it.
    int nextId = 1;
};
Trace& traceState() {
    static eng::PerEngine<Trace> t;
    return *t;
}
std::vector<Call>& calls() { return traceState().calls; }

bool callStatic(const std::string& cls, const std::string& method, const Args& args) {
    // Recorded before the lookups, so calls that fail show up in the trace too.
    calls().push_back({cls, method, args.size(), 0});
    auto c = classes().find(cls);
    if (c == classes().end()) {
        eng::log::error("[android] no class " + cls);
        return false;
    }
    auto m = c->second.statics.find(method);
    if (m == c->second.statics.end()) {
        eng::log::error("[android] no static method " + cls + "." + method);
        return false;
    }
    return m->second(args);
}
} // namespace

// Replacing a class drops its earlier methods; the two sets are not merged.
void registerClass(const std::string& name, ClassDef def) { classes()[name] = std::move(def); }

const std::vector<Call>& trace() { return calls(); }
void clearTrace() { calls().clear(); }

// The id -1 cannot collide with numbered objects or with the empty id 0.
JavaObject currentActivity() { return {"android.app.Activity", -1}; }

AndroidJavaObject::AndroidJavaObject(std::string className) {
    self_.className = std::move(className);
    if (classes().find(self_.className) == classes().end()) {
        eng::log::error("[android] no class " + self_.className);
        calls().push_back({self_.className, "new", 0, 0});
        return;
    }
    self_.id = traceState().nextId++;
    calls().push_back({self_.className, "new", 0, self_.id});
}

void AndroidJavaObject::CallStatic(const std::string& method, const Args& args) const {
    callStatic(self_.className, method, args);
}

bool AndroidJavaObject::CallStaticBool(const std::string& method, const Args& args) const {
    return callStatic(self_.className, method, args);
}

} // namespace android
