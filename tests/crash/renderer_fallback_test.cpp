/*
 * Checks when the launcher gives up DirectX 12 after crashes, what it tells the player, and how
 * the crash report preference is stored. The state lives in small text files in the install
 * folder: a crash count, the reason for a switch, the renderer choice and the preference.
 * UpdateRendererFallback reads and writes these after a run, and the notice, reset and manual
 * choice work on the same files. The sequence tests therefore replay several runs in one folder,
 * while the table tests set the files up directly.
 */
#include "crash/renderer_fallback.h"

#include <gtest/gtest.h>

#include <vector>

#include "crash/crash_preferences.h"
#include "tests/support/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using twlauncher::SessionAnalysis;

// One game run and what must hold right after it. The switched flag is true only for the run that
// causes the change, not for later ones.
struct RunStep {
    char kind;  // 'c' clean, 'e' early crash, 'l' late crash, 'd' device lost; upper case: dx9
    const char* countAfter;  // file content after the run, nullptr: no file
    bool switched;
};

struct Sequence {
    const char* name;
    const char* rendererBefore;  // nullptr: no renderer file
    std::vector<RunStep> runs;
    const char* reasonAtEnd;    // nullptr: no reason file
    const char* rendererAtEnd;  // nullptr: no renderer file
};

// Turns a letter into the analysis of such a run. An upper-case letter sets dx9 and is then
// folded, so E becomes e and shares the rules below. A lost device counts as an early crash as
// well, and a late crash sets nothing but crashed.
SessionAnalysis RunOf(char kind) {
    SessionAnalysis a;
    a.dx9 = kind >= 'A' && kind <= 'Z';
    const char k = static_cast<char>(a.dx9 ? kind - 'A' + 'a' : kind);
    a.crashed = k != 'c';
    a.early = k == 'e' || k == 'd';
    a.deviceLost = k == 'd';
    return a;
}

class FallbackSequences : public ::testing::TestWithParam<Sequence> {};

