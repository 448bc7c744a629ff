// Carries out a preview plan in the main window's eight docks: one native
// child window per picture, with the external player drawing into it.
#pragma once

#include <QWidget>

#include "playerprocesses.h"

class QDockWidget;
class QLabel;
struct PreviewPlan;
struct PreviewSettings;

class PreviewDocks {
public:
    // The window's docks (dock[0] ... dock[7]) and its logo label.
    PreviewDocks(QDockWidget* const (&docks)[8], QLabel* logo);

    // Places every picture of the plan in its dock and starts its player.
    void start(const PreviewSettings& settings, const PreviewPlan& plan);

    // Ends the players of the cameras in `cameraList` (a closed process
    // terminates its player) and hides the docks that many cameras used.
    void stop(int cameraList, int numCameraSel);

private:
    QDockWidget* dock[8];
    QLabel* logo;
    // Destroyed in reverse order of declaration: the windows go before the
    // players.
    PlayerProcesses players;
    QWidget frameList[PlayerProcesses::kSlots];
};
