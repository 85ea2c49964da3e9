/*
 * Checks how a finished game session becomes advice lines, repair and DirectX 9 offers and a
 * driver page. Each table row starts from one baseline, a small installation, a late DirectX 12
 * crash and a recent driver, and its setup function changes only what the row is about. Graphics
 * and system facts come from fakes that the fixture installs process-wide before each test and
 * removes afterwards. The last tests use the same fakes to check how the graphics adapter and the
 * Windows version are read.
 */
#include "crash/crash_advice.h"

#include <gtest/gtest.h>

#include <functional>

#include "crash/graphics_facts.h"
#include "platform/graphics_probe.h"
#include "tests/support/installed_game.h"
#include "tests/support/temp_dir.h"
#include "tw_build_settings.h"

namespace {
namespace fs = std::filesystem;
using twlauncher::CrashAdvice;
using twlauncher::GpuDriverInfo;
using twlauncher::SessionAnalysis;

// Both DirectX checks succeed, so no row can fail for lack of a device or a working driver. The
// adapter list stays empty except in the test that reads adapters.
class FakeGraphics final : public twplatform::GraphicsProbe {
  public:
    bool HasDx12Device() override { return true; }
    bool Dx9DriverWorks() override { return true; }
    std::vector<twplatform::AdapterFacts> Adapters() override { return adapters; }
    std::vector<twplatform::AdapterFacts> adapters;
};

// The defaults describe a machine with nothing to complain about: a build above the DirectX 12
// threshold of 19041 and 100 GiB free (100 shifted left by 30). Rows change build or free through
// the FakeOs& they receive; a free without a value means the amount could not be found out.
class FakeOs final : public twplatform::OsVersion {
  public:
    std::uint32_t WindowsBuildNumber() override { return build; }
    bool HasUniversalCrt() override { return true; }
    std::uint32_t WindowsVersion() override { return 1000; }
    std::optional<std::uint64_t> FreeBytesForUser(const fs::path&) override { return free; }
    std::uint32_t build = 22631;
    std::optional<std::uint64_t> free = 100ull << 30;
};

class ProbeFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        twplatform::SetGraphicsProbe(graphics_);
        twplatform::SetOsVersion(os_);
    }
    // The probes are process-wide, so without this later tests in the same program would go on
    // using the fakes.
    void TearDown() override {
        twplatform::SetGraphicsProbe(nullptr);
        twplatform::SetOsVersion(nullptr);
    }
    // Held by their concrete types, so a test can still change the facts after SetUp has installed
    // the fakes.
    std::shared_ptr<FakeGraphics> graphics_ = std::make_shared<FakeGraphics>();
    std::shared_ptr<FakeOs> os_ = std::make_shared<FakeOs>();
};

// Expected when no step found anything to say about a DirectX 12 session. In the table it stands
// alone: a row with any other advice line does not have it.
const char* kLastResortDx12 =
    "If it keeps happening, switch Renderer to DirectX 9 in the launcher.";

// One row of the table. The setup function edits the baseline, and a null one leaves it as it is.
// The other fields are the exact result; lines is compared whole, so the order counts and one
// extra line fails the row.
struct AdviceCase {
    const char* name;
    std::function<void(const fs::path& folder, SessionAnalysis&, GpuDriverInfo&, FakeOs&)> setup;
    std::vector<std::string> lines;
    bool repair, dx9;
    const char* driverUrl;
};

// 600 seconds with the world reached make this a late crash. The dx9 and early fields are left
// alone, and the rows set them where they need them.
SessionAnalysis LateDx12Crash() {
    SessionAnalysis a;
    a.crashed = true;
    a.why = "crash.txt; ";
    a.worldReached = true;
    a.seconds = 600;
    return a;
}

// Rows vary only the date. The version is fixed because the line about an old driver quotes it
// word for word.
GpuDriverInfo Nvidia(int year, int month, int day) {
    GpuDriverInfo g;
    g.vendorId = 0x10DE;
    g.deviceId = 0x2684;
    g.driverVersion = "31.0.15.5222";
    g.driverYear = year;
    g.driverMonth = month;
    g.driverDay = day;
    return g;
}

// Takes the fakes from ProbeFixture. Each row gets a new fixture object, so a change to os_ does
// not reach the next row.
class AdviceTable : public ProbeFixture, public ::testing::WithParamInterface<AdviceCase> {};

