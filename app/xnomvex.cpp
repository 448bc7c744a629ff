// The main window: board detection and the window's shape per board, the
// control column and its output-mode slots, the menus, the Quelbar+ dialogs
// and their change slots, and the live pictures in the eight docks. The
// Quelbar+ board's records and control traffic are the QuelbarConfig's; the
// picture plan is computed by previewlayout and playercommand.
#include "xnomvex.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <cstdio>

#include "alsacards.h"
#include "boardprobes.h"
#include "cameradlg.h"
#include "colorcontroldlg.h"
#include "devicelayer.h"
#include "devicetables.h"
#include "previewlayout.h"
#include "quelbarAudioSettingDlg.h"
#include "quelbarAutoDetectDlg.h"
#include "quelbarCIFSettingDlg.h"
#include "quelbarColorControlDlg.h"
#include "quelbarD1SettingDlg.h"
#include "quelbarFrameInterleaveDlg.h"
#include "quelbarInterSettingDlg.h"
#include "ui_xnomvex.h"
#include "uishared.h"
#include "vq3350-ioctl.h"

namespace {

const char kCannotOpenQuelbarNode[] = "Can't open /dev/quelbar-ioctl0\n";

}  // namespace

xNomvex::xNomvex(QWidget* parent) : QWidget(parent), ui(new Ui::xNomvex) {
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
    uishared::styleGroupBoxes(this);

    startButton = ui->startButton;
    stopButton = ui->stopButton;
    cameraSetupButton = ui->cameraSetupButton;
    colorControlButton = ui->colorControlButton;
    audioControlButton = ui->audioControlButton;
    ntscButton = ui->ntscButton;
    palButton = ui->palButton;
    d1Button = ui->d1Button;
    cifButton = ui->cifButton;
    interleavedButton = ui->interleavedButton;
    sixteenCifButton = ui->sixteenCifButton;
    fourD1Button = ui->fourD1Button;
    resolutionComboBox = ui->resolutionComboBox;
    audioChannelComboBox = ui->audioChannelComboBox;
    audioDownStreamCheckBox = ui->audioDownStreamCheckBox;
    bqLabel = ui->bqLabel;
    docka1 = ui->docka1;
    docka2 = ui->docka2;
    docka3 = ui->docka3;
    docka4 = ui->docka4;
    docka5 = ui->docka5;
    docka6 = ui->docka6;
    docka7 = ui->docka7;
    docka8 = ui->docka8;

    audioControlButton->hide();
    bqLabel->hide();
    QDockWidget* const docks[8] = {docka1, docka2, docka3, docka4, docka5, docka6, docka7, docka8};
    for (int i = 0; i < 8; ++i) {
        docks[i]->setFeatures(QDockWidget::NoDockWidgetFeatures);
        docks[i]->hide();
        dock[i] = docks[i];
    }
    preview = std::make_unique<PreviewDocks>(dock, bqLabel);
    interleavedButton->hide();
    sixteenCifButton->hide();
    fourD1Button->hide();

    resolutionComboBox->addItem(tr("D1"));
    resolutionIndex = resolutionIndexPrev = 0;
    resolutionComboBox->hide();

    audioChannelComboBox->addItem(tr("Channel A"));
    audioChannelComboBox->addItem(tr("Channel B"));
    audioChannelComboBox->addItem(tr("Channel C"));
    audioChannelComboBox->addItem(tr("Channel D"));
    audioChannelIndex = 0;
    audioChannelComboBox->hide();

    menuBar = new QMenuBar(this);
    createActions();
    createMenus();

    isStreaming = false;
    isNTSC = true;
    current_video_mode_select = 0;
    isAudioChecked = false;
    isXvSelected = false;
    is8D1_FrameInterleaved = false;
    boardType = Torvic_Plus_EVK;

    detectBoard();
    adaptToBoard();

    if (boardType != Drissa_Wumbel && boardType != Qeulbarplus_EVK)
        alsaCardNumber = getFirstAlsaDeviceCardNumber();

    c = new CameraDlg(nullptr, boardType);
    colorCtrl = new ColorControlDlg(nullptr, boardType);

    connect(startButton, &QPushButton::clicked, this, &xNomvex::startStreaming);
    connect(stopButton, &QPushButton::clicked, this, &xNomvex::stopStreaming);
    connect(cameraSetupButton, &QPushButton::clicked, this, &xNomvex::launchCameraSetupDialog);
    connect(colorControlButton, &QPushButton::clicked, this, &xNomvex::launchColorControlDialog);
    connect(ntscButton, &QRadioButton::toggled, this, &xNomvex::setVideoStandard);
    connect(d1Button, &QRadioButton::toggled, this, &xNomvex::setIsD1Value);
    connect(cifButton, &QRadioButton::toggled, this, &xNomvex::setIsCifValue);
    connect(interleavedButton, &QRadioButton::toggled, this, &xNomvex::setIsInterValue);
    connect(sixteenCifButton, &QRadioButton::toggled, this, &xNomvex::setIs16CifValue);
    connect(fourD1Button, &QRadioButton::toggled, this, &xNomvex::setIs4D1Value);
    connect(c, &CameraDlg::selectedCamerasChanged, this, &xNomvex::restartVideo);
    connect(c, &CameraDlg::selectedCamerasChanging, this, &xNomvex::stopStreaming);
    connect(resolutionComboBox, &QComboBox::currentIndexChanged, this, &xNomvex::resolutionChanged);
    connect(audioChannelComboBox, &QComboBox::currentIndexChanged, this,
            &xNomvex::audioChannelIndexChanged);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->geometry();
        move((desktop.width() - width()) / 2, (desktop.height() - height()) / 2);
    }

    if (boardType == Qeulbarplus_EVK) {
        initQuelbarEVKAudio();
        // After a failed start-up read the record holds zeros, not the
        // board's settings, and must not be written over them.
        if (!quelbar.loadFailed()) writeDeviceConfiguration();
    } else if (boardType == Torvic_Plus_EVK) {
        setIsInterValue();
    }
}

