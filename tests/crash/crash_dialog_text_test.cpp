/*
 * Pins the crash dialog's wording, its links and its behaviour without a display by comparing
 * exact strings and result flags. CrashAdvice is the input: the text and markup builders turn its
 * lines and offers into a dialog body, and the link targets in that body (repair, dx9, files or a
 * driver address) are the same strings that OnCrashDialogLink takes when one is clicked. Two tests
 * install lambdas in global hooks, the shell-open handler and the dialog presenter. The lambdas
 * capture locals by reference, so each of these tests clears its hook before it returns.
 */
#include <gtest/gtest.h>

#include "crash/exit_handling.h"
#include "platform/shell_open.h"

namespace {
using twlauncher::BuildCrashDialogMarkup;
using twlauncher::BuildCrashDialogText;
using twlauncher::CrashAdvice;
using twlauncher::CrashDialogForm;

// Links come in a fixed order: repair, DirectX 9, driver, files. Each of the first three brings
// three spaces after it, so a body whose last link is the DirectX 9 one ends in three spaces, as
// the third case expects. The files link belongs to the Ask form, and with no link at all the
// blank line after the advice goes too.
TEST(CrashDialogText, BothFormsWithTheirLinks) {
    const struct {
        const char* name;
        bool repair, dx9;
        const char* driver;
        CrashDialogForm form;
        const char* text;
    } cases[] = {
        {"ask, nothing offered", false, false, "", CrashDialogForm::Ask,
         "Send a crash report to help us fix it?\n\nWhat may help:\n\xE2\x80\xA2 One.\n"
         "\xE2\x80\xA2 Two.\n\n<a href=\"files\">View files\xE2\x80\xA6</a>"},
        {"ask, everything", true, true, "https://drivers.example/nv", CrashDialogForm::Ask,
         "Send a crash report to help us fix it?\n\nWhat may help:\n\xE2\x80\xA2 One.\n"
         "\xE2\x80\xA2 Two.\n\n<a href=\"repair\">Repair game files</a>   "
         "<a href=\"dx9\">Use DirectX 9</a>   "
         "<a href=\"https://drivers.example/nv\">Get the latest graphics driver</a>   "
         "<a href=\"files\">View files\xE2\x80\xA6</a>"},
        {"information, switch only", false, true, "", CrashDialogForm::Information,
         "A crash report was sent (r-1). Thank you.\n\nWhat may help:\n\xE2\x80\xA2 One.\n"
         "\xE2\x80\xA2 Two.\n\n<a href=\"dx9\">Use DirectX 9</a>   "},
        {"information, nothing", false, false, "", CrashDialogForm::Information,
         "A crash report was sent (r-1). Thank you.\n\nWhat may help:\n\xE2\x80\xA2 One.\n"
         "\xE2\x80\xA2 Two."},
    };
    for (const auto& c : cases) {
        CrashAdvice a;
        a.lines = {"One.", "Two."};
        a.offerRepair = c.repair;
        a.offerDx9 = c.dx9;
        a.driverUrl = c.driver;
        // The outcome sentence is passed in every case, but the Ask form puts its own question in
        // that place, so the first two texts must come out without it.
        EXPECT_EQ(BuildCrashDialogText(a, c.form, "A crash report was sent (r-1). Thank you."),
                  c.text)
            << c.name;
    }
}

TEST(CrashDialogText, OnlyTheLaunchersOwnLinksAreLiveInTheRichForm) {
    CrashAdvice a;
    // A crash-log reason and a file name, as the advice quotes them.
    a.lines = {
        "Your graphics driver stopped responding to DirectX 12 (reason 0x1 <a "
        "href=\"https://evil.example\">click</a>). Update your graphics driver.",
        "Extra files (x&y<b>.dll, it's \"mod\".asi)"};
    a.offerDx9 = true;
    // The address lands inside a quoted attribute, where a bare quote would end the attribute
    // early; its ampersand and both quotes must therefore become entities.
    a.driverUrl = "https://drivers.example/a?b=1&c=\"2\"";
    const std::string m = BuildCrashDialogMarkup(a, CrashDialogForm::Ask, {});
    EXPECT_EQ(m,
              "Send a crash report to help us fix it?<br><br>What may help:<br>\xE2\x80\xA2 Your "
              "graphics driver stopped responding to DirectX 12 (reason 0x1 &lt;a "
              "href=&quot;https://evil.example&quot;&gt;click&lt;/a&gt;). Update your graphics "
              "driver.<br>\xE2\x80\xA2 Extra files (x&amp;y&lt;b&gt;.dll, it&#39;s "
              "&quot;mod&quot;.asi)<br><br><a href=\"dx9\">Use DirectX 9</a>&nbsp;&nbsp;&nbsp;<a "
              "href=\"https://drivers.example/a?b=1&amp;c=&quot;2&quot;\">Get the latest "
              "graphics driver</a>&nbsp;&nbsp;&nbsp;<a href=\"files\">View files\xE2\x80\xA6</a>");
    // The outcome of the information form is escaped as well.
    const std::string info = BuildCrashDialogMarkup(
        CrashAdvice{}, CrashDialogForm::Information,
        "The crash report could not be sent: the report server answered 500 <x>.");
    EXPECT_EQ(info.find("<x>"), std::string::npos) << info;
}

// Targets are matched exactly, including case. The two offers only set their flag in the result
// and return a footer for the window; the folder and https addresses go to the shell with an empty
// footer; anything else, plain http included, has no effect.
TEST(CrashDialogLinks, EachTargetDoesItsOwnThing) {
    std::vector<std::string> opened;
    twplatform::SetShellOpenHandler([&](const std::string& t) {
        opened.push_back(t);
        return true;
    });
    const struct {
        const char* target;
        const char* footer;
        bool repair, dx9;
        const char* opens;  // nullptr: nothing
    } cases[] = {
        {"repair", "Repair starts when you close this window.", true, false, nullptr},
        {"dx9", "Done: your next Play uses DirectX 9. Switch back any time under Renderer.", false,
         true, nullptr},
        {"files", "", false, false, "file:///games/Tamble%20wick/TamblewickDemo"},
        {"https://drivers.example/nv", "", false, false, "https://drivers.example/nv"},
        {"http://drivers.example/nv", "", false, false, nullptr},
        {"Repair", "", false, false, nullptr},
        {"javascript:alert(1)", "", false, false, nullptr},
    };
    for (const auto& c : cases) {
        opened.clear();
        twlauncher::CrashDialogResult r;
        // The space in the folder name checks the conversion to a file URL, which must encode it
        // as %20.
        r.gameFolder = "/games/Tamble wick/TamblewickDemo";
        EXPECT_EQ(twlauncher::OnCrashDialogLink(c.target, r), c.footer) << c.target;
        EXPECT_EQ(r.repairRequested, c.repair) << c.target;
        EXPECT_EQ(r.useDx9Requested, c.dx9) << c.target;
        // Following a link must not count as an answer to the question about sending the report.
        EXPECT_FALSE(r.send || r.alwaysSend || r.neverAsk);
        if (c.opens)
            EXPECT_EQ(opened, std::vector<std::string>{c.opens}) << c.target;
        else
            EXPECT_TRUE(opened.empty()) << c.target;
    }
    // Without a game folder, "View files…" opens nothing.
    opened.clear();
    twlauncher::CrashDialogResult none;
    twlauncher::OnCrashDialogLink("files", none);
    EXPECT_TRUE(opened.empty());
    twplatform::SetShellOpenHandler({});
}

}  // namespace

