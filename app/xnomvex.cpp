// The main window: the window's shape per board family, the wiring of the
// control column, the menus and the dialogs to the board models, and the
// live pictures. Requests, detection and the family table are the models'
// (boardcontrol, boardfamily, quelbarconfig); the picture plan comes from
// previewlayout and is carried out by previewdocks.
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

#include "alsalookup.h"
#include "cameradlg.h"
#include "colorcontroldlg.h"
#include "previewdocks.h"
#include "previewlayout.h"
#include "quelbardialogs.h"
#include "ui_xnomvex.h"
#include "uishared.h"

// The order of the steps matters: the form comes first, then the docks and the preview that uses
// them, the menus, the board's shape, the dialogs, and only then the signal connections. The first
// requests for audio, configuration or line standard go out at the end, when the slots and dialogs
// they use exist.
xNomvex::xNomvex(QWidget* parent)
    : QWidget(parent),
      ui(new Ui::xNomvex),
      // Without any board answering, the window takes the Torvic Plus shape.
      board(BoardControl::detect(0, Torvic_Plus_EVK)) {
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
    uishared::styleGroupBoxes(this);

    ui->audioControlButton->hide();
    ui->bqLabel->hide();
    for (int i = 0; i < 8; ++i) {
        // The docks are looked up by object name, so setupUi must have run, and the form must hold
        // docka1 to docka8 because the result is used without a test. For i = 0 the name is
        // docka1.
        dock[i] = findChild<QDockWidget*>(QStringLiteral("docka%1").arg(i + 1));
        dock[i]->setFeatures(QDockWidget::NoDockWidgetFeatures);
        dock[i]->hide();
    }
    // Takes the dock array, so it has to follow the loop that fills it.
    preview = std::make_unique<PreviewDocks>(dock, ui->bqLabel);
    // These three and the audio control button start hidden; adaptToBoard shows them again when
    // the family has the Quelbar+ configuration.
    ui->interleavedButton->hide();
    ui->sixteenCifButton->hide();
    ui->fourD1Button->hide();
    ui->resolutionComboBox->hide();

    for (const char* channel : {"Channel A", "Channel B", "Channel C", "Channel D"})
        ui->audioChannelComboBox->addItem(tr(channel));
    ui->audioChannelComboBox->hide();

    menuBar = new QMenuBar(this);
    // Actions before menus, because createMenus adds the action pointers that createActions fills
    // in.
    createActions();
    createMenus();

    // Must run before the connections below. It fills the resolution list and checks the radios
    // from the board's stored configuration; with the slots connected, those changes would be
    // taken for the user's and could be written back to the board.
    adaptToBoard();
    // For a family without a sound card name the number stays at -1 and no lookup is made.
    if (board.family().soundCardName) alsaCardNumber = getFirstAlsaDeviceCardNumber();

    // Created without a parent, so the two dialogs are independent top-level windows and are freed
    // by their unique_ptr members, not by Qt's parent-child deletion.
    c = std::make_unique<CameraDlg>(nullptr, board.type());
    colorCtrl = std::make_unique<ColorControlDlg>(nullptr, board.type());

    connect(ui->startButton, &QPushButton::clicked, this, &xNomvex::startStreaming);
    connect(ui->stopButton, &QPushButton::clicked, this, &xNomvex::stopStreaming);
    connect(ui->cameraSetupButton, &QPushButton::clicked, this, &xNomvex::launchCameraSetupDialog);
    connect(ui->colorControlButton, &QPushButton::clicked, this,
            &xNomvex::launchColorControlDialog);
    // toggled is emitted when a radio goes off as well as on, so a single connection on the NTSC
    // radio serves both standards: choosing PAL arrives here as NTSC going off.
    connect(ui->ntscButton, &QRadioButton::toggled, this, &xNomvex::setVideoStandard);
    connect(ui->d1Button, &QRadioButton::toggled, this, &xNomvex::setIsD1Value);
    connect(ui->cifButton, &QRadioButton::toggled, this, &xNomvex::setIsCifValue);
    connect(ui->interleavedButton, &QRadioButton::toggled, this, &xNomvex::setIsInterValue);
    connect(ui->sixteenCifButton, &QRadioButton::toggled, this, &xNomvex::setIs16CifValue);
    connect(ui->fourD1Button, &QRadioButton::toggled, this, &xNomvex::setIs4D1Value);
    // The preview stops on selectedCamerasChanging and starts on selectedCamerasChanged. As
    // restartVideo tests only isStreaming, a changed selection also starts a preview that was not
    // running before.
    connect(c.get(), &CameraDlg::selectedCamerasChanged, this, &xNomvex::restartVideo);
    connect(c.get(), &CameraDlg::selectedCamerasChanging, this, &xNomvex::stopStreaming);
    connect(ui->resolutionComboBox, &QComboBox::currentIndexChanged, this,
            &xNomvex::resolutionChanged);
    connect(ui->audioChannelComboBox, &QComboBox::currentIndexChanged, this,
            &xNomvex::audioChannelIndexChanged);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Half of the space left over goes to either side: a window 800 wide on a screen 1920 wide
        // is moved to x = (1920 - 800) / 2 = 560.
        const QRect desktop = screen->geometry();
        move((desktop.width() - width()) / 2, (desktop.height() - height()) / 2);
    }

    if (board.family().quelbarConfig) {
        // quelbarDialogs is set at this point because adaptToBoard tests the same family flag and
        // creates it through initQuelbarplus.
        initQuelbarEVKAudio();
        // After a failed start-up read the record holds zeros, not the
        // board's settings, and must not be written over them.
        if (!quelbar.loadFailed()) quelbarDialogs->writeDeviceConfiguration();
    } else if (board.family().eightD1Interleave) {
        setIsInterValue();  // sends the video standard
    }
}