xNomvex::~xNomvex() {
    delete ui;
    // The preview's windows and then its players go with the members; a
    // process object that still runs a player terminates it. The dialogs
    // live on.
}

void xNomvex::createActions() {
    quitAct = new QAction(tr("&Quit"), this);
    quitAct->setStatusTip(tr("Quit the application"));
    connect(quitAct, &QAction::triggered, this, &QWidget::close);

    mplayerVideoOutputDriverAct = new QAction(tr("Mplayer &Video Output Driver"), this);
    mplayerVideoOutputDriverAct->setStatusTip(
        tr("Select video output driver to be used by mplayer"));
    connect(mplayerVideoOutputDriverAct, &QAction::triggered, this,
            &xNomvex::mplayerVideoOutputDriver);

    quelbarAutoDetectAct = new QAction(tr("Auto detect video lost/standard"), this);
    quelbarAutoDetectAct->setStatusTip(tr("Auto detect video lost/standard"));
    quelbarAutoDetectAct->setEnabled(false);
    connect(quelbarAutoDetectAct, &QAction::triggered, this, &xNomvex::quelbarAutoDetect);

    aboutAct = new QAction(tr("&About"), this);
    aboutAct->setStatusTip(tr("Show the application's About box"));
    connect(aboutAct, &QAction::triggered, this, &xNomvex::about);

    aboutQtAct = new QAction(tr("About &Qt"), this);
    aboutQtAct->setStatusTip(tr("Show the Qt library's About box"));
    connect(aboutQtAct, &QAction::triggered, qApp, &QApplication::aboutQt);
}

void xNomvex::createMenus() {
    fileMenu = menuBar->addMenu(tr("&File"));
    fileMenu->addAction(quitAct);
    menuBar->addSeparator();

    settingsMenu = menuBar->addMenu(tr("&Settings"));
    settingsMenu->addAction(mplayerVideoOutputDriverAct);
    settingsMenu->addAction(quelbarAutoDetectAct);
    menuBar->addSeparator();

    helpMenu = menuBar->addMenu(tr("&Help"));
    helpMenu->addAction(aboutAct);
    helpMenu->addAction(aboutQtAct);
}

void xNomvex::about() {
    QMessageBox::about(this, tr("About Nomvex Linux"),
                       tr("\nAbout Nomvex Linux\n\nVersion 2.0.115.0"));
}

void xNomvex::closeEvent(QCloseEvent* event) {
    stopStreaming();
    if (c->isVisible()) c->close();
    if (colorCtrl->isVisible()) colorCtrl->close();
    event->accept();
}

