/*
 * Lets the tests run without hardware or a user. SimBoard writes a state file and names it,
 * together with a log file, in environment variables; what the simulator logs is read back as
 * lines and compared by trafficMatches(). StdoutCapture diverts printed text into a file, and
 * MessageBoxHand answers message boxes from a timer. The environment and stdout belong to the
 * whole process, so use one SimBoard and one StdoutCapture at a time, and create them before the
 * code they are meant to observe.
 */
#include "main_support.h"

#include <fcntl.h>
#include <unistd.h>
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <cstdio>
#include <cstdlib>

namespace maintest {

// Compares the exact runtime class, so a subclass is not found under its base's name. The first
// match wins, and nullptr means that there is none.
QWidget* ownedDialog(const xNomvex& window, const QString& className) {
    for (QWidget* dialog : window.dialogs())
        if (className == QLatin1String(dialog->metaObject()->className())) return dialog;
    return nullptr;
}

// The board line comes first and the extra lines follow: "torvic" with {"board_cards 2"} writes
// "board torvic" and then "board_cards 2". The variables must be set before the tested code opens
// a device.
SimBoard::SimBoard(const QString& board, const QStringList& stateLines) {
    QFile state(statePath());
    if (state.open(QIODevice::WriteOnly)) {
        QByteArray text = "board " + board.toUtf8() + "\n";
        for (const QString& line : stateLines) text += line.toUtf8() + "\n";
        state.write(text);
    }
    qputenv("BOARDSIM_BOARD", board.toUtf8());
    qputenv("BOARDSIM_STATE", statePath().toUtf8());
    qputenv("BOARDSIM_LOG", dir_.filePath("log").toUtf8());
}

// Leaves "none" as the board, so code that runs between two tests does not find the previous one.
SimBoard::~SimBoard() {
    qunsetenv("BOARDSIM_STATE");
    qunsetenv("BOARDSIM_LOG");
    qputenv("BOARDSIM_BOARD", "none");
}

// Returns an empty string on failure, the same as for a command that prints nothing; the warning
// tells them apart. The process inherits the environment, so it works on this object's state file.
QString SimBoard::toolOutput(const QStringList& arguments) const {
    QProcess process;
    process.start(QStringLiteral(BOARDSIM_TOOL), arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        qWarning() << "boardsim" << arguments << "failed:" << process.readAllStandardError();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool SimBoard::tool(const QStringList& arguments) const {
    QProcess process;
    process.start(QStringLiteral(BOARDSIM_TOOL), arguments);
    // The exit code means something only after a normal exit, so a crash is ruled out before the
    // code is looked at.
    const bool ok = process.waitForFinished(10000) &&
                    process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok) qWarning() << "boardsim" << arguments << "failed:" << process.readAllStandardError();
    return ok;
}

// A missing file counts as an empty log, which is the case after clearLog() or before the first
// entry.
QStringList SimBoard::log() const {
    QFile file(dir_.filePath("log"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Keeps what was asked of an open device, so tests of requests do not depend on how often a node
// is opened and closed.
QStringList SimBoard::requests() const {
    QStringList result;
    for (const QString& line : log()) {
        if (!line.contains(QLatin1String(" open -> ")) &&
            !line.contains(QLatin1String(" close -> ")))
            result << line;
    }
    return result;
}

void SimBoard::clearLog() const {
    QFile::remove(dir_.filePath("log"));
}

// Device and request name must come first in the line; the remaining words may stand anywhere
// among its fields, and extra fields are ignored.
static bool lineMatches(const QString& line, const QString& expected) {
    const QStringList words = expected.split(' ', Qt::SkipEmptyParts);
    if (words.size() < 2 || !line.startsWith(words[0] + ' ' + words[1] + ' ')) return false;
    const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
    for (int i = 2; i < words.size(); ++i) {
        // Compares whole fields, so an expected "value=50" does not match "value=5000".
        if (!fields.contains(words[i])) return false;
    }
    return true;
}

// Order and number of requests both count. The first difference is written to why, which must not
// be null and stays untouched on success.
bool trafficMatches(const QStringList& lines, const QStringList& expected, QString* why) {
    for (int i = 0; i < qMax(lines.size(), expected.size()); ++i) {
        if (i >= lines.size()) {
            *why = QStringLiteral("missing request %1: %2").arg(i).arg(expected[i]);
            return false;
        }
        if (i >= expected.size()) {
            *why = QStringLiteral("unexpected request %1: %2").arg(i).arg(lines[i]);
            return false;
        }
        // The two-string form of arg() fills both places in one pass, so a percent sign in the log
        // line is not taken for a place marker.
        if (!lineMatches(lines[i], expected[i])) {
            *why = QStringLiteral("request %1 is\n  %2\nexpected\n  %3")
                       .arg(i)
                       .arg(lines[i], expected[i]);
            return false;
        }
    }
    return true;
}

StdoutCapture::StdoutCapture() {
    // Process id and object address keep the names of simultaneous captures apart.
    path_ = QStringLiteral("/tmp/maintest-stdout-%1-%2").arg(::getpid()).arg(quintptr(this), 0, 16);
    // Text still buffered from before would otherwise end up in the capture file.
    std::fflush(stdout);
    saved_ = ::dup(1);
    file_ = ::open(path_.toUtf8().constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ::dup2(file_, 1);
}

// The first call ends the capture; later calls read the same file again.
QString StdoutCapture::text() {
    if (!done_) {
        // Flushed while descriptor 1 still points to the file, or the last buffered text would go
        // to the real stdout.
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
        ::close(file_);
        // Prevents a second close, which could hit an unrelated file that has since received the
        // same number.
        done_ = true;
    }
    QFile file(path_);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

StdoutCapture::~StdoutCapture() {
    // Restores stdout even when a failed check left the test before it called text().
    text();
    QFile::remove(path_);
}

// Polls every 5 ms. The timer also fires inside the event loop of a modal box, which is how a box
// is answered while the tested code waits for it.
MessageBoxHand::MessageBoxHand() {
    connect(&timer_, &QTimer::timeout, this, &MessageBoxHand::answer);
    timer_.start(5);
}

QStringList MessageBoxHand::texts() const {
    QStringList result;
    for (const Box& box : boxes_) result << box.text;
    return result;
}

void MessageBoxHand::answer() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    Box seen;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.buttonCount = box->buttons().size();
    seen.okOnly = seen.buttonCount == 1 && box->button(QMessageBox::Ok) != nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<xNomvex*>(top) && top->isVisible()) seen.mainWindowVisible = true;
    }
    // Recorded before the box is closed, since the click below may let the waiting code go on and
    // destroy it.
    boxes_ << seen;
    // Without an Ok button the box is rejected, so a different kind of box cannot hold up the
    // test.
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->click();
    else
        box->reject();
}

}  // namespace maintest