// The dialogs, the preview's windows and then its players go with the
// members; a process object that still runs a player terminates it.
xNomvex::~xNomvex() {
    // Frees just the struct of pointers. The widgets are children of the window and are deleted by
    // the QWidget base after the members, so the docks still exist while the preview is being
    // destroyed.
    delete ui;
}

// The pointers stay owned by the window; callers must neither delete them nor keep them beyond its
// life. The Quelbar+ dialogs are added when that board created them.
QList<QWidget*> xNomvex::dialogs() const {
    QList<QWidget*> all{c.get(), colorCtrl.get()};
    if (quelbarDialogs) all << quelbarDialogs->all();
    return all;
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
    // Stays disabled until initQuelbarplus has created the dialogs, because quelbarAutoDetect uses
    // quelbarDialogs without testing it.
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
    // The preview is stopped before the dialogs close, while the camera selection that
    // stopStreaming reads is still there.
    stopStreaming();
    // The dialogs have no parent, so they do not close with this window. Left open, they would
    // stay on the screen and, under Qt's default rule of quitting with the last window, keep the
    // application running.
    if (c->isVisible()) c->close();
    if (colorCtrl->isVisible()) colorCtrl->close();
    event->accept();
}

void xNomvex::launchCameraSetupDialog() {
    // One button serves two purposes. With the Quelbar+ dialogs present it opens the mode dialog,
    // which is given the window's mode and whether a preview runs; otherwise it brings up the
    // camera dialog.
    if (quelbarDialogs)
        quelbarDialogs->openModeDialog(current_video_mode_select, isStreaming);
    else
        uishared::bringUp(c.get());
}

void xNomvex::launchColorControlDialog() {
    if (quelbarDialogs)
        quelbarDialogs->openColorDialog();
    else
        uishared::bringUp(colorCtrl.get());
}

void xNomvex::showMessage(const char* text) {
    // The text is itself the translation key in the xNomvex context; without a translation it is
    // shown as passed.
    uishared::showInformation(this, tr(text), "xNomvex");
}

// ---- The board's shape, configuration and output modes ------------------

