// The Zenith page: at its top (hero, videos, perks) and scrolled to the shop.
#include "bench/pages/page_bench.h"
#include "window/page_frame.h"
#include "window/page_state.h"

namespace {

const twbench::PageBenchCase kZenithTop{"zenith/top", lodestar::PageId::Zenith,
                                        [] { lodestar::PageScroll(lodestar::PageId::Zenith) = 0; }};

// The shop's top 12 units below the top bar, as the item checkout's anchor scrolls it (the
// layout of the previous paint gives the section's place).
const twbench::PageBenchCase kZenithShop{
    "zenith/shop", lodestar::PageId::Zenith, [] {
        lodestar::PageScroll(lodestar::PageId::Zenith) =
            lodestar::ZenithLayout.shopTop > 0 ? lodestar::ZenithLayout.shopTop - 72 : 0;
    }};

}  // namespace
