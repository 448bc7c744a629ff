// Drives an xNomvex window on the simulated board: writes the simulator's
// state, answers message boxes, applies a camera selection through the
// camera dialog and reads the players' argument lists back from the
// simulator's log.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>

class CameraDlg;
class QDockWidget;
class xNomvex;

class PreviewRig : public QObject {
    Q_OBJECT
public:
    PreviewRig();

    // Fresh simulator state for `board` plus extra state-file lines, and an
    // empty log. Needs BOARDSIM_STATE and BOARDSIM_LOG.
    static void resetBoard(const QString& board, const QStringList& stateLines = {});
    // Changes one field of the Quelbar+ configuration record (boardsim tool).
    static void setConfigField(const QString& field, const QString& value);

    // Builds the window (answering the boxes its construction shows) and
    // finds the camera dialog it created.
    std::unique_ptr<xNomvex> openWindow();
    CameraDlg* cameraDialog() const { return camera; }

    // Applies a camera selection like "1:0 2:0 3:1" (camera:input) on card
    // 1 or 2 through the dialog's controls.
    void applyCameras(const QString& cameras, int card = 1);

    // Every "player ..." argument line of the log, in log order.
    static QStringList playerLines();
    // Waits until the log holds `count` argument lines and no more arrive
    // for a short while; false on timeout or when more than `count` came.
    static bool waitForPlayers(int count, int timeoutMs = 10000);
    // The lines with the "-wid <id>" pair replaced by the dock that holds
    // the window (e.g. "dock2 -vf tile=1:1 ..."), sorted by dock.
    QStringList playersByDock(const xNomvex& window) const;

    // Child processes of this test running the stand-in player.
    static int runningPlayers();

    static QDockWidget* dock(const xNomvex& window, int index);

    // Texts of the message boxes answered so far, and the button text to
    // press in the next one (empty: the default button).
    QStringList messages;
    QString answer;

private:
    void answerBox();

    QTimer watcher;
    CameraDlg* camera = nullptr;
};
