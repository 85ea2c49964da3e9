// The one easing curve of the window's transitions and hover effects.
#pragma once

#include <algorithm>

namespace lodestar {

// The eased share of a transition: t clamped to 0..1, then t * t * (3 - 2 t).
inline float SmoothStep(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

}  // namespace lodestar
