// The main window: wires the control column, the menus and the settings
// dialogs to the board models (BoardControl for every family, QuelbarConfig
// for the Quelbar+ board) and carries out the preview plan in its eight docks.
#pragma once

#include <QWidget>
#include <memory>

#include "boardcontrol.h"
#include "quelbarconfig.h"
#include "resolutionchoice.h"

class QAction;
class QCloseEvent;
class QDockWidget;
class QMenu;
class QMenuBar;
class CameraDlg;
class ColorControlDlg;
class PreviewDocks;
struct PreviewSettings;
class QuelbarDialogs;

namespace Ui {
class xNomvex;
}

class xNomvex : public QWidget {
    Q_OBJECT

public:
    explicit xNomvex(QWidget* parent = nullptr);
    ~xNomvex() override;

    BoardType currentBoardType() const { return board.type(); }
    int windowVideoMode() const { return current_video_mode_select; }
    // The settings dialogs the window created (top-level windows of their
    // own, shown on demand); they go with the window.
    QList<QWidget*> dialogs() const;

public slots:
    void launchCameraSetupDialog();
    void launchColorControlDialog();
    void setVideoStandard();
    void setIsD1Value();
    void setIsInterValue();
    void setIsCifValue();
    void setIs16CifValue();
    void setIs4D1Value();

private slots:
    void about();
    void resolutionChanged(int index);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createActions();
    void createMenus();
    void adaptToBoard();
    void initQuelbarplus();
    void readDeviceConfig();
    void vq3350Done(BoardControl::Result result, const char* refused);
    void initQuelbarEVK();
    void initQuelbarEVKAudio();
    void enterFullFrameMode(QuelbarConfig::VideoMode mode);
    void storeQuelbarVideoMode(QuelbarConfig::VideoMode mode);
    void enterFrameInterleave(QuelbarConfig::VideoMode mode);
    void setStartEnabled(bool enabled);
    int selectedCard() const;
    void showMessage(const char* text);

    Ui::xNomvex* ui;
    // dock[0] ... dock[7] are the form's docka1 ... docka8.
    QDockWidget* dock[8];

    QMenuBar* menuBar;
    QMenu* fileMenu;
    QMenu* settingsMenu;
    QMenu* helpMenu;
    QAction* aboutAct;
    QAction* aboutQtAct;
    QAction* quitAct;
    QAction* mplayerVideoOutputDriverAct;
    QAction* quelbarAutoDetectAct;

    // Created once, parentless top-level windows; owned here.
    std::unique_ptr<CameraDlg> c;
    std::unique_ptr<ColorControlDlg> colorCtrl;

    bool isNTSC = true;
    bool isStreaming = false;
    bool isAudioChecked = false;
    bool isXvSelected = false;
    bool is8D1_FrameInterleaved = false;

    // The detected family; fixed for the window's life.
    const BoardControl board;
    int alsaCardNumber = -1;
    // The resolution list's current entry.
    ResolutionChoice resolution = ResolutionChoice::D1;
    int audioChannelIndex = 0;
    // QuelbarConfig::VideoMode numbers; Torvic Plus 8-D1 frame interleave
    // counts as 0.
    int current_video_mode_select = QuelbarConfig::D1;

    // The Quelbar+ configuration and its control node; used on that board only.
    QuelbarConfig quelbar;

    // ---- Live preview ------------------------------------------------------
public slots:
    void startStreaming();
    void stopStreaming();
    void restartVideo();

private slots:
    void mplayerVideoOutputDriver();
    void audioChannelIndexChanged(int index);

private:
    int getFirstAlsaDeviceCardNumber();
    void updateCamListInterleaved(int& cameraList, int& numCameraSel);
    // The window's state and the camera dialog's selection, narrowed for
    // 8-D1 frame interleave.
    PreviewSettings previewSettings();
    void setFormatControlsEnabled(bool enabled);

    // The pictures' windows and players; stopped and gone with the window.
    std::unique_ptr<PreviewDocks> preview;
    // ---- end of live preview -----------------------------------------------

    // ---- Quelbar+ board ----------------------------------------------------
public slots:
    void setAudioPara();

private slots:
    void quelbarAutoDetect();

private:
    // The seven dialogs of that board and their record exchange; null on
    // the other boards.
    std::unique_ptr<QuelbarDialogs> quelbarDialogs;
};
