#pragma once
// How a cached value is written into and read back from its self-describing document: each type
// has a name (recorded in the file and compared on load) and a checked decoding, so a file of
// another type, or with values out of range, is refused instead of misread.
#include <nlohmann/json.hpp>

#include <concepts>
#include <limits>
#include <map>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace cache {

// An enumeration that can be cached: its name and its values 0..last (the enumeration's own layer
// specialises it).
template <class E>
struct EnumInfo; // static constexpr const char* name; static constexpr int last;

// The primary template has no body, so caching a type without a codec fails to compile instead of
// being stored in some default form.
template <class T, class = void>
struct Codec; // static std::string name(); static nlohmann::json encode(const T&); static bool decode(const nlohmann::json&, T&);

template <>
struct Codec<bool> {
    static std::string name() { return "bool"; }
    static nlohmann::json encode(bool v) { return v; }
    static bool decode(const nlohmann::json& j, bool& out) {
        if (!j.is_boolean()) return false;
        out = j.get<bool>();
        return true;
    }
};

// bool is left out because it also counts as std::integral, yet is stored as a JSON boolean.
template <std::integral T>
    requires(!std::same_as<T, bool>)
struct Codec<T> {
    // Sign and width are part of the name, so int16_t gives "int16" and uint8_t gives "uint8". A
    // file of one width is refused for another even where the number would fit.
    static std::string name() { return (std::is_signed_v<T> ? "int" : "uint") + std::to_string(8 * sizeof(T)); }
    static nlohmann::json encode(T v) { return v; }
    static bool decode(const nlohmann::json& j, T& out) {
        // is_number_integer() is true for unsigned numbers as well, so this case has to come
        // first: a value above the int64_t maximum would change on being read as int64_t. For
        // uint8_t, 300 is above 255 and is refused here.
        if (j.is_number_unsigned()) {
            auto v = j.get<uint64_t>();
            if (v > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
            out = static_cast<T>(v);
            return true;
        }
        if (j.is_number_integer()) {
            auto v = j.get<int64_t>();
            if constexpr (std::is_unsigned_v<T>) {
                // The sign is tested before the cast: for a 64-bit T, -1 cast to uint64_t equals
                // the maximum and would pass the second test.
                if (v < 0 || static_cast<uint64_t>(v) > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
            } else if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                       v > static_cast<int64_t>(std::numeric_limits<T>::max())) {
                return false;
            }
            out = static_cast<T>(v);
            return true;
        }
        return false;
    }
};

template <std::floating_point T>
struct Codec<T> {
    static std::string name() { return "float" + std::to_string(8 * sizeof(T)); }
    static nlohmann::json encode(T v) { return v; }
    static bool decode(const nlohmann::json& j, T& out) {
        // A number stored as an integer is accepted too and converted.
        if (!j.is_number()) return false;
        out = j.get<T>();
        return true;
    }
};

template <>
struct Codec<std::string> {
    static std::string name() { return "string"; }
    static nlohmann::json encode(const std::string& v) { return v; }
    static bool decode(const nlohmann::json& j, std::string& out) {
        if (!j.is_string()) return false;
        out = j.get<std::string>();
        return true;
    }
};

template <class E>
    requires std::is_enum_v<E>
struct Codec<E> {
    static std::string name() { return EnumInfo<E>::name; }
    static nlohmann::json encode(E v) { return static_cast<int>(v); }
    static bool decode(const nlohmann::json& j, E& out) {
        int v = 0;
        // Codec<int> refuses fractions and texts first, then the range is tested. Only the range
        // counts, so the enumerators must run from 0 to last without gaps.
        if (!Codec<int>::decode(j, v) || v < 0 || v > EnumInfo<E>::last) return false;
        out = static_cast<E>(v);
        return true;
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static std::string name() { return "list<" + Codec<T>::name() + ">"; }
    static nlohmann::json encode(const std::vector<T>& v) {
        nlohmann::json out = nlohmann::json::array();
        for (const T& item : v) out.push_back(Codec<T>::encode(item));
        return out;
    }
    static bool decode(const nlohmann::json& j, std::vector<T>& out) {
        if (!j.is_array()) return false;
        // Elements are decoded into a local list, so one bad element leaves out as it was. T needs
        // a default constructor, since the slots exist before they are filled.
        std::vector<T> items(j.size());
        for (size_t i = 0; i < j.size(); ++i)
            if (!Codec<T>::decode(j[i], items[i])) return false;
        out = std::move(items);
        return true;
    }
};

// Maps are lists of [key, value] pairs (keys need not be texts).
template <class M>
struct MapCodec {
    using K = typename M::key_type;
    using V = typename M::mapped_type;
    static std::string name() { return "map<" + Codec<K>::name() + "," + Codec<V>::name() + ">"; }
    static nlohmann::json encode(const M& m) {
        nlohmann::json out = nlohmann::json::array();
        // A map {1: "a", 2: "b"} becomes [[1,"a"],[2,"b"]]. The explicit array() is needed because
        // a bare brace list turns into an object when all its elements are two-element arrays
        // starting with a string.
        for (const auto& [k, v] : m) out.push_back(nlohmann::json::array({Codec<K>::encode(k), Codec<V>::encode(v)}));
        return out;
    }
    static bool decode(const nlohmann::json& j, M& out) {
        if (!j.is_array()) return false;
        M m;
        for (const nlohmann::json& pair : j) {
            K k{};
            V v{};
            if (!pair.is_array() || pair.size() != 2 || !Codec<K>::decode(pair[0], k) || !Codec<V>::decode(pair[1], v))
                return false;
            // A repeated key does not fail the load; the later pair wins, so [[1,"a"],[1,"b"]]
            // gives {1: "b"}.
            m.insert_or_assign(std::move(k), std::move(v));
        }
        out = std::move(m);
        return true;
    }
};
// Comparator, hash and allocator are not part of the name, so a std::map and a std::unordered_map
// with the same key and value types can read each other's files.
template <class K, class V, class C, class A>
struct Codec<std::map<K, V, C, A>> : MapCodec<std::map<K, V, C, A>> {};
template <class K, class V, class H, class E, class A>
struct Codec<std::unordered_map<K, V, H, E, A>> : MapCodec<std::unordered_map<K, V, H, E, A>> {};

} // namespace cache
