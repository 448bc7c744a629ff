// The main window: board detection, the control column, the menus, the eight
// picture docks and the exchange of the board configuration with the driver.
#pragma once

#include <QWidget>
#include <memory>

#include "boardtype.h"
#include "playercommand.h"
#include "previewdocks.h"
#include "quelbarconfig.h"

class QAction;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QDockWidget;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class CameraDlg;
class ColorControlDlg;

namespace Ui {
class xNomvex;
}

class xNomvex : public QWidget {
    Q_OBJECT

public:
    explicit xNomvex(QWidget* parent = nullptr);
    ~xNomvex() override;

    BoardType currentBoardType() const { return boardType; }
    int windowVideoMode() const { return current_video_mode_select; }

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
    void detectBoard();
    void adaptToBoard();
    void initQuelbarplus();
    bool checkBoardType(BoardType type, int card);
    void readDeviceConfig();
    int getDeviceConfiguration();
    void writeDeviceConfiguration();
    bool quelbarDone(QuelbarConfig::Result result, const char* refused);
    void initQuelbarEVK();
    void initQuelbarEVKAudio();
    void storeQuelbarVideoMode(QuelbarConfig::VideoMode mode);
    void enterFrameInterleave(QuelbarConfig::VideoMode mode);
    int openTorvicNode();
    void showMessage(const char* text);

    Ui::xNomvex* ui;

    // Widgets taken from the form.
    QPushButton* startButton;
    QPushButton* stopButton;
    QPushButton* cameraSetupButton;
    QPushButton* colorControlButton;
    QPushButton* audioControlButton;
    QRadioButton* ntscButton;
    QRadioButton* palButton;
    QRadioButton* d1Button;
    QRadioButton* cifButton;
    QRadioButton* interleavedButton;
    QRadioButton* sixteenCifButton;
    QRadioButton* fourD1Button;
    QComboBox* resolutionComboBox;
    QComboBox* audioChannelComboBox;
    QCheckBox* audioDownStreamCheckBox;
    QLabel* bqLabel;
    QDockWidget *docka1, *docka2, *docka3, *docka4, *docka5, *docka6, *docka7, *docka8;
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

    CameraDlg* c = nullptr;
    ColorControlDlg* colorCtrl = nullptr;

    bool isNTSC;
    bool isStreaming;
    bool isAudioChecked;
    bool isXvSelected;
    bool is8D1_FrameInterleaved;

    BoardType boardType;
    int alsaCardNumber = -1;
    int resolutionIndex;
    int resolutionIndexPrev;
    int audioChannelIndex;
    // QuelbarConfig::VideoMode numbers; Torvic Plus 8-D1 frame interleave
    // counts as 0.
    int current_video_mode_select;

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

    // ---- Quelbar+ settings dialogs -----------------------------------------
public slots:
    void setAudioPara();
    void audioChanged();
    void colorCameraChanged();
    void colorValueChanged();
    void d1SettingChanged();
    void cifSettingChanged();
    void interleavedSettingChanged();
    void frameInterleaveSettingChanged();
    void readVideoDecoderStatus();

private slots:
    void quelbarAutoDetect();

private:
    // Step 2 of initQuelbarplus: create the seven dialogs.
    void createQuelbarDialogs();
    // Step 6 of initQuelbarplus: connect their change signals.
    void connectQuelbarDialogs();
    // Quelbar+ branches of the two launchers.
    void launchQuelbarModeDialog();
    void launchQuelbarColorDialog();

    // Created once for a Quelbar+ board and never deleted; null otherwise.
    class quelbarAudioSettingDlg* audioSettingDlg = nullptr;
    class quelbarColorControlDlg* colorSettingDlg = nullptr;
    class quelbarD1SettingDlg* d1SettingDlg = nullptr;
    class quelbarCIFSettingDlg* cifSettingDlg = nullptr;
    class quelbarInterSettingDlg* interleavedSettingDlg = nullptr;
    class quelbarFrameInterleaveDlg* frameInterleaveDlg = nullptr;
    class quelbarAutoDetectDlg* autoDetectDlg = nullptr;
    // ---- end of Quelbar+ settings dialogs ----------------------------------
};