void xNomvex::launchCameraSetupDialog() {
    if (boardType == Qeulbarplus_EVK)
        launchQuelbarModeDialog();
    else
        uishared::bringUp(c);
}

void xNomvex::launchColorControlDialog() {
    if (boardType == Qeulbarplus_EVK)
        launchQuelbarColorDialog();
    else
        uishared::bringUp(colorCtrl);
}

void xNomvex::showMessage(const char* text) {
    uishared::showInformation(this, tr(text), "xNomvex");
}

// ---- Board detection, configuration and output modes --------------------

bool xNomvex::checkBoardType(BoardType type, int card) {
    return ::checkBoardType(type, card);
}

void xNomvex::detectBoard() {
    static const BoardType order[] = {Drissa_EVK, Drissa_Wumbel, Torvic_Plus_EVK, Torvic_EVK,
                                      Qeulbarplus_EVK};
    for (BoardType type : order) {
        if (checkBoardType(type, 0)) {
            boardType = type;
            return;
        }
    }
    // Nothing answered: the preset Torvic Plus shape stays.
}

void xNomvex::adaptToBoard() {
    switch (boardType) {
        case Drissa_EVK:
            resolutionComboBox->show();
            resolutionComboBox->addItem(tr("CIF"));
            resolutionComboBox->addItem(tr("Half-D1"));
            d1Button->hide();
            cifButton->hide();
            break;
        case Drissa_Wumbel:
            cifButton->setEnabled(false);
            colorControlButton->setEnabled(false);
            audioDownStreamCheckBox->hide();
            break;
        case Torvic_Plus_EVK:
        case Torvic_EVK:
            resolutionComboBox->show();
            resolutionComboBox->addItem(tr("CIF"));
            resolutionComboBox->addItem(tr("640x240 Planar"));
            d1Button->hide();
            cifButton->hide();
            if (boardType == Torvic_Plus_EVK) resolutionComboBox->addItem(tr("Interleaved"));
            audioChannelComboBox->show();
            break;
        case Qeulbarplus_EVK:
            resolutionComboBox->addItem(tr("Interleaved"));
            resolutionComboBox->addItem(tr("16 CIF"));
            resolutionComboBox->addItem(tr("4 D1"));
            audioControlButton->show();
            interleavedButton->show();
            sixteenCifButton->show();
            fourD1Button->show();
            audioDownStreamCheckBox->hide();
            initQuelbarplus();
            break;
        default:
            break;
    }
}

void xNomvex::initQuelbarplus() {
    createQuelbarDialogs();
    quelbarAutoDetectAct->setEnabled(true);
    initQuelbarEVK();
    cameraSetupButton->setText(tr("Parameter"));
    connect(audioControlButton, &QPushButton::clicked, this, &xNomvex::setAudioPara);
    connectQuelbarDialogs();
    readDeviceConfig();
}

void xNomvex::readDeviceConfig() {
    switch (quelbar.load()) {
        case QuelbarConfig::Result::NodeMissing:
            uishared::printLine(kCannotOpenQuelbarNode);
            return;
        case QuelbarConfig::Result::RequestFailed:
        case QuelbarConfig::Result::WrongSize:
            // Reported, but the record read is used all the same.
            uishared::printLine("Read device configuration failed\n");
            break;
        case QuelbarConfig::Result::Ok:
            break;
    }

    const quelbar_all_config_arg& config = quelbar.record();
    switch (config.current_video_mode_select) {
        case QuelbarConfig::D1:
            d1Button->setChecked(true);
            break;
        case QuelbarConfig::TiledCIF:
            cifButton->setChecked(true);
            break;
        case QuelbarConfig::Interleaved:
            interleavedButton->setChecked(true);
            if (!quelbar.portAFrameInterleaved()) {
                startButton->setEnabled(false);
                stopButton->setEnabled(false);
            }
            break;
        default:
            break;  // frame interleave modes have no radio of their own here
    }
    current_video_mode_select = config.current_video_mode_select;

    if (config.quelbar_video_standard == VIDEO_STANDARDS_NTSC) {
        ntscButton->setChecked(true);
        isNTSC = true;
    } else if (config.quelbar_video_standard == VIDEO_STANDARDS_PAL) {
        palButton->setChecked(true);
        isNTSC = false;
    }
}