// An early crash adds one to the count, and reaching 2 switches to DirectX 9 with the reason
// startup. A lost device writes 2 and switches at once. A clean run writes 0, a late crash leaves
// the count alone, and runs already on DirectX 9 touch no file. If the renderer file says dx9
// beforehand, the count still grows, here to 3, but neither a switch nor a reason follows.
TEST_P(FallbackSequences, CountSwitchAndFiles) {
    const Sequence& s = GetParam();
    twtest::TempDir dir;
    if (s.rendererBefore) twtest::WriteFile(dir / ".tw-launcher-renderer", s.rendererBefore);
    int i = 0;
    for (const RunStep& r : s.runs) {
        // A fresh analysis for each run, so only the files carry anything from one run to the
        // next.
        SessionAnalysis a = RunOf(r.kind);
        twlauncher::UpdateRendererFallback(dir.path(), a);
        const fs::path count = dir / ".tw-launcher-crashes";
        if (r.countAfter)
            EXPECT_EQ(twtest::ReadFile(count), r.countAfter) << "run " << i;
        else
            EXPECT_FALSE(fs::exists(count)) << "run " << i;
        // The update reports a switch by setting this field in the analysis passed to it.
        EXPECT_EQ(a.switchedToDx9, r.switched) << "run " << i;
        ++i;
    }
    const fs::path reason = dir / ".tw-launcher-fallback";
    const fs::path renderer = dir / ".tw-launcher-renderer";
    if (s.reasonAtEnd)
        EXPECT_EQ(twtest::ReadFile(reason), s.reasonAtEnd);
    else
        EXPECT_FALSE(fs::exists(reason));
    if (s.rendererAtEnd)
        EXPECT_EQ(twtest::ReadFile(renderer), s.rendererAtEnd);
    else
        EXPECT_FALSE(fs::exists(renderer));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FallbackSequences,
    ::testing::Values(
        Sequence{"TwoEarlyCrashesSwitch",
                 "auto\n",
                 {{'e', "1\n", false}, {'e', "2\n", true}},
                 "startup\n",
                 "dx9\n"},
        Sequence{"ACleanRunClearsTheCount",
                 "dx12\n",
                 {{'e', "1\n", false}, {'c', "0\n", false}, {'e', "1\n", false}},
                 nullptr,
                 "dx12\n"},
        Sequence{"ALateCrashLeavesTheCount",
                 nullptr,
                 {{'e', "1\n", false}, {'l', "1\n", false}, {'e', "2\n", true}},
                 "startup\n",
                 "dx9\n"},
        Sequence{
            "ALostDeviceSwitchesAtOnce", nullptr, {{'d', "2\n", true}}, "devicelost\n", "dx9\n"},
        Sequence{"DirectX9RunsWriteNothing",
                 nullptr,
                 {{'E', nullptr, false}, {'D', nullptr, false}, {'C', nullptr, false}},
                 nullptr,
                 nullptr},
        Sequence{"AlreadyDirectX9WritesOnlyTheCount",
                 "dx9\n",
                 {{'e', "1\n", false}, {'e', "2\n", false}, {'e', "3\n", false}},
                 nullptr,
                 "dx9\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The count is read leniently: leading spaces and a sign are accepted, reading stops at the first
// other character, and text without a number gives 0. Negative values are not clamped, so an early
// crash turns -3 into -2 and more crashes are needed to reach 2.
TEST(RendererFallback, GarbageAndNegativeCounts) {
    twtest::TempDir dir;
    const struct {
        const char* file;
        int read;
        const char* afterEarlyCrash;
    } cases[] = {
        {"zz\n", 0, "1\n"},
        {"  -3\n", -3, "-2\n"},
        {"+1x", 1, "2\n"},
        {"", 0, "1\n"},
    };
    for (const auto& c : cases) {
        twtest::WriteFile(dir / ".tw-launcher-crashes", c.file);
        // The third case goes from 1 to 2 and so switches, which writes the renderer file;
        // removing it lets the next case start without one.
        fs::remove(dir / ".tw-launcher-renderer");
        EXPECT_EQ(twlauncher::ReadCrashCount(dir.path()), c.read) << c.file;
        SessionAnalysis a = RunOf('e');
        twlauncher::UpdateRendererFallback(dir.path(), a);
        EXPECT_EQ(twtest::ReadFile(dir / ".tw-launcher-crashes"), c.afterEarlyCrash) << c.file;
    }
}

// A notice needs both a reason with text in it and dx9 as the current renderer, so it disappears
// once the player picks another renderer, even though the reason file remains. Any reason other
// than devicelost gets the startup wording, and the newline after dx9 is optional.
TEST(RendererFallback, NoticeFollowsTheReasonAndTheRenderer) {
    const struct {
        const char* reason;    // nullptr: no file
        const char* renderer;  // nullptr: no file
        const char* notice;
    } cases[] = {
        {"devicelost\n", "dx9\n",
         "DirectX 12 stopped working last time, so Tamblewick now uses DirectX 9. Switch back "
         "under Renderer."},
        {"startup\n", "dx9\n",
         "DirectX 12 closed during startup twice, so Tamblewick now uses DirectX 9. Switch back "
         "under Renderer."},
        {"whatever", "dx9",
         "DirectX 12 closed during startup twice, so Tamblewick now uses "
         "DirectX 9. Switch back under Renderer."},
        {"devicelost\n", "dx12\n", ""},
        {"devicelost\n", "auto\n", ""},
        {"devicelost\n", nullptr, ""},
        {"", "dx9\n", ""},
        {nullptr, "dx9\n", ""},
    };
    for (const auto& c : cases) {
        twtest::TempDir dir;
        if (c.reason) twtest::WriteFile(dir / ".tw-launcher-fallback", c.reason);
        if (c.renderer) twtest::WriteFile(dir / ".tw-launcher-renderer", c.renderer);
        EXPECT_EQ(twlauncher::RendererFallbackNotice(dir.path()), c.notice)
            << (c.reason ? c.reason : "-") << " / " << (c.renderer ? c.renderer : "-");
        // Only reads.
        EXPECT_EQ(fs::exists(dir / ".tw-launcher-fallback"), c.reason != nullptr);
    }
}

// Choosing DirectX 9 by hand removes the reason, since the notice would otherwise claim an
// automatic switch. The count survives that choice and goes only with the reset, which can be
// repeated without error.
TEST(RendererFallback, ResetAndTheDirectX9Choice) {
    twtest::TempDir dir;
    twtest::WriteFile(dir / ".tw-launcher-fallback", "startup\n");
    twtest::WriteFile(dir / ".tw-launcher-crashes", "2\n");
    twlauncher::ChooseDx9ByHand(dir.path());
    EXPECT_EQ(twtest::ReadFile(dir / ".tw-launcher-renderer"), "dx9\n");
    EXPECT_FALSE(fs::exists(dir / ".tw-launcher-fallback"));
    EXPECT_TRUE(fs::exists(dir / ".tw-launcher-crashes"));
    twlauncher::ResetRendererFallback(dir.path().string());
    EXPECT_FALSE(fs::exists(dir / ".tw-launcher-crashes"));
    twlauncher::ResetRendererFallback(dir.path().string());  // nothing left: no error
}

// Matching is by case and from the first character, so Never with a capital or a leading space
// falls back to Ask, as do a missing and an empty file. Text after the word does not matter for
// always, as alwaysx shows.
TEST(CrashReportPreference, ReadAndWritten) {
    using P = twlauncher::CrashReportPreference;
    const struct {
        const char* file;  // nullptr: no file
        P pref;
    } cases[] = {
        {nullptr, P::Ask},   {"never", P::Never},     {"never\n", P::Never},
        {"Never\n", P::Ask}, {"always\n", P::Always}, {"alwaysx", P::Always},
        {"", P::Ask},        {" never\n", P::Ask},    {"ask\n", P::Ask},
    };
    for (const auto& c : cases) {
        twtest::TempDir dir;
        if (c.file) twtest::WriteFile(dir / ".tw-launcher-crash-reports", c.file);
        EXPECT_EQ(twlauncher::ReadCrashReportPreference(dir.path()), c.pref)
            << (c.file ? c.file : "-");
        // This shortcut has to agree with the full read in each case, the missing file included.
        EXPECT_EQ(twlauncher::IsCrashReportingNever(dir.path()), c.pref == P::Never);
    }
    twtest::TempDir dir;
    // The second write must replace the first, leaving a single line rather than adding one.
    twlauncher::WriteCrashReportPreference(dir.path(), P::Always);
    EXPECT_EQ(twtest::ReadFile(dir / ".tw-launcher-crash-reports"), "always\n");
    twlauncher::WriteCrashReportPreference(dir.path(), P::Never);
    EXPECT_EQ(twtest::ReadFile(dir / ".tw-launcher-crash-reports"), "never\n");
}

}  // namespace
