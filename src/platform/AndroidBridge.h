#pragma once
// Stand-in of the platform's bridge to Android classes: classes are registered by name (the desktop
// implementations of the plugins), objects are made with their constructor without arguments, and
// static methods are called with a list of objects. Every call is traced, so what a caller asked
// for can be checked.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace android {

// A handle of an object on the Android side.
struct JavaObject {
    std::string className;
    int id = 0; // 0: no object
};
using Args = std::vector<JavaObject>;

// A static method; the result is used only by boolean calls.
using StaticMethod = std::function<bool(const Args&)>;

struct ClassDef {
    std::map<std::string, StaticMethod, std::less<>> statics;
};

// Registers (or replaces) a class under its full name ("package.Class").
void registerClass(const std::string& name, ClassDef def);

// One bridge call: "new" for a constructor, otherwise the static method's name.
struct Call {
    std::string className;
    std::string method;
    size_t argCount = 0;
    int objectId = 0; // the object made by "new"
};
const std::vector<Call>& trace();
void clearTrace();

// The application's current activity.
JavaObject currentActivity();

// An object of a named class, made with its constructor without arguments. An unknown class gives an
// empty object (id 0) and one error line, as a missing class would fail on the device.
class AndroidJavaObject {
  public:
    explicit AndroidJavaObject(std::string className);
    const JavaObject& handle() const { return self_; }

    void CallStatic(const std::string& method, const Args& args = {}) const;
    // The boolean result; false when the class or the method does not exist.
    bool CallStaticBool(const std::string& method, const Args& args = {}) const;

  private:
    JavaObject self_;
};

} // namespace android
