// Linked into the leak-checked copy of xNomvex beside its own main(): drives
// the program from the inside like a user. Every message box is answered
// with OK; once the main window is on screen its dialogs are opened, the
// pictures started, and the program quit through "&Quit", closing whatever
// dialog is still open. With LEAK_RUN_CANARY set it also leaks a block and a
// widget on purpose, so the check can show that it sees both kinds of leak
// in the program's code.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "xnomvex.h"

namespace {

// How long the pictures run before the program is quit; long enough for the
// players to be up.
constexpr int kPicturesMs = 500;
// A program that has not quit by then counts as hung.
constexpr int kGiveUpMs = 60000;

int* volatile canaryBlock = nullptr;
QWidget* volatile canaryWidget = nullptr;

xNomvex* shownMainWindow() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<xNomvex*>(top); window && window->isVisible())
            return window;
    return nullptr;
}

void answerMessageBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->click();
    else
        box->reject();
}

void press(QWidget* window, const char* name) {
    auto* button = window->findChild<QPushButton*>(QLatin1String(name));
    if (button && button->isVisible() && button->isEnabled()) button->click();
}

void trigger(QWidget* window, const QString& text) {
    for (QAction* action : window->findChildren<QAction*>())
        if (action->text() == text && action->isEnabled()) action->trigger();
}

void quit(xNomvex* window) {
    trigger(window, QStringLiteral("&Quit"));
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible()) top->close();
}

void useWindow(xNomvex* window) {
    for (const char* button : {"cameraSetupButton", "colorControlButton", "audioControlButton"})
        press(window, button);
    trigger(window, QStringLiteral("Auto detect video lost/standard"));
    press(window, "startButton");
    if (qEnvironmentVariableIsSet("LEAK_RUN_CANARY")) {
        canaryBlock = new int[16];
        canaryBlock = nullptr;
        canaryWidget = new QWidget;
        canaryWidget = nullptr;
    }
    QTimer::singleShot(kPicturesMs, window, [window] { quit(window); });
}

void startDriver() {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [] {
        answerMessageBox();
        static bool used = false;
        if (xNomvex* window = shownMainWindow(); window && !used) {
            used = true;
            useWindow(window);
        }
    });
    poll->start(20);
    QTimer::singleShot(kGiveUpMs, qApp, [] {
        std::fputs("leak run: the program did not quit\n", stderr);
        std::_Exit(3);
    });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)
