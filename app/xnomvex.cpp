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
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <cstdio>
#include <cstring>

#include "boardprobes.h"
#include "cameradlg.h"
#include "colorcontroldlg.h"
#include "ui_xnomvex.h"
#include "uishared.h"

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
    needInitQuelbarEVK = true;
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
        if (!configReadFailed) writeDeviceConfiguration();
    } else if (boardType == Torvic_Plus_EVK) {
        setIsInterValue();
    }
}

xNomvex::~xNomvex() {
    delete ui;
    // frameList and then mplayerList go with the members; a process object
    // that still runs a player terminates it. The dialogs live on.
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

static void showDialog(QWidget* dialog) {
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void xNomvex::launchCameraSetupDialog() {
    if (boardType == Qeulbarplus_EVK)
        launchQuelbarModeDialog();
    else
        showDialog(c);
}

void xNomvex::launchColorControlDialog() {
    if (boardType == Qeulbarplus_EVK)
        launchQuelbarColorDialog();
    else
        showDialog(colorCtrl);
}

void xNomvex::showMessage(const char* text) {
    uishared::showInformation(this, tr(text), "xNomvex");
}
