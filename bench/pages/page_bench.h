// The page benchmark's cases: one full paint of a page at 1280 x 820 logical units.
//
// A page file adds its cases with a static PageBenchCase object:
//   const twbench::PageBenchCase kIdle{"home/idle", lodestar::PageId::Home, [] { ... }};
// The set-up runs before every paint; it puts the window state (page state, AppState fields,
// scroll) where the case wants it. Each case is measured at scales 1 and 2, cold (the render,
// row, image and icon caches emptied before each paint) and warm (the same paint again).
#pragma once

#include <functional>
#include <string>

#include "window/page_frame.h"

namespace twbench {

struct PageBenchCase {
    PageBenchCase(std::string name, lodestar::PageId page, std::function<void()> setUp = {});
};

// Empties every cache a paint fills (the "cold" start of a paint); fonts and content stay.
void EmptyPaintCaches();

}  // namespace twbench
