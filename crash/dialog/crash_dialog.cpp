/*
 * Puts the crash question or outcome in front of the player as a modal Qt window and turns
 * buttons, check box and links into a CrashDialogResult. ShowCrashDialogWithQt first makes sure an
 * application object exists, then tries RunDialog; when that returns false, the ask form falls
 * back to a Yes/No box and the information form returns without an answer. Link clicks write to
 * the result while the window is open, the buttons only after it has closed. InstallQtCrashDialog
 * has to run before ShowCrashDialog can reach this window.
 */
#include "crash/dialog/crash_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>
#include <memory>

#include "platform/gui/message_box.h"

namespace twlauncher {
namespace {

std::function<void(QDialog&)> gShownHook;

QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

enum Button { kSend = 100, kDontSend = 101, kNeverAsk = 102 };

// The dialog proper. Returns false when it could not be shown.
bool RunDialog(const CrashAdvice& advice, CrashDialogForm form, const std::string& outcome,
               CrashDialogResult& result) {
#ifdef TW_TEST_HOOKS
    if (const char* fail = std::getenv("TW_CRASH_DIALOG_FAIL"); fail && *fail == '1') return false;
#endif
    const bool ask = form == CrashDialogForm::Ask;
    QDialog dialog;
    dialog.setWindowTitle(QString::fromUtf8(kCrashDialogTitle));
    dialog.setObjectName("CrashDialog");
    // The dialog sits on the stack and owns this layout; widgets made below without a parent
    // become its children through the layouts, so returning frees them all.
    auto* layout = new QVBoxLayout(&dialog);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
    auto* texts = new QVBoxLayout;
    auto* instruction = new QLabel(QString::fromUtf8(kCrashDialogInstruction));
    QFont big = instruction->font();
    big.setPointSizeF(big.pointSizeF() * 1.25);
    instruction->setFont(big);
    instruction->setStyleSheet("color: #1f3f8f;");
    texts->addWidget(instruction);
    auto* content = new QLabel;
    content->setObjectName("CrashDialogContent");
    // Only the launcher's own links are live: every text from the game arrives escaped.
    content->setTextFormat(Qt::RichText);
    content->setText(Q(BuildCrashDialogMarkup(advice, form, outcome)));
    content->setWordWrap(true);
    content->setMinimumWidth(440);
    content->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // With this off, QLabel emits linkActivated instead of opening the target itself; the handler
    // below depends on that.
    content->setOpenExternalLinks(false);
    texts->addWidget(content);
    top->addLayout(texts, 1);
    layout->addLayout(top);

    QCheckBox* always = nullptr;
    if (ask) {
        always = new QCheckBox(QStringLiteral("Always send crash reports"));
        always->setObjectName("CrashDialogAlways");
        layout->addWidget(always);
    }
    auto* buttons = new QDialogButtonBox;
    // Esc and the close button leave this at 0, which is no button's id, so an ask form closed
    // that way sets none of send, alwaysSend and neverAsk.
    int pressed = 0;
    if (ask) {
        const std::pair<int, const char*> list[] = {
            {kSend, "Send"}, {kDontSend, "Don't send"}, {kNeverAsk, "Never ask again"}};
        for (const auto& [id, label] : list) {
            auto* b = buttons->addButton(QString::fromUtf8(label), QDialogButtonBox::ActionRole);
            b->setObjectName(QStringLiteral("CrashDialogButton%1").arg(id));
            if (id == kSend) b->setDefault(true);
            QObject::connect(b, &QPushButton::clicked, &dialog, [&dialog, &pressed, id] {
                pressed = id;
                dialog.accept();
            });
        }
    } else {
        auto* ok = buttons->addButton(QDialogButtonBox::Ok);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    }
    layout->addWidget(buttons);
    auto* footer = new QLabel(ask ? QString::fromUtf8(kCrashDialogFooter) : QString());
    footer->setObjectName("CrashDialogFooter");
    footer->setTextFormat(Qt::PlainText);
    footer->setWordWrap(true);
    footer->setStyleSheet("color: #555555; border-top: 1px solid #d0d0d0; padding-top: 6px;");
    footer->setVisible(ask);
    layout->addWidget(footer);
    // Links only record what the player asked for; the work is done after the dialog closes.
    QObject::connect(content, &QLabel::linkActivated, &dialog, [&](const QString& target) {
        // Writes to result at once, so a repair or DirectX 9 request stands even when the dialog
        // is then cancelled. An empty text leaves the footer as it was.
        const std::string text = OnCrashDialogLink(target.toStdString(), result);
        if (!text.empty()) {
            footer->setText(Q(text));
            footer->setVisible(true);
        }
    });
    if (gShownHook) {
        // A zero timer fires only once exec() runs the event loop, so the hook meets an open
        // dialog and can press its buttons; a direct call here would come before the dialog is
        // shown.
        QTimer::singleShot(0, &dialog, [&dialog] {
            if (gShownHook) gShownHook(dialog);
        });
    }
    dialog.exec();  // Esc and the close button end it as a cancel
    if (ask) {
        result.send = pressed == kSend;
        // A ticked box counts only together with Send; ticked and then closed with "Don't send"
        // gives false.
        result.alwaysSend = result.send && always && always->isChecked();
        result.neverAsk = pressed == kNeverAsk;
    }
    return true;
}

}  // namespace

CrashDialogResult ShowCrashDialogWithQt(const CrashAdvice& advice, CrashDialogForm form,
                                        const std::string& outcome,
                                        const std::filesystem::path& gameFolder) {
    CrashDialogResult result;
    result.gameFolder = gameFolder;
    // The window's start has its own; the watcher makes one for the dialog's time.
    const std::unique_ptr<QApplication> ownApp = twplatform::MakeQtApplicationIfNone();
    if (RunDialog(advice, form, outcome, result)) return result;
    if (form == CrashDialogForm::Ask) {
        QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kCrashDialogTitle),
                        QString::fromUtf8(kCrashDialogInstruction) + "\n\n" +
                            Q(BuildCrashDialogText(advice, form, outcome)),
                        QMessageBox::Yes | QMessageBox::No);
        // The text holds the links' markup as literal characters; without this Qt could take it
        // for rich text.
        box.setTextFormat(Qt::PlainText);
        box.setObjectName("CrashMessageBox");
        if (gShownHook) {
            QTimer::singleShot(0, &box, [&box] {
                if (gShownHook) gShownHook(box);
            });
        }
        // Only send can be set here: the box has no check box and no "Never ask again", so both of
        // those stay false.
        result.send = box.exec() == QMessageBox::Yes;
    }
    return result;
}

void InstallQtCrashDialog() { SetCrashDialogPresenter(ShowCrashDialogWithQt); }

void SetCrashDialogShownHook(std::function<void(QDialog&)> hook) { gShownHook = std::move(hook); }

}  // namespace twlauncher
