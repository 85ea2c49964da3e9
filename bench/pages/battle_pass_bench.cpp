// The battle pass page with the built-in season.
#include "bench/pages/page_bench.h"

namespace {

const twbench::PageBenchCase kBattlePass{"battle_pass/season", lodestar::PageId::BattlePass};

}  // namespace
