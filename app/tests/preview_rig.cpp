/*
 * Drives the real window against a simulated board and reports which player processes it started.
 * The board's state and log are files named by environment variables: resetBoard writes the state
 * and empties the log, and the player queries read that log again on each call. openWindow must
 * run before applyCameras, because it finds the camera dialog that applyCameras operates.
 * Meanwhile a timer answers message boxes, so a test does not hang on a modal dialog.
 */
#include "preview_rig.h"

#include <unistd.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>

#include "cameradlg.h"
#include "xnomvex.h"

namespace {

// An unset and an empty variable are treated alike: qFatal ends the program, so callers get a
// non-empty path.
QString envPath(const char* name) {
    const QString path = qEnvironmentVariable(name);
    if (path.isEmpty()) qFatal("%s must be set", name);
    return path;
}

void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(text);
}

}  // namespace

PreviewRig::PreviewRig() {
    // A modal box runs its own event loop while the code that opened it waits. The timer still
    // fires inside that loop and can press a button there.
    connect(&watcher, &QTimer::timeout, this, &PreviewRig::answerBox);
    watcher.start(20);
}

void PreviewRig::answerBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Other modal dialogs fail the cast and are left alone.
    if (!box || !box->isVisible()) return;
    // Records the text, joined to the informative text by "|" when there is one.
    messages << (box->informativeText().isEmpty()
                     ? box->text()
                     : box->text() + QLatin1Char('|') + box->informativeText());
    QAbstractButton* press = box->defaultButton();
    for (QAbstractButton* button : box->buttons()) {
        // A requested answer wins over the default button. The text must match exactly, including
        // any "&" shortcut mark.
        if (!answer.isEmpty() && button->text() == answer) press = button;
    }
    if (!press && !box->buttons().isEmpty()) press = box->buttons().first();
    // An answer serves one box only; the next falls back to its default button, or to its first if
    // it has none.
    answer.clear();
    press->click();
}

void PreviewRig::resetBoard(const QString& board, const QStringList& stateLines) {
    writeFile(envPath("BOARDSIM_STATE"),
              ("board " + board + "\n" + stateLines.join('\n') + "\n").toUtf8());
    // Emptying the log makes playerLines count from zero again.
    writeFile(envPath("BOARDSIM_LOG"), QByteArray());
}

void PreviewRig::setConfigField(const QString& field, const QString& value) {
    QProcess tool;
    tool.start(envPath("BOARDSIM_TOOL"), {"config", field, value});
    // The wait also fails if the tool cannot be started, so that case ends the program here too.
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        qFatal("boardsim config %s %s failed: %s", qPrintable(field), qPrintable(value),
               tool.readAllStandardError().constData());
}

std::unique_ptr<xNomvex> PreviewRig::openWindow() {
    auto window = std::make_unique<xNomvex>();
    // Forgets the dialog of an earlier window, so the check below cannot pass on an old pointer.
    camera = nullptr;
    for (QWidget* dialog : window->dialogs())
        if (auto* found = qobject_cast<CameraDlg*>(dialog)) camera = found;
    if (!camera) qFatal("the window created no camera dialog");
    window->show();
    return window;
}

// Takes items such as "1 3:1": camera 1 on input 0, since a missing input reads as 0, and camera 3
// on input 1. Camera numbers must be 1 to 8, as they index the arrays directly.
void PreviewRig::applyCameras(const QString& cameras, int card) {
    bool chosen[8] = {};
    int input[8] = {};
    for (const QString& item : cameras.split(' ', Qt::SkipEmptyParts)) {
        const int index = item.section(':', 0, 0).toInt() - 1;
        chosen[index] = true;
        input[index] = item.section(':', 1, 1).toInt();
    }
    // Sets all eight cameras, chosen or not, so nothing remains from an earlier selection.
    for (int i = 0; i < 8; ++i) {
        camera->findChild<QCheckBox*>(QStringLiteral("vid%1CheckBox").arg(i))
            ->setChecked(chosen[i]);
        camera
            ->findChild<QRadioButton*>(
                QStringLiteral("vid%1input%2radioButton").arg(i).arg(input[i]))
            ->setChecked(true);
    }
    camera->findChild<QRadioButton*>(card == 2 ? "card2RadioButton" : "card1RadioButton")
        ->setChecked(true);
    camera->findChild<QPushButton*>("applyButton")->click();
}

QStringList PreviewRig::playerLines() {
    QFile log(envPath("BOARDSIM_LOG"));
    QStringList lines;
    if (!log.open(QIODevice::ReadOnly)) return lines;
    for (const QByteArray& line : log.readAll().split('\n')) {
        // Painted reports share the "player " prefix and are skipped, which leaves the argument
        // lines.
        if (line.startsWith("player ") && !line.startsWith("player painted "))
            lines << QString::fromUtf8(line);
    }
    return lines;
}

bool PreviewRig::waitForPlayers(int count, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (playerLines().size() < count && clock.elapsed() < timeoutMs) QTest::qWait(20);
    // Give a surplus player the time to show up.
    QTest::qWait(300);
    // The count must match exactly, so a surplus player fails as well. With a count of 0 this
    // checks that none appeared during the final wait.
    return playerLines().size() == count;
}

QDockWidget* PreviewRig::dock(const xNomvex& window, int index) {
    return window.findChild<QDockWidget*>(QStringLiteral("docka%1").arg(index + 1));
}

// Replaces the window id, which varies between runs, with the dock that owns it. The result is
// sorted because players may start in any order.
QStringList PreviewRig::playersByDock(const xNomvex& window) const {
    QStringList result;
    for (const QString& line : playerLines()) {
        QStringList words = line.split(' ');
        words.removeFirst();  // "player"
        const QString program = words.takeFirst();
        QString where = QStringLiteral("unplaced");
        const qsizetype wid = words.indexOf(QStringLiteral("-wid"));
        if (wid >= 0 && wid + 1 < words.size()) {
            const QString id = words[wid + 1];
            for (int i = 0; i < 8; ++i) {
                QWidget* frame = dock(window, i)->widget();
                // Calling winId on a widget without a native window would create one, so the state
                // is tested first.
                if (frame && frame->testAttribute(Qt::WA_WState_Created) &&
                    QString::number(quint64(frame->winId())) == id)
                    where = QStringLiteral("dock%1").arg(i);
            }
            words.remove(wid, 2);
        }
        if (program != QLatin1String("/usr/bin/mplayer"))
            where += QStringLiteral(" program=") + program;
        result << where + QLatin1Char(' ') + words.join(' ');
    }
    std::sort(result.begin(), result.end());
    return result;
}

// Counts direct child processes by name through /proc. The kernel keeps 15 characters of a process
// name, and "boardsim-player" just fits.
int PreviewRig::runningPlayers() {
    int count = 0;
    const QString self = QString::number(getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may end between the listing and this open.
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromLatin1(stat.readAll());
        // "pid (comm) state ppid ..."; comm may hold spaces.
        const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
        // The "." entry leads to the system-wide /proc/stat, which has no parentheses.
        if (open < 0 || close < open) continue;
        const QString comm = text.mid(open + 1, close - open - 1);
        // Skipping ") " puts the state at index 0 and the parent id at index 1. State Z is an
        // ended process not yet collected, so it does not count as running.
        const QStringList rest = text.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest[1] == self && rest[0] != QLatin1String("Z") &&
            comm == QLatin1String("boardsim-player"))
            ++count;
    }
    return count;
}