TEST_P(AdviceTable, LinesAndLinks) {
    const AdviceCase& c = GetParam();
    twtest::TempDir dir;
    twtest::InstalledGame{}.WriteTo(dir.path());
    SessionAnalysis a = LateDx12Crash();
    // Newer than the age limits the rows probe, so the driver causes no advice line unless a row
    // replaces it.
    GpuDriverInfo g = Nvidia(2024, 3, 1);
    // Has to come after the installation is written and the baseline filled, because setup
    // functions delete or overwrite files and override fields.
    if (c.setup) c.setup(dir.path(), a, g, *os_);
    const CrashAdvice advice = twlauncher::BuildCrashAdvice(dir.path(), a, g);
    EXPECT_EQ(advice.lines, c.lines);
    EXPECT_EQ(advice.offerRepair, c.repair);
    EXPECT_EQ(advice.offerDx9, c.dx9);
    EXPECT_EQ(advice.driverUrl, c.driverUrl);
}

// A crash during startup has not reached the world, so both fields change together. On DirectX 12
// this alone turns on the DirectX 9 offer, as NothingToSayEarly shows against NothingToSayLate.
void Early(SessionAnalysis& a) {
    a.early = true;
    a.worldReached = false;
}

// The lambda at the end turns each row's name into part of the test name, so names must be unique
// and made of letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Steps, AdviceTable,
    ::testing::Values(
        AdviceCase{"NothingToSayLate",
                   nullptr,
                   {kLastResortDx12},
                   false,
                   false,
                   twbuild::kDriverUrlNvidia},
        AdviceCase{"NothingToSayEarly",
                   [](const fs::path&, SessionAnalysis& a, GpuDriverInfo&, FakeOs&) { Early(a); },
                   {kLastResortDx12},
                   false,
                   true,
                   twbuild::kDriverUrlNvidia},
        AdviceCase{"NothingToSayDirectX9",
                   [](const fs::path&, SessionAnalysis& a, GpuDriverInfo&, FakeOs&) {
                       // The session already ran on DirectX 9, so even an early crash brings no
                       // offer to switch to it.
                       a.dx9 = true;
                       Early(a);
                   },
                   // The DirectX 9 program is missing from this installation.
                   {"The game program TamblewickLodestarDX9.exe is missing. Windows Security or "
                    "your antivirus may have quarantined it: restore it from quarantine or allow "
                    "the Tamblewick folder, then Repair game files."},
                   true,
                   false,
                   twbuild::kDriverUrlNvidia},
        AdviceCase{"ProgramMissingAndFileCheck",
                   [](const fs::path& f, SessionAnalysis&, GpuDriverInfo&, FakeOs&) {
                       // A missing program that the installation lists gives two lines: one names
                       // the program this session needed, the other comes from the file check.
                       // NothingToSayDirectX9 gets only the first, because its program is not
                       // listed.
                       fs::remove(
                           twtest::OnDisk(f, "TamblewickDemo\\Bin\\x64\\TamblewickLodestar.exe"));
                   },
                   {"The game program TamblewickLodestar.exe is missing. Windows Security or "
                    "your antivirus may have quarantined it: restore it from quarantine or allow "
                    "the Tamblewick folder, then Repair game files.",
                    "Some game files are missing or changed (Missing game file: "
                    "TamblewickDemo\\Bin\\x64\\TamblewickLodestar.exe). Repair game files "
                    "restores them."},
                   true,
                   false,
                   twbuild::kDriverUrlNvidia},
        AdviceCase{"DamagedFileDropsOneFullStop",
                   [](const fs::path& f, SessionAnalysis&, GpuDriverInfo&, FakeOs&) {
                       // The file stays in place with other content, so the check reports it as
                       // damaged and not as missing. The path inside the parentheses must end
                       // without a full stop of its own.
                       twtest::WriteFile(twtest::OnDisk(f, "TamblewickDemo\\Data\\world.pak"),
                                         "the whole worlD");
                   },
                   {"Some game files are missing or changed (Damaged game file: "
                    "TamblewickDemo\\Data\\world.pak). Repair game files restores them."},
                   true,
                   false,
                   twbuild::kDriverUrlNvidia},
        AdviceCase{"LoadFailureCode",
                   [](const fs::path&, SessionAnalysis& a, GpuDriverInfo&, FakeOs&) {
                       // The code is the Windows status for a DLL that was not found. It is
                       // printed as 0x and eight upper-case hex digits, and the advice is to
                       // repair, not to change the driver or renderer.
                       a.exitCodeKnown = true;
                       a.exitCode = 0xC0000135u;
                   },
                   {"A program file the game needs could not be loaded (Windows code "
                    "0xC0000135). Repair game files restores it."},
                   true,
                   false,
                   twbuild::kDriverUrlNvidia},
        AdviceCase{
            "SixForeignFilesNameFour",
            [](const fs::path& f, SessionAnalysis&, GpuDriverInfo&, FakeOs&) {
                // Six files are planted and four are named, in name order, so e.exe and f.dll stay
                // out of the line. The order must not depend on how the file system lists the
                // folder.
                for (const char* n : {"a.dll", "b.dll", "c.asi", "d.dll", "e.exe", "f.dll"}) {
                    twtest::WriteFile(f / "TamblewickDemo" / "Bin" / "x64" / n, "mod");
                }
            },
            {"Extra or old files in the game folder can load instead of the game's own "
             "(a.dll, b.dll, c.asi, d.dll, for example from an older version or a graphics "
             "mod). Repair game files moves them aside."},
            true,
            false,
            twbuild::kDriverUrlNvidia},
        AdviceCase{"LostDeviceWithReason",
                   [](const fs::path&, SessionAnalysis& a, GpuDriverInfo&, FakeOs&) {
                       // The reason is cut out of its own line in the crash text; the lines around
                       // it are dropped. The byte FF is not valid UTF-8 and comes back as the
                       // replacement character, EF BF BD, so the advice can be shown as UTF-8. A
                       // lost device turns on the DirectX 9 offer even for a late crash.
                       a.deviceLost = true;
                       a.crashText = "x\ndevice removed reason 0x887A0006 (hung \xFF)\nmore\n";
                   },
                   {"Your graphics driver stopped responding to DirectX 12 (reason 0x887A0006 "
                    "(hung \xEF\xBF\xBD)). Update your graphics driver, or use DirectX 9."},
                   false,
                   true,
                   twbuild::kDriverUrlNvidia},
        AdviceCase{"LostDeviceWithoutReasonAndSwitched",
                   [](const fs::path&, SessionAnalysis& a, GpuDriverInfo&, FakeOs&) {
                       // No crash text is set, so there is no reason to quote and the parentheses
                       // go too. The switch adds a second line, yet the offer stays on because of
                       // the lost device.
                       a.deviceLost = true;
                       a.switchedToDx9 = true;
                   },
                   {"Your graphics driver stopped responding to DirectX 12. Update your graphics "
                    "driver, or use DirectX 9.",
                    "Your next Play uses DirectX 9. You can switch back under Renderer in the "
                    "launcher."},
                   false,
                   true,
                   twbuild::kDriverUrlNvidia},
        AdviceCase{"StartupSwitchNote",
                   [](const fs::path&, SessionAnalysis& a, GpuDriverInfo&, FakeOs&) {
                       // Without a lost device, the note explains the switch by the failed
                       // startups instead. The offer that Early() alone would bring is off, since
                       // the switch has already been made.
                       Early(a);
                       a.switchedToDx9 = true;
                   },
                   {"DirectX 12 closed during startup twice, so your next Play uses DirectX 9. "
                    "You can switch back under Renderer in the launcher."},
                   false,
                   false,
                   twbuild::kDriverUrlNvidia},
        AdviceCase{"OldNvidiaDriver",
                   [](const fs::path&, SessionAnalysis&, GpuDriverInfo& g, FakeOs&) {
                       // The last day that is too old: the next row, one day later, passes. The
                       // date is printed with two-digit month and day, so month 5 becomes 05.
                       g = Nvidia(2023, 5, 31);
                   },
                   {"Your NVIDIA graphics driver (31.0.15.5222, 2023-05-31) is older than "
                    "Tamblewick supports. Install the latest driver from NVIDIA."},
                   false,
                   false,
                   twbuild::kDriverUrlNvidia},
        AdviceCase{"NvidiaDriverOfJuneIsFine",
                   [](const fs::path&, SessionAnalysis&, GpuDriverInfo& g, FakeOs&) {
                       g = Nvidia(2023, 6, 1);
                   },
                   {kLastResortDx12},
                   false,
                   false,
                   twbuild::kDriverUrlNvidia},
        AdviceCase{"OldIntelDriverOfAugust",
                   [](const fs::path&, SessionAnalysis&, GpuDriverInfo& g, FakeOs&) {
                       // Emptied first so that nothing of the baseline driver remains. The limit
                       // depends on the vendor: a driver of June 2023 passes in the row above,
                       // while one of August 2023 is too old here.
                       g = GpuDriverInfo{};
                       g.vendorId = 0x8086;
                       g.driverVersion = "31.0.101.4502";
                       g.driverYear = 2023;
                       g.driverMonth = 8;
                       g.driverDay = 9;
                   },
                   {"Your Intel graphics driver (31.0.101.4502, 2023-08-09) is older than "
                    "Tamblewick supports. Install the latest driver from Intel."},
                   false,
                   false,
                   twbuild::kDriverUrlIntel},
        AdviceCase{"UnknownDateOnlySetsThePage",
                   [](const fs::path&, SessionAnalysis&, GpuDriverInfo& g, FakeOs&) {
                       // Without a date the age cannot be judged, so no driver line appears. The
                       // vendor id alone still chooses the page.
                       g = GpuDriverInfo{};
                       g.vendorId = 0x1002;
                   },
                   {kLastResortDx12},
                   false,
                   false,
                   twbuild::kDriverUrlAmd},
        AdviceCase{"VendorOutsideTheTable",
                   [](const fs::path&, SessionAnalysis&, GpuDriverInfo& g, FakeOs&) {
                       // The 2001 date is far older than the limits tested above, but this vendor
                       // id has no entry, so neither an age line nor a page follows.
                       g = GpuDriverInfo{};
                       g.vendorId = 0x5143;
                       g.driverYear = 2001;
                       g.driverMonth = 1;
                   },
                   {kLastResortDx12},
                   false,
                   false,
                   ""},
        AdviceCase{"ExactlyTwoGiBFree",
                   [](const fs::path&, SessionAnalysis&, GpuDriverInfo&, FakeOs& os) {
                       // 2 * 1024 * 1024 * 1024 bytes, which is still enough: only less than this
                       // brings the warning.
                       os.free = 2147483648ull;
                   },
                   {kLastResortDx12},
                   false,
                   false,
                   twbuild::kDriverUrlNvidia},
        AdviceCase{"OneByteLess",
                   [](const fs::path&, SessionAnalysis&, GpuDriverInfo&, FakeOs& os) {
                       // The amount is rounded down to whole units of 1048576 bytes: 2147483647
                       // falls just short of 2048 of them, so the line says 2047 MB.
                       os.free = 2147483647ull;
                   },
                   {"The drive with Tamblewick has only 2047 MB free. Free up some space: the "
                    "game needs room for its shader cache and logs."},
                   false,
                   false,
                   twbuild::kDriverUrlNvidia},
        AdviceCase{
            "FreeSpaceUnknown",
            [](const fs::path&, SessionAnalysis&, GpuDriverInfo&, FakeOs& os) { os.free.reset(); },
            {kLastResortDx12},
            false,
            false,
            twbuild::kDriverUrlNvidia},
        AdviceCase{
            "Build19041Passes",
            [](const fs::path&, SessionAnalysis&, GpuDriverInfo&, FakeOs& os) { os.build = 19041; },
            {kLastResortDx12},
            false,
            false,
            twbuild::kDriverUrlNvidia},
        AdviceCase{
            "Build19040Fails",
            [](const fs::path&, SessionAnalysis&, GpuDriverInfo&, FakeOs& os) { os.build = 19040; },
            {"DirectX 12 needs Windows 10 version 2004 or later. Update Windows, or use "
             "DirectX 9."},
            false,
            true,
            twbuild::kDriverUrlNvidia},
        AdviceCase{"UnknownBuildOnDirectX9IsFine",
                   [](const fs::path& f, SessionAnalysis& a, GpuDriverInfo&, FakeOs& os) {
                       // An unknown build would count against DirectX 12, but this session ran on
                       // DirectX 9, so no Windows line appears. Writing the program file keeps
                       // away the missing-program line of NothingToSayDirectX9.
                       os.build = 0;
                       a.dx9 = true;
                       twtest::WriteFile(
                           twtest::OnDisk(f, "TamblewickDemo\\Bin\\x64\\TamblewickLodestarDX9.exe"),
                           "x");
                   },
                   // The DirectX 9 program is not listed, so it shows as a foreign file.
                   {"Extra or old files in the game folder can load instead of the game's own "
                    "(TamblewickLodestarDX9.exe, for example from an older version or a graphics "
                    "mod). Repair game files moves them aside."},
                   true,
                   false,
                   twbuild::kDriverUrlNvidia}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProbeFixture, NoInstallationSkipsTheInstallationSteps) {
    twtest::TempDir dir;
    SessionAnalysis a = LateDx12Crash();
    // In an installed folder a DirectX 9 session without its program would get the missing-program
    // line. Here only the last-resort line for DirectX 9 is left, and its mention of repair does
    // not turn on the repair offer.
    a.dx9 = true;
    const CrashAdvice advice = twlauncher::BuildCrashAdvice(dir.path(), a, GpuDriverInfo{});
    EXPECT_EQ(advice.lines, std::vector<std::string>{"If it keeps happening, Repair game files."});
    EXPECT_FALSE(advice.offerRepair);
    EXPECT_EQ(advice.driverUrl, "");
}