void xNomvex::adaptToBoard() {
    const BoardFamily& family = board.family();
    // An entry carries its ResolutionChoice as item data. resolutionChanged and setVideoStandard
    // go by that value and not by position, so families may list different choices in a different
    // order.
    for (ResolutionChoice choice : family.resolutions)
        ui->resolutionComboBox->addItem(tr(resolutionLabel(choice)), QVariant::fromValue(choice));
    ui->resolutionComboBox->setVisible(family.resolutionListShown);
    if (!family.fullFrameRadiosShown) {
        ui->d1Button->hide();
        ui->cifButton->hide();
    }
    ui->cifButton->setEnabled(family.cifRadioEnabled);
    ui->colorControlButton->setEnabled(family.colourControl);
    ui->audioDownStreamCheckBox->setVisible(family.audioDownstreamShown);
    ui->audioChannelComboBox->setVisible(family.audioChannelsShown);
    if (family.quelbarConfig) {
        ui->audioControlButton->show();
        ui->interleavedButton->show();
        ui->sixteenCifButton->show();
        ui->fourD1Button->show();
        // Comes after the general settings above, because the configuration it reads may check a
        // radio and disable the start button.
        initQuelbarplus();
    }
}

void xNomvex::initQuelbarplus() {
    // The callback reads the member at the time of the call, so the dialogs learn the present mode
    // and not the one at their creation. It captures this, which holds because the window owns the
    // dialogs.
    quelbarDialogs = std::make_unique<QuelbarDialogs>(quelbar, this,
                                                      [this] { return current_video_mode_select; });
    quelbarAutoDetectAct->setEnabled(true);
    // The board is initialised before its configuration is read at the end of this method.
    initQuelbarEVK();
    ui->cameraSetupButton->setText(tr("Parameter"));
    connect(ui->audioControlButton, &QPushButton::clicked, this, &xNomvex::setAudioPara);
    connect(quelbarDialogs.get(), &QuelbarDialogs::startAllowed, this, &xNomvex::setStartEnabled);
    readDeviceConfig();
}

void xNomvex::readDeviceConfig() {
    // A missing node ends the method with the radios, the mode and the standard at their defaults.
    // The other failures print a line and go on to the record.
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
            ui->d1Button->setChecked(true);
            break;
        case QuelbarConfig::TiledCIF:
            ui->cifButton->setChecked(true);
            break;
        case QuelbarConfig::Interleaved:
            ui->interleavedButton->setChecked(true);
            // An interleaved mode can be started only while port A is set to frame interleave;
            // storeQuelbarVideoMode applies the same test when the user picks the mode.
            if (!quelbar.portAFrameInterleaved()) setStartEnabled(false);
            break;
        default:
            break;  // frame interleave modes have no radio of their own here
    }
    // Set by hand because the radio slots are not connected yet. It is taken for the frame
    // interleave modes too, so the preview gets the stored mode although no radio shows it.
    current_video_mode_select = config.current_video_mode_select;

    // A value that matches neither constant leaves the radios and isNTSC, which starts as true, as
    // they are.
    if (config.quelbar_video_standard == VIDEO_STANDARDS_NTSC) {
        ui->ntscButton->setChecked(true);
        isNTSC = true;
    } else if (config.quelbar_video_standard == VIDEO_STANDARDS_PAL) {
        ui->palButton->setChecked(true);
        isNTSC = false;
    }
}

// Common end of the vq3350 requests: success is silent, a missing node has a fixed message, and
// for any other result the caller's own text is shown.
void xNomvex::vq3350Done(BoardControl::Result result, const char* refused) {
    if (result == BoardControl::Result::Ok) return;
    showMessage(result == BoardControl::Result::NodeMissing
                    ? "Can't open video device vq3350-ioctl0"
                    : refused);
}

// Once at start, and again when a full-frame mode follows a frame interleave
// mode.
void xNomvex::initQuelbarEVK() {
    quelbar.initBoardIfPending();
}

void xNomvex::initQuelbarEVKAudio() {
    quelbarDialogs->report(quelbar.initAudio(), "Initialize audio failed");
}