// Reads the record again before a dialog shows it; -1 (with the message
// shown) when that failed.
int xNomvex::getDeviceConfiguration() {
    return quelbarDone(quelbar.read(), "Read device configuration failed") ? 0 : -1;
}

void xNomvex::writeDeviceConfiguration() {
    quelbarDone(quelbar.write(), "Write device configuration failed");
}

// Shows the message of a Quelbar+ operation that failed: the node's, or
// `refused` when the driver refused the request.
bool xNomvex::quelbarDone(QuelbarConfig::Result result, const char* refused) {
    if (result == QuelbarConfig::Result::Ok) return true;
    showMessage(result == QuelbarConfig::Result::NodeMissing ? "Can't open video device" : refused);
    return false;
}

// Once at start, and again when a full-frame mode follows a frame interleave
// mode.
void xNomvex::initQuelbarEVK() {
    quelbar.initBoardIfPending();
}

void xNomvex::initQuelbarEVKAudio() {
    quelbarDone(quelbar.initAudio(), "Initialize audio failed");
}

void xNomvex::setVideoStandard() {
    isNTSC = ntscButton->isChecked();
    if (boardType == Torvic_Plus_EVK || boardType == Torvic_EVK)
        resolutionComboBox->setItemText(2, isNTSC ? tr("640x240 Planar") : tr("640x288 Planar"));
}

// D1, tiled CIF and interleaved share this: re-initialise the board when a
// frame interleave mode came before, then store the mode when it changed.
void xNomvex::storeQuelbarVideoMode(QuelbarConfig::VideoMode mode) {
    initQuelbarEVK();
    if (mode == QuelbarConfig::Interleaved) {
        startButton->setEnabled(quelbar.portAFrameInterleaved());
        stopButton->setEnabled(quelbar.portAFrameInterleaved());
    }
    if (getDeviceConfiguration() == 0 && quelbar.videoMode() != mode) {
        quelbar.setVideoMode(mode);
        writeDeviceConfiguration();
    }
}

// 16-CIF and 4-D1 are not stored in the record: the board is switched and
// given the frame record's channels.
void xNomvex::enterFrameInterleave(QuelbarConfig::VideoMode mode) {
    current_video_mode_select = mode;
    if (boardType != Qeulbarplus_EVK) return;
    if (quelbar.enterFrameInterleave(mode) == QuelbarConfig::Result::NodeMissing)
        uishared::printLine(kCannotOpenQuelbarNode);
}

void xNomvex::setIsD1Value() {
    if (!d1Button->isChecked()) return;
    startButton->setEnabled(true);
    stopButton->setEnabled(true);
    current_video_mode_select = QuelbarConfig::D1;
    if (boardType == Qeulbarplus_EVK) storeQuelbarVideoMode(QuelbarConfig::D1);
}

void xNomvex::setIsCifValue() {
    if (!cifButton->isChecked()) return;
    startButton->setEnabled(true);
    stopButton->setEnabled(true);
    current_video_mode_select = QuelbarConfig::TiledCIF;
    if (boardType == Qeulbarplus_EVK) storeQuelbarVideoMode(QuelbarConfig::TiledCIF);
}

void xNomvex::setIs16CifValue() {
    if (sixteenCifButton->isChecked()) enterFrameInterleave(QuelbarConfig::SixteenCIF);
}

void xNomvex::setIs4D1Value() {
    if (fourD1Button->isChecked()) enterFrameInterleave(QuelbarConfig::FourD1);
}

// The vq3350 node of the card chosen in the camera dialog; -1 when it does not open.
int xNomvex::openTorvicNode() {
    const int fd = open_io_dev(0, c ? c->getSelectedCard() : 0);
    if (fd < 0) showMessage("Can't open video device vq3350-ioctl0");
    return fd;
}