TEST_F(ProbeFixture, GpuFactsFromTheCrashTextAndTheAdapters) {
    using twplatform::AdapterFacts;
    // The order matters, as the first usable entry wins when no ids are recorded. The entry called
    // basic has a name and is not marked as software, yet it is passed over as well: the first
    // result below is the entry after it.
    graphics_->adapters = {
        AdapterFacts{"", 0x10DE, 0x1111, false, "", ""},       // no description: skipped
        AdapterFacts{"swrast", 0x10DE, 0x0001, true, "", ""},  // software: skipped
        AdapterFacts{"basic", 0x1414, 0x008C, false, "1", "1-1-2020"},
        AdapterFacts{"amdgpu", 0x1002, 0x73BF, false, "6.1.0", "11-3-2023"},
        AdapterFacts{"nvidia", 0x10DE, 0x2684, false, "550.54", "2-28-2024"},
    };
    // No ids recorded: the first hardware adapter.
    auto g = twlauncher::ReadGpuDriverInfo("no facts here");
    EXPECT_EQ(g.adapterName, "amdgpu");
    EXPECT_EQ(g.vendorId, 0x1002u);
    EXPECT_EQ(g.deviceId, 0x73BFu);
    EXPECT_EQ(g.driverVersion, "6.1.0");
    // The text is month-day-year without padding, so 11-3-2023 gives month 11 and day 3.
    EXPECT_EQ(g.driverDate, "11-3-2023");
    EXPECT_EQ(g.driverYear, 2023);
    EXPECT_EQ(g.driverMonth, 11);
    EXPECT_EQ(g.driverDay, 3);
    // The ids the game recorded pick the adapter it used.
    g = twlauncher::ReadGpuDriverInfo("boot\ngpu vendor 0x10de device 0x2684 mem 8G\n");
    // The ids are compared as numbers, so the lower-case 0x10de in the text finds this entry. It
    // stands behind the one chosen before, which shows that recorded ids override the list order.
    EXPECT_EQ(g.adapterName, "nvidia");
    EXPECT_EQ(g.driverYear, 2024);
    // Ids that match no adapter stay, with no name; the driver facts then stay empty too.
    g = twlauncher::ReadGpuDriverInfo("gpu vendor 0x8086 device 0x56A0\n");
    // There is no fall back to the first hardware adapter here, since its name and driver would
    // describe a card other than the one the game recorded.
    EXPECT_EQ(g.adapterName, "");
    EXPECT_EQ(g.vendorId, 0x8086u);
    EXPECT_EQ(g.deviceId, 0x56A0u);
    EXPECT_EQ(g.driverYear, 0);
}

TEST_F(ProbeFixture, WindowsVersionAndTheDirectX12Threshold) {
    // Build 0 means unknown and counts as unsupported; 19040 and 19041 lie on either side of the
    // threshold, so a comparison that is off by one fails. Each pass changes the installed fake,
    // so both functions have to ask the probe again and not keep an earlier answer.
    for (std::uint32_t build : {0u, 19040u, 19041u, 22631u}) {
        os_->build = build;
        EXPECT_EQ(twlauncher::WindowsSupportsDx12(), build > 19040) << build;
        EXPECT_EQ(twlauncher::QueryWindowsVersion().build, build);
    }
    // The fake's WindowsVersion() value, passed through unchanged.
    EXPECT_EQ(twlauncher::QueryWindowsVersion().majorMinor, 1000u);
}

}  // namespace
