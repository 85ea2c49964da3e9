// The crash dialog's real window under a display: both forms, its buttons, check box, links
// and footer, and the plain message box that stands in for it.
// Leaves build/screenshots/crash-dialog.png for people to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "crash/dialog/crash_dialog.h"
#include "platform/shell_open.h"
#include "tests/support/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using twlauncher::CrashDialogForm;

// The tests act as the player from a hook that receives the dialog. ShowCrashDialogWithQt returns
// the player's answer, so clicks and keys have to come from inside the hook, and the answer is
// checked after the call.
class CrashDialogDisplayTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // QApplication keeps referring to argc and argv for as long as it lives, so they must
        // outlast this function.
        static int argc = 1;
        static char name[] = "crash_dialog_display_test";
        static char* argv[] = {name, nullptr};
        // A platform set from outside is kept. This has to happen before QApplication is created,
        // because that is when Qt picks its platform plugin.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
        // Qt allows one application object per process, so an existing one is used.
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    // Both are process-wide, and the tests' lambdas capture local variables by reference, so they
    // must not be called after their test has ended.
    void TearDown() override {
        twlauncher::SetCrashDialogShownHook({});
        twplatform::SetShellOpenHandler({});
    }
    // Both offers and a driver page are set, so the links the tests follow have something behind
    // them. The first line contains markup of its own, which must end up as visible text.
    static twlauncher::CrashAdvice Advice() {
        twlauncher::CrashAdvice a;
        a.lines = {
            "Your graphics driver stopped responding to DirectX 12 (reason 0x887A0006 "
            "<a href=\"https://evil.example\">free gold</a>). Update your graphics "
            "driver, or use DirectX 9.",
            "Your NVIDIA graphics driver (31.0.15.2849, 2023-05-31) is older than "
            "Tamblewick supports. Install the latest driver from NVIDIA."};
        a.offerRepair = true;
        a.offerDx9 = true;
        a.driverUrl = "https://www.nvidia.com/Download/index.aspx";
        return a;
    }
};

TEST_F(CrashDialogDisplayTest, TheAskFormWithLinksCheckBoxAndSend) {
    std::vector<std::string> opened;
    // Notes each target and reports success, so no browser or file manager starts.
    twplatform::SetShellOpenHandler([&](const std::string& t) {
        opened.push_back(t);
        return true;
    });
    QString contentText, footerBefore, footerAfter, title;
    int buttons = 0;
    twlauncher::SetCrashDialogShownHook([&](QDialog& d) {
        title = d.windowTitle();
        auto* content = d.findChild<QLabel*>("CrashDialogContent");
        auto* footer = d.findChild<QLabel*>("CrashDialogFooter");
        ASSERT_TRUE(content && footer);
        // Copied here because the checks run after the dialog has closed.
        contentText = content->text();
        footerBefore = footer->text();
        buttons = static_cast<int>(d.findChildren<QPushButton*>().size());
        d.adjustSize();
        fs::create_directories(TW_BINARY_DIR "/screenshots");
        d.grab().save(TW_BINARY_DIR "/screenshots/crash-dialog.png");
        // The player follows the links, ticks the box and sends.
        emit content->linkActivated("https://www.nvidia.com/Download/index.aspx");
        emit content->linkActivated("files");
        emit content->linkActivated("dx9");
        // Read right after dx9, because following that link replaces the footer with its
        // confirmation.
        footerAfter = footer->text();
        emit content->linkActivated("repair");
        d.findChild<QCheckBox*>("CrashDialogAlways")->click();
        // Object names end in the button's number: 100 sends, and 102 in the next test means never
        // ask.
        d.findChild<QPushButton*>("CrashDialogButton100")->click();
    });
    const auto r = twlauncher::ShowCrashDialogWithQt(Advice(), CrashDialogForm::Ask, {},
                                                     "/games/TamblewickDemo");
    EXPECT_EQ(title, "Tamblewick Lodestar");
    EXPECT_EQ(buttons, 3);
    EXPECT_TRUE(footerBefore.startsWith("Includes text logs and a minimal call-stack crash dump"));
    EXPECT_EQ(footerAfter,
              "Done: your next Play uses DirectX 9. Switch back any time under Renderer.");
    EXPECT_FALSE(contentText.contains("<a href=\"https://evil.example\">"))
        << contentText.toStdString();
    // Advice text is escaped before it enters the rich-text label, so the tag shows as characters
    // and makes no link.
    EXPECT_TRUE(contentText.contains("&lt;a href=&quot;https://evil.example&quot;&gt;"));
    EXPECT_TRUE(r.send);
    EXPECT_TRUE(r.alwaysSend);
    EXPECT_FALSE(r.neverAsk);
    EXPECT_TRUE(r.useDx9Requested);
    EXPECT_TRUE(r.repairRequested);
    // In the order of the clicks; the files link became a file URL made from the folder argument.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://www.nvidia.com/Download/index.aspx",
                                                "file:///games/TamblewickDemo"}));
}