void xNomvex::setStartEnabled(bool enabled) {
    ui->startButton->setEnabled(enabled);
    ui->stopButton->setEnabled(enabled);
}

// The card chosen in the camera dialog.
int xNomvex::selectedCard() const {
    // Until the constructor has created the camera dialog the answer is card 0.
    return c ? c->getSelectedCard() : 0;
}

// Sends nothing to the board. The flag takes effect when setIsInterValue next sends the standard
// and when previewSettings copies it for a start.
void xNomvex::setVideoStandard() {
    isNTSC = ui->ntscButton->isChecked();
    constexpr ResolutionChoice planar = ResolutionChoice::Planar640;
    // The planar entry's label depends on the standard. findData gives -1 for a family whose list
    // has no such entry, and then no text is changed.
    const int entry = ui->resolutionComboBox->findData(QVariant::fromValue(planar));
    if (entry >= 0) ui->resolutionComboBox->setItemText(entry, tr(resolutionLabel(planar, isNTSC)));
}

// D1, tiled CIF and interleaved share this: re-initialise the board when a
// frame interleave mode came before, then store the mode when it changed.
void xNomvex::storeQuelbarVideoMode(QuelbarConfig::VideoMode mode) {
    initQuelbarEVK();
    if (mode == QuelbarConfig::Interleaved) setStartEnabled(quelbar.portAFrameInterleaved());
    // The read stands first in the condition, so after a failed one nothing is compared or
    // written. A mode the record already holds is not written again: picking D1 on a board stored
    // as D1 ends here.
    if (quelbarDialogs->getDeviceConfiguration() && quelbar.videoMode() != mode) {
        quelbar.setVideoMode(mode);
        quelbarDialogs->writeDeviceConfiguration();
    }
}

// 16-CIF and 4-D1 are not stored in the record: the board is switched and
// given the frame record's channels.
void xNomvex::enterFrameInterleave(QuelbarConfig::VideoMode mode) {
    // Recorded before the family test, so the window's mode follows the choice on other boards
    // too, though no request is sent there.
    current_video_mode_select = mode;
    if (!board.family().quelbarConfig) return;
    if (quelbar.enterFrameInterleave(mode) == QuelbarConfig::Result::NodeMissing)
        uishared::printLine(kCannotOpenQuelbarNode);
}

void xNomvex::enterFullFrameMode(QuelbarConfig::VideoMode mode) {
    // Enabled first because interleaved mode may have disabled the buttons; without this they
    // would stay disabled after changing to D1 or CIF.
    setStartEnabled(true);
    current_video_mode_select = mode;
    if (board.family().quelbarConfig) storeQuelbarVideoMode(mode);
}

// Called by the radio's toggled signal, also when it goes off, and by resolutionChanged. The test
// makes the call for the radio going off do nothing, so the newly checked radio decides the mode.
// The CIF, 16-CIF and 4-D1 slots work the same way.
void xNomvex::setIsD1Value() {
    if (ui->d1Button->isChecked()) enterFullFrameMode(QuelbarConfig::D1);
}

void xNomvex::setIsCifValue() {
    if (ui->cifButton->isChecked()) enterFullFrameMode(QuelbarConfig::TiledCIF);
}

void xNomvex::setIs16CifValue() {
    if (ui->sixteenCifButton->isChecked()) enterFrameInterleave(QuelbarConfig::SixteenCIF);
}

void xNomvex::setIs4D1Value() {
    if (ui->fourD1Button->isChecked()) enterFrameInterleave(QuelbarConfig::FourD1);
}

