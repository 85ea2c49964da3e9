// The DLC list and the Emberreach showcase (at the top, scrolled to its loot, and scrolled down
// by wheel notches) with the built-in documents.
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

// Wheel notches down the showcase and back to the top: the warm figure is a notch's average,
// the paints inside the picture and the ones that render past it.
const twbench::PageBenchCase kShowcaseScroll{"dlc/showcase_scroll", PageId::Dlc, [] {
                                                 lodestar::DlcShowcaseId = "emberreach";
                                                 float& scroll = lodestar::PageScroll(PageId::Dlc);
                                                 scroll = scroll >= 1500 ? 0 : scroll + 90;
                                             }};

}  // namespace
