#pragma once
// Numbers as the solver's report and plot print them.
#include <sstream>
#include <string>

namespace solver::detail {

// `v` with exactly `digits` decimals.
inline std::string fixed(double v, int digits) {
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(digits);
    s << v;
    return s.str();
}

} // namespace solver::detail