// On a Torvic Plus board every choice but "Interleaved" runs at the line
// standard of the NTSC/PAL radios, so leaving 8-D1 frame interleave sends
// the standard again.
void xNomvex::setIsInterValue() {
    is8D1_FrameInterleaved = false;
    // Interleaving can be chosen by the radio or by the resolution list, so both are asked and the
    // caller need not say which one changed.
    const bool interleaved =
        ui->interleavedButton->isChecked() || resolution == ResolutionChoice::Interleaved;
    if (board.family().eightD1Interleave) {
        if (interleaved) {
            is8D1_FrameInterleaved = true;
            // The mode number is that of plain D1; what tells the two apart for the preview plan
            // and the camera list is is8D1_FrameInterleaved.
            current_video_mode_select = QuelbarConfig::D1;
            vq3350Done(board.setFrameInterleave8D1(selectedCard()),
                       "Set 8D1 Frame Interleaved failed");
        } else {
            vq3350Done(board.setVideoStandard(selectedCard(), isNTSC), "Set VideoStandard failed");
        }
    } else if (interleaved) {
        // On the other families, leaving interleaved does nothing more here; the slot of the newly
        // chosen mode sets the number.
        current_video_mode_select = QuelbarConfig::Interleaved;
        if (board.family().quelbarConfig) storeQuelbarVideoMode(QuelbarConfig::Interleaved);
    }
}

void xNomvex::resolutionChanged(int index) {
    // Qt reports -1 when the list has no current entry, and there is no item data to read then.
    if (index == -1) return;
    const auto chosen = ui->resolutionComboBox->itemData(index).value<ResolutionChoice>();
    // Has to be worked out before resolution is overwritten on the next statement, as it compares
    // the old choice with the new one.
    const bool leavesInterleave =
        resolution == ResolutionChoice::Interleaved && chosen != ResolutionChoice::Interleaved;
    resolution = chosen;
    // Runs after the assignment because setIsInterValue reads resolution. Going from Interleaved
    // to CIF, it finds Cif there, clears the 8-D1 flag and sends the line standard on a Torvic
    // Plus board; then the switch handles CIF.
    if (leavesInterleave) setIsInterValue();
    switch (chosen) {
        case ResolutionChoice::D1:
            setIsD1Value();
            break;
        case ResolutionChoice::Cif:
            setIsCifValue();
            break;
        case ResolutionChoice::HalfD1:
        case ResolutionChoice::Planar640:
            // These two have no mode number of their own. The start button is enabled, and the
            // choice reaches the preview through the resolution member.
            setStartEnabled(true);
            break;
        case ResolutionChoice::Interleaved:
            setIsInterValue();
            break;
        case ResolutionChoice::SixteenCif:
            setIs16CifValue();
            break;
        case ResolutionChoice::FourD1:
            setIs4D1Value();
            break;
    }
}

// ---- Quelbar+ dialogs --------------------------------------------------

void xNomvex::setAudioPara() {
    // The button that leads here is connected in initQuelbarplus after the dialogs are created, so
    // the pointer is set by then.
    quelbarDialogs->openAudioDialog();
}

void xNomvex::quelbarAutoDetect() {
    quelbarDialogs->openAutoDetectDialog();
}

// ---- Live preview --------------------------------------------------------

PreviewSettings xNomvex::previewSettings() {
    // Takes a snapshot, so the plan and the players work from one set of values. isAudioChecked
    // must be up to date before the call; startStreaming sees to that.
    PreviewSettings s;
    s.boardType = board.type();
    s.isNTSC = isNTSC;
    s.isXvSelected = isXvSelected;
    s.is8D1_FrameInterleaved = is8D1_FrameInterleaved;
    s.isAudioChecked = isAudioChecked;
    s.resolution = resolution;
    s.current_video_mode_select = current_video_mode_select;
    const quelbar_interleaved_arg& interleaved = quelbar.record()._quelbar_interleaved_arg;
    s.interleavedMode = interleaved.interleaved_mode[0][0];
    s.interleavedVideoSize = interleaved.interleaved_video_size;
    s.alsaCardNumber = alsaCardNumber;
    s.audioChannelIndex = audioChannelIndex;
    s.cameraList = c->getCameraList();
    s.numCameraSel = c->getNumCamerasSelected();
    // Narrows the copies in s; the selection in the camera dialog stays as the user made it.
    updateCamListInterleaved(s.cameraList, s.numCameraSel);
    s.selectedCard = c->getSelectedCard();
    s.passThruMode = c->getPassThruMode();
    s.d1PassThruCam = c->getD1PassThruModeSelectedCam();
    return s;
}