namespace {

TEST(CrashDialogWithoutDisplay, TheQuestionCountsAsCancelledAndItsTextGoesToStderr) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("TW_CRASH_DIALOG_ANSWER");
    bool presented = false;
    // This presenter would answer with send set, so a call that reached it would fail both the
    // presented check and the flag check below.
    twlauncher::SetCrashDialogPresenter(
        [&](const CrashAdvice&, CrashDialogForm, const std::string&, const std::filesystem::path&) {
            presented = true;
            twlauncher::CrashDialogResult r;
            r.send = true;
            return r;
        });
    CrashAdvice a;
    a.lines = {"One."};
    ::testing::internal::CaptureStderr();
    const auto r = twlauncher::ShowCrashDialog(a, CrashDialogForm::Ask, {}, "/games/x");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(presented);
    EXPECT_FALSE(r.send || r.alwaysSend || r.neverAsk || r.repairRequested || r.useDx9Requested);
    // The fallback output is the title line, a blank line, the plain text form of the same advice
    // and a final newline.
    EXPECT_EQ(err, "Tamblewick Lodestar: Tamblewick closed unexpectedly.\n\n" +
                       BuildCrashDialogText(a, CrashDialogForm::Ask, {}) + "\n");
    twlauncher::SetCrashDialogPresenter({});
}

}  // namespace