void xNomvex::setIsInterValue() {
    is8D1_FrameInterleaved = false;
    if (interleavedButton->isChecked() || resolutionIndex == 3) {
        if (boardType == Torvic_Plus_EVK) {
            is8D1_FrameInterleaved = true;
            current_video_mode_select = QuelbarConfig::D1;
            const int fd = openTorvicNode();
            if (fd < 0) return;
            if (devicelayer::requestValue(fd, VQ3350_IOC_SET_8D1_FRAME_INTERLEAVED, 0) < 0)
                showMessage("Set 8D1 Frame Interleaved failed");
            devicelayer::closeNode(fd);
        } else {
            current_video_mode_select = QuelbarConfig::Interleaved;
            if (boardType == Qeulbarplus_EVK) storeQuelbarVideoMode(QuelbarConfig::Interleaved);
        }
    } else if (boardType == Torvic_Plus_EVK) {
        torvic_ioctl_cmd cmd;
        cmd.arg1 = isNTSC ? VQ3350_LINES_NTSC : VQ3350_LINES_PAL;
        cmd.arg2 = 0;
        cmd.ret = 0;
        const int fd = openTorvicNode();
        if (fd < 0) return;
        if (devicelayer::request(fd, VQ3350_IOC_SET_VIDEO_STANDARD, &cmd) < 0)
            showMessage("Set VideoStandard failed");
        devicelayer::closeNode(fd);
    }
}

void xNomvex::resolutionChanged(int index) {
    if (index == -1) return;
    resolutionIndex = index;
    if (resolutionIndexPrev == 3 && index != 3) setIsInterValue();
    resolutionIndexPrev = index;
    switch (index) {
        case 0:
            setIsD1Value();
            break;
        case 1:
            setIsCifValue();
            break;
        case 2:
            startButton->setEnabled(true);
            stopButton->setEnabled(true);
            break;
        case 3:
            setIsInterValue();
            break;
        case 4:
            setIs16CifValue();
            break;
        case 5:
            setIs4D1Value();
            break;
        default:
            setIsD1Value();
            break;
    }
}

// ---- Quelbar+ settings dialogs ------------------------------------------

void xNomvex::createQuelbarDialogs() {
    audioSettingDlg = new quelbarAudioSettingDlg(nullptr);
    colorSettingDlg = new quelbarColorControlDlg(nullptr);
    d1SettingDlg = new quelbarD1SettingDlg(nullptr);
    cifSettingDlg = new quelbarCIFSettingDlg(nullptr);
    interleavedSettingDlg = new quelbarInterSettingDlg(nullptr);
    frameInterleaveDlg = new quelbarFrameInterleaveDlg(nullptr);
    autoDetectDlg = new quelbarAutoDetectDlg(nullptr);
}

void xNomvex::connectQuelbarDialogs() {
    connect(audioSettingDlg, &quelbarAudioSettingDlg::selectedAudioChanged, this,
            &xNomvex::audioChanged);
    connect(colorSettingDlg, &quelbarColorControlDlg::changeColorCameraChanged, this,
            &xNomvex::colorCameraChanged);
    connect(colorSettingDlg, &quelbarColorControlDlg::changeColorValueChanged, this,
            &xNomvex::colorValueChanged);
    connect(d1SettingDlg, &quelbarD1SettingDlg::changeD1Setting, this, &xNomvex::d1SettingChanged);
    connect(cifSettingDlg, &quelbarCIFSettingDlg::changeCifSetting, this,
            &xNomvex::cifSettingChanged);
    connect(interleavedSettingDlg, &quelbarInterSettingDlg::changeInterSetting, this,
            &xNomvex::interleavedSettingChanged);
    connect(frameInterleaveDlg, &quelbarFrameInterleaveDlg::changeFrameInterleaveSetting, this,
            &xNomvex::frameInterleaveSettingChanged);
    connect(autoDetectDlg, &quelbarAutoDetectDlg::detectVideoDecoder, this,
            &xNomvex::readVideoDecoderStatus);
}

// "Parameter" on a Quelbar+ board: the dialog of the window's output mode,
// loaded with the configuration as the driver holds it now.
void xNomvex::launchQuelbarModeDialog() {
    if (getDeviceConfiguration() != 0) return;
    quelbar_all_config_arg& config = quelbar.record();
    switch (current_video_mode_select) {
        case QuelbarConfig::D1:
            quelbar.setVideoMode(QuelbarConfig::D1);
            d1SettingDlg->setPrivateData(&config);
            uishared::bringUp(d1SettingDlg);
            break;
        case QuelbarConfig::TiledCIF:
            quelbar.setVideoMode(QuelbarConfig::TiledCIF);
            cifSettingDlg->setPrivateData(&config);
            uishared::bringUp(cifSettingDlg);
            break;
        case QuelbarConfig::Interleaved:
            quelbar.setVideoMode(QuelbarConfig::Interleaved);
            interleavedSettingDlg->setStartFlag(isStreaming);
            interleavedSettingDlg->setPrivateData(&config);
            uishared::bringUp(interleavedSettingDlg);
            break;
        case QuelbarConfig::SixteenCIF:
        case QuelbarConfig::FourD1:
            frameInterleaveDlg->setPrivateData(&quelbar.frame());
            frameInterleaveDlg->setVisible(true);
            frameInterleaveDlg->setFrameInterleaveMode(current_video_mode_select);
            frameInterleaveDlg->raise();
            frameInterleaveDlg->activateWindow();
            break;
        default:
            break;
    }
}

