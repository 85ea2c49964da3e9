// The DLC list and the Emberreach showcase (at the top and scrolled to its loot) with the
// built-in documents.
#include "bench/pages/page_bench.h"
#include "window/page_frame.h"
#include "window/page_state.h"

namespace {

using lodestar::PageId;

const twbench::PageBenchCase kList{"dlc/list", PageId::Dlc, [] {
                                       lodestar::DlcShowcaseId.clear();
                                       lodestar::PageScroll(PageId::Dlc) = 0;
                                   }};
const twbench::PageBenchCase kShowcase{"dlc/showcase", PageId::Dlc, [] {
                                           lodestar::DlcShowcaseId = "emberreach";
                                           lodestar::PageScroll(PageId::Dlc) = 0;
                                       }};
// Far enough for the frame to lower it to the end: the last place and the loot.
const twbench::PageBenchCase kShowcaseEnd{"dlc/showcase_end", PageId::Dlc, [] {
                                              lodestar::DlcShowcaseId = "emberreach";
                                              lodestar::PageScroll(PageId::Dlc) = 100000;
                                          }};

}  // namespace