void xNomvex::setFormatControlsEnabled(bool enabled) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{ui->ntscButton, ui->palButton, ui->d1Button, ui->cifButton,
                                         ui->interleavedButton, ui->resolutionComboBox})
        control->setEnabled(enabled);
    // The frame interleave radios exist on the Quelbar+ board only; they are
    // disabled with the others on start but come back only there.
    if (!enabled || board.family().quelbarConfig) {
        ui->sixteenCifButton->setEnabled(enabled);
        ui->fourD1Button->setEnabled(enabled);
    }
    // isXvSelected is read when a preview starts, so the choice is locked while one runs.
    mplayerVideoOutputDriverAct->setEnabled(enabled);
}

void xNomvex::startStreaming() {
    if (isStreaming) return;
    // Sound needs both a family whose pictures carry it and the ticked box. Set before
    // previewSettings, which copies the flag.
    isAudioChecked = board.family().picturesCarrySound && ui->audioDownStreamCheckBox->isChecked();
    const PreviewSettings settings = previewSettings();
    const PreviewPlan plan = planPreview(settings);
    setWindowTitle(plan.windowTitle);

    preview->start(settings, plan);

    isStreaming = true;
    setFormatControlsEnabled(false);
}

void xNomvex::stopStreaming() {
    // The list is worked out again instead of being kept from the start. The radios and the list
    // that change the 8-D1 flag are disabled while streaming, so the narrowing is the same as at
    // the start. There is no test of isStreaming: closing the window also comes here with nothing
    // running.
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
    // Both arguments are changed in place. A false result means there is nothing to report, so the
    // line is printed only after a narrowing, both at start and at stop.
    if (!narrowCameraListInterleaved(board.type(), is8D1_FrameInterleaved, cameraList,
                                     numCameraSel))
        return;
    std::printf("Update cameraList = 0x%x, numCameraSel = %d \n", static_cast<unsigned>(cameraList),
                numCameraSel);
    std::fflush(stdout);
}

void xNomvex::audioChannelIndexChanged(int index) {
    // With no current entry the last channel chosen is kept.
    if (index != -1) audioChannelIndex = index;
}

int xNomvex::getFirstAlsaDeviceCardNumber() {
    // Called by the constructor only when the family names a sound card. A failure is shown to the
    // user, and the card number from the lookup is returned in either case.
    const AlsaLookup found = findFirstAlsaCard(board.family().soundCardName);
    switch (found.result) {
        case AlsaLookup::Result::CatNotStarted:
            showMessage(
                "Error: cannot open /proc/asound/cards while trying to find alsa device card "
                "number!\n");
            break;
        case AlsaLookup::Result::NotFound:
            showMessage(
                "Error: cannot find alsa device!\nMake sure that the alsa device module has been "
                "loaded(modprobe)");
            break;
        case AlsaLookup::Result::Ok:
            break;
    }
    return found.card;
}

void xNomvex::mplayerVideoOutputDriver() {
    QMessageBox box(this);
    box.setText(tr("Mplayer Video Output Driver"));
    box.setInformativeText(tr("Which video output driver do you want to use?"));
    QPushButton* xv = box.addButton(tr("Xv"), QMessageBox::YesRole);
    QPushButton* x11 = box.addButton(tr("X11"), QMessageBox::NoRole);
    // Enter picks X11 as the default button, and Escape picks it too, since Qt treats the single
    // button with the No role as the escape button.
    box.setDefaultButton(x11);
    box.exec();
    // The buttons belong to the box, so they are compared while it still exists. If neither was
    // clicked, the earlier choice stays.
    if (box.clickedButton() == xv)
        isXvSelected = true;
    else if (box.clickedButton() == x11)
        isXvSelected = false;
}