void xNomvex::launchQuelbarColorDialog() {
    if (getDeviceConfiguration() != 0) return;
    colorSettingDlg->setPrivateData(&quelbar.record());
    uishared::bringUp(colorSettingDlg);
}

void xNomvex::setAudioPara() {
    if (getDeviceConfiguration() != 0) return;
    audioSettingDlg->setPrivateData(&quelbar.record());
    uishared::bringUp(audioSettingDlg);
}

void xNomvex::quelbarAutoDetect() {
    uishared::bringUp(autoDetectDlg);
}

void xNomvex::audioChanged() {
    audioSettingDlg->getPrivateData(&quelbar.record());
    writeDeviceConfiguration();
}

// Another camera chosen: the dialog shows that camera's values from the
// window's record; nothing changes on the board.
void xNomvex::colorCameraChanged() {
    colorSettingDlg->setPrivateData(&quelbar.record());
}

void xNomvex::colorValueChanged() {
    colorSettingDlg->getPrivateData(&quelbar.record());
    writeDeviceConfiguration();
}

void xNomvex::d1SettingChanged() {
    d1SettingDlg->getPrivateData(&quelbar.record());
    writeDeviceConfiguration();
}

void xNomvex::cifSettingChanged() {
    cifSettingDlg->getPrivateData(&quelbar.record());
    writeDeviceConfiguration();
}

// Pictures can be started only when port A of the Quelbar+ chip carries a
// frame-interleaved stream at 27 MHz.
void xNomvex::interleavedSettingChanged() {
    quelbar_all_config_arg& config = quelbar.record();
    interleavedSettingDlg->getPrivateData(&config);
    const bool canStream = quelbar.portAFrameInterleaved() &&
                           config._quelbar_interleaved_arg.interleaved_output_rate[0] ==
                               QUELBAR_FRAME_INTERLEAVED_PLL_DIVIDER_FOUR;
    startButton->setEnabled(canStream);
    stopButton->setEnabled(canStream);
    writeDeviceConfiguration();
}

void xNomvex::frameInterleaveSettingChanged() {
    frameInterleaveDlg->getPrivateData(&quelbar.frame());
    if (boardType != Qeulbarplus_EVK) return;
    const auto mode = static_cast<QuelbarConfig::VideoMode>(current_video_mode_select);
    if (quelbar.writeFrameChannels(mode) == QuelbarConfig::Result::NodeMissing)
        uishared::printLine(kCannotOpenQuelbarNode);
}

void xNomvex::readVideoDecoderStatus() {
    if (boardType != Qeulbarplus_EVK) return;
    int lost[QUELBAR_DECODER_COUNT] = {};
    int standard[QUELBAR_DECODER_COUNT] = {};
    switch (quelbar.readDecoderStatus(lost, standard)) {
        case QuelbarConfig::Result::Ok:
            autoDetectDlg->updateAllControl(lost, standard);
            break;
        case QuelbarConfig::Result::NodeMissing:
            uishared::printLine(kCannotOpenQuelbarNode);
            break;
        default:
            break;
    }
}

// ---- Live preview --------------------------------------------------------

