// Arithmetic on numbers read from content documents. A document may hold any value, so totals
// and differences are taken in 64 bits and stop at the ends of the range instead of wrapping.
#pragma once

#include <cstdint>
#include <limits>

namespace lodestar {

inline std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
}

}  // namespace lodestar
