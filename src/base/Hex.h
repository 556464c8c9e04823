#pragma once
// Lowercase hexadecimal text of bytes: the one encoder of device ids, digests and escapes.
#include <cstddef>
#include <string>

namespace quiver {

inline constexpr char kHexDigits[] = "0123456789abcdef";

// Appends the two digits of one byte.
inline void appendHex(std::string& out, unsigned char b) {
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 0x0F];
}

inline std::string toHex(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i)
        appendHex(out, p[i]);
    return out;
}

} // namespace quiver