PreviewSettings xNomvex::previewSettings() {
    PreviewSettings s;
    s.boardType = boardType;
    s.isNTSC = isNTSC;
    s.isXvSelected = isXvSelected;
    s.is8D1_FrameInterleaved = is8D1_FrameInterleaved;
    s.isAudioChecked = isAudioChecked;
    s.resolutionIndex = resolutionIndex;
    s.current_video_mode_select = current_video_mode_select;
    const quelbar_interleaved_arg& interleaved = quelbar.record()._quelbar_interleaved_arg;
    s.interleavedMode = interleaved.interleaved_mode[0][0];
    s.interleavedVideoSize = interleaved.interleaved_video_size;
    s.alsaCardNumber = alsaCardNumber;
    s.audioChannelIndex = audioChannelIndex;
    s.cameraList = c->getCameraList();
    s.numCameraSel = c->getNumCamerasSelected();
    updateCamListInterleaved(s.cameraList, s.numCameraSel);
    s.selectedCard = c->getSelectedCard();
    s.passThruMode = c->getPassThruMode();
    s.d1PassThruCam = c->getD1PassThruModeSelectedCam();
    return s;
}

void xNomvex::setFormatControlsEnabled(bool enabled) {
    ntscButton->setEnabled(enabled);
    palButton->setEnabled(enabled);
    d1Button->setEnabled(enabled);
    cifButton->setEnabled(enabled);
    interleavedButton->setEnabled(enabled);
    resolutionComboBox->setEnabled(enabled);
    // The frame interleave radios exist on the Quelbar+ board only; they are
    // disabled with the others on start but come back only there.
    if (!enabled || boardType == Qeulbarplus_EVK) {
        sixteenCifButton->setEnabled(enabled);
        fourD1Button->setEnabled(enabled);
    }
    mplayerVideoOutputDriverAct->setEnabled(enabled);
}

void xNomvex::startStreaming() {
    if (isStreaming) return;
    isAudioChecked = boardType != Drissa_Wumbel && audioDownStreamCheckBox->isChecked();
    const PreviewSettings settings = previewSettings();
    const PreviewPlan plan = planPreview(settings);
    setWindowTitle(plan.windowTitle);

    preview->start(settings, plan);

    isStreaming = true;
    setFormatControlsEnabled(false);
}

void xNomvex::stopStreaming() {
    int cameraList = c->getCameraList();
    int numCameraSel = c->getNumCamerasSelected();
    updateCamListInterleaved(cameraList, numCameraSel);

    preview->stop(cameraList, numCameraSel);

    isStreaming = false;
    setFormatControlsEnabled(true);
}

void xNomvex::restartVideo() {
    if (!isStreaming) startStreaming();
}

void xNomvex::updateCamListInterleaved(int& cameraList, int& numCameraSel) {
    if (!narrowCameraListInterleaved(boardType, is8D1_FrameInterleaved, cameraList, numCameraSel))
        return;
    std::printf("Update cameraList = 0x%x, numCameraSel = %d \n", static_cast<unsigned>(cameraList),
                numCameraSel);
    std::fflush(stdout);
}

void xNomvex::audioChannelIndexChanged(int index) {
    if (index != -1) audioChannelIndex = index;
}

int xNomvex::getFirstAlsaDeviceCardNumber() {
    constexpr int kWaitMs = 30000;
    QProcess cat;
    cat.start(QStringLiteral("cat"), {QStringLiteral("/proc/asound/cards")}, QIODevice::ReadWrite);
    if (!cat.waitForStarted(kWaitMs)) {
        showMessage(
            "Error: cannot open /proc/asound/cards while trying to find alsa device card "
            "number!\n");
        return kAlsaCardNotFound;
    }
    cat.waitForFinished(kWaitMs);
    const QByteArray cards = cat.readAll();
    const int family = static_cast<int>(boardType);
    const char* name = (family >= 0 && family < 4) ? deviceNames[family] : "";
    const int card =
        alsaCardNumberFromList(std::string_view(cards.constData(), size_t(cards.size())), name);
    if (card == kAlsaCardNotFound)
        showMessage(
            "Error: cannot find alsa device!\nMake sure that the alsa device module has been "
            "loaded(modprobe)");
    cat.close();
    return card;
}

void xNomvex::mplayerVideoOutputDriver() {
    QMessageBox box(this);
    box.setText(tr("Mplayer Video Output Driver"));
    box.setInformativeText(tr("Which video output driver do you want to use?"));
    QPushButton* xv = box.addButton(tr("Xv"), QMessageBox::YesRole);
    QPushButton* x11 = box.addButton(tr("X11"), QMessageBox::NoRole);
    box.setDefaultButton(x11);
    box.exec();
    if (box.clickedButton() == xv)
        isXvSelected = true;
    else if (box.clickedButton() == x11)
        isXvSelected = false;
}