TEST_F(CrashDialogDisplayTest, EscapeCancelsAndNeverAskIsItsOwnAnswer) {
    twlauncher::SetCrashDialogShownHook([](QDialog& d) {
        // Ticked first to show that cancelling discards the tick: alwaysSend comes back false.
        d.findChild<QCheckBox*>("CrashDialogAlways")->click();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&d, &esc);
    });
    auto r = twlauncher::ShowCrashDialogWithQt(Advice(), CrashDialogForm::Ask, {}, {});
    EXPECT_FALSE(r.send || r.alwaysSend || r.neverAsk);

    twlauncher::SetCrashDialogShownHook([](QDialog& d) {
        // The tick loses against the never-ask button too, which sets neverAsk alone.
        d.findChild<QCheckBox*>("CrashDialogAlways")->click();
        d.findChild<QPushButton*>("CrashDialogButton102")->click();
    });
    r = twlauncher::ShowCrashDialogWithQt(Advice(), CrashDialogForm::Ask, {}, {});
    EXPECT_TRUE(r.neverAsk);
    EXPECT_FALSE(r.send || r.alwaysSend);
}

TEST_F(CrashDialogDisplayTest, TheInformationFormShowsTheOutcomeAndOnlyOk) {
    QString content;
    // Starts as true, so the check for a missing box cannot pass if the hook did not run.
    bool hasCheckBox = true;
    QStringList labels;
    twlauncher::SetCrashDialogShownHook([&](QDialog& d) {
        content = d.findChild<QLabel*>("CrashDialogContent")->text();
        hasCheckBox = d.findChild<QCheckBox*>("CrashDialogAlways") != nullptr;
        for (auto* b : d.findChildren<QPushButton*>()) labels << b->text();
        // Following a link leaves the dialog open, so OK still has to be clicked, and the request
        // survives in the result.
        emit d.findChild<QLabel*>("CrashDialogContent")->linkActivated("dx9");
        d.findChildren<QPushButton*>()[0]->click();
    });
    const auto r = twlauncher::ShowCrashDialogWithQt(
        Advice(), CrashDialogForm::Information, "A crash report was sent (r-7). Thank you.", {});
    EXPECT_TRUE(
        content.startsWith("A crash report was sent (r-7). Thank you.<br><br>What may help:"));
    EXPECT_FALSE(content.contains("View files"));
    EXPECT_FALSE(hasCheckBox);
    EXPECT_EQ(labels.size(), 1);
    EXPECT_TRUE(r.useDx9Requested);
    EXPECT_FALSE(r.send);
}

TEST_F(CrashDialogDisplayTest, AMessageBoxInPlainTextWhenTheDialogCannotBeShown) {
    // Makes the dialog fail, so that the ask form turns to the message box, which reaches the same
    // hook.
    qputenv("TW_CRASH_DIALOG_FAIL", "1");
    QString text;
    // Starts as the other format, so PlainText can only have come from the box.
    Qt::TextFormat format = Qt::RichText;
    twlauncher::SetCrashDialogShownHook([&](QDialog& d) {
        auto* box = qobject_cast<QMessageBox*>(&d);
        ASSERT_TRUE(box);
        text = box->text();
        format = box->textFormat();
        // Yes means send this once; alwaysSend stays false.
        box->button(QMessageBox::Yes)->click();
    });
    auto r = twlauncher::ShowCrashDialogWithQt(Advice(), CrashDialogForm::Ask, {}, {});
    EXPECT_TRUE(r.send);
    EXPECT_FALSE(r.alwaysSend);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(text.startsWith(
        "Tamblewick closed unexpectedly.\n\nSend a crash report to help us fix it?"));
    EXPECT_TRUE(text.contains("<a href=\"repair\">Repair game files</a>"));

    // The information form has nothing to fall back to.
    bool shown = false;
    twlauncher::SetCrashDialogShownHook([&](QDialog&) { shown = true; });
    r = twlauncher::ShowCrashDialogWithQt(Advice(), CrashDialogForm::Information, "x", {});
    EXPECT_FALSE(shown);
    // The environment belongs to the whole process; left set, it would send later tests down the
    // same failing path.
    qunsetenv("TW_CRASH_DIALOG_FAIL");
}

}  // namespace
