// Test rig of the main window and its camera and colour dialogs: a simulated
// board per test case, its request log, stdout capture and a hand that
// answers the program's message boxes.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <initializer_list>

#include "xnomvex.h"

namespace maintest {

// The dialog of class D that `window` created; null when it has none.
template <class D>
D* ownedDialog(const xNomvex& window) {
    for (QWidget* dialog : window.dialogs())
        if (auto* found = qobject_cast<D*>(dialog)) return found;
    return nullptr;
}

// The same for a class named in a test table.
QWidget* ownedDialog(const xNomvex& window, const QString& className);

// One simulated board for the lifetime of the object: a fresh state file and
// request log in a temporary directory, named in BOARDSIM_STATE and
// BOARDSIM_LOG of this process (the simulator reads them on every request).
class SimBoard {
public:
    explicit SimBoard(const QString& board, const QStringList& stateLines = {});
    ~SimBoard();

    // Runs the boardsim control tool on this board's state; fails the test
    // when it does not exit 0.
    bool tool(const QStringList& arguments) const;
    QString toolOutput(const QStringList& arguments) const;

    // Every logged line, and the same without the open/close lines.
    QStringList log() const;
    QStringList requests() const;
    void clearLog() const;

    QString statePath() const { return dir_.filePath("state"); }

private:
    QTemporaryDir dir_;
};

// True when `lines` are, in order, exactly the requests described by
// `expected`; each description is "<node> <REQUEST>" followed by any number
// of "field=value" words that the line must carry. On a mismatch `why` says
// which entry differs.
bool trafficMatches(const QStringList& lines, const QStringList& expected, QString* why);

// Captures what the program writes to standard output while it lives.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    QString text();

private:
    int saved_ = -1;
    int file_ = -1;
    QString path_;
    bool done_ = false;
};

// While it lives, answers every modal message box (information, about) the
// program opens by pressing its OK button, and keeps what each box said.
class MessageBoxHand : public QObject {
    Q_OBJECT
public:
    struct Box {
        QString title;
        QString text;
        int buttonCount = 0;
        bool okOnly = false;
        bool mainWindowVisible = false;  // was an xNomvex window on screen then?
    };

    MessageBoxHand();
    const QList<Box>& boxes() const { return boxes_; }
    QStringList texts() const;
    void clear() { boxes_.clear(); }

private slots:
    void answer();

private:
    QTimer timer_;
    QList<Box> boxes_;
};

inline constexpr const char* kInfoTitle = "QMessageBox::information()";

}  // namespace maintest
