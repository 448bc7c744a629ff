// Live preview: one external player per shown camera, each drawing into a
// native child window placed in one of the eight docks.
#include "xnomvex.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <cstdio>

#include "alsacards.h"
#include "cameradlg.h"
#include "devicetables.h"
#include "previewlayout.h"

// Takes one copy of what the preview depends on: the window's own flags, part of the driver
// record, and the camera choice held by c. startStreaming() plans the docks and builds the
// players' arguments from this same copy, so the two cannot disagree.
PreviewSettings xNomvex::previewSettings() {
    PreviewSettings s;
    s.boardType = boardType;
    s.isNTSC = isNTSC;
    s.isXvSelected = isXvSelected;
    s.is8D1_FrameInterleaved = is8D1_FrameInterleaved;
    s.isAudioChecked = isAudioChecked;
    s.resolutionIndex = resolutionIndex;
    s.current_video_mode_select = current_video_mode_select;
    const quelbar_interleaved_arg& interleaved =
        _globe_quelbar_all_config_manager._quelbar_interleaved_arg;
    // Only entry [0][0] is copied, the same one interleavedSettingChanged() tests before it
    // enables the start button.
    s.interleavedMode = interleaved.interleaved_mode[0][0];
    s.interleavedVideoSize = interleaved.interleaved_video_size;
    s.alsaCardNumber = alsaCardNumber;
    s.audioChannelIndex = audioChannelIndex;
    s.cameraList = c->getCameraList();
    s.numCameraSel = c->getNumCamerasSelected();
    // Works on the two fields in place, so it has to come after both are filled from c. The copy
    // then holds the narrowed list and count, while the choice in c stays as the user made it.
    updateCamListInterleaved(s.cameraList, s.numCameraSel);
    s.selectedCard = c->getSelectedCard();
    s.passThruMode = c->getPassThruMode();
    s.d1PassThruCam = c->getD1PassThruModeSelectedCam();
    return s;
}

// startStreaming() calls this with false and stopStreaming() with true, so the format and the
// output driver cannot be switched here while players are running with the old values.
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

// A call during a running preview returns at once, so no slot gets a second player. After that the
// order matters: settings, then plan, then one dock, frame and player per picture, and the
// streaming flag last.
void xNomvex::startStreaming() {
    if (isStreaming) return;
    // Set before previewSettings() because that copies the flag. On a Drissa_Wumbel board the
    // result is false whatever the check box says.
    isAudioChecked = boardType != Drissa_Wumbel && audioDownStreamCheckBox->isChecked();
    const PreviewSettings settings = previewSettings();
    const PreviewPlan plan = planPreview(settings);
    setWindowTitle(plan.windowTitle);

    for (const PreviewPicture& picture : plan.pictures) {
        // A picture carries two indexes: dockIndex picks the place on screen, slot picks the frame
        // and the player. They need not be equal, and stopStreaming() finds the players again by
        // slot.
        QDockWidget* target = dock[picture.dockIndex];
        QWidget& frame = frameList[picture.slot];
        target->setWindowTitle(picture.dockTitle);
        target->setAllowedAreas(Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
        target->setWidget(&frame);
        target->setGeometry(picture.dockGeometry);
        target->setWindowFlags(Qt::Widget);
        target->show();

        // The player draws into this window; Qt must not paint over it.
        frame.setAttribute(Qt::WA_NativeWindow);
        frame.setAttribute(Qt::WA_NoSystemBackground);
        frame.setAttribute(Qt::WA_OpaquePaintEvent);
        // winId() is asked for only after the frame sits in its dock, because a change of parent
        // can give a widget a new native window and the player would then hold an outdated id.
        const QStringList arguments = playerArguments(settings, picture.slot, picture.input,
                                                      picture.withSound, quint64(frame.winId()));
        QProcess& player = mplayerList[picture.slot];
        // The player's output is never read; discarding it keeps a preview
        // that runs for days from buffering it all.
        player.setStandardOutputFile(QProcess::nullDevice());
        player.setStandardErrorFile(QProcess::nullDevice());
        player.start(QString::fromLatin1(kPlayerProgram), arguments, QIODevice::ReadWrite);

        frame.resize(picture.pictureSize);
        frame.show();
    }

    if (plan.logo) {
        bqLabel->setGeometry(*plan.logo);
        bqLabel->show();
    }
    // Runs after the loop so that this geometry wins over the one dock[0] may have received there.
    if (plan.firstDockGeometry) dock[0]->setGeometry(*plan.firstDockGeometry);

    isStreaming = true;
    setFormatControlsEnabled(false);
}

// Works out the camera list again, narrowed as previewSettings() does it, instead of remembering
// what was started. The slots closed match the slots started as long as the choice in c, the board
// type and the 8D1 flag are the same as at the start.
void xNomvex::stopStreaming() {
    int cameraList = c->getCameraList();
    int numCameraSel = c->getNumCamerasSelected();
    updateCamListInterleaved(cameraList, numCameraSel);

    const int slotCount = cameraSlotsToWalk(cameraList);
    for (int slot = 0; slot < slotCount; ++slot) {
        // A slot value of 0 means no camera was shown there. For the others close() kills the
        // player process and does not wait for it to quit by itself.
        if (cameraSlotValue(cameraList, slot) != 0) mplayerList[slot].close();
    }

    // One camera uses one dock, more than four use all eight, and anything else hides four. With 3
    // cameras dock[0] to dock[3] are hidden; hiding one that was never shown does no harm.
    int docksUsed = 4;
    if (numCameraSel == 1)
        docksUsed = 1;
    else if (numCameraSel > 4)
        docksUsed = 8;
    for (int i = 0; i < docksUsed; ++i) dock[i]->hide();
    bqLabel->hide();

    isStreaming = false;
    setFormatControlsEnabled(true);
}

// Starts a stopped preview only; a running one goes on with its present players and settings.
void xNomvex::restartVideo() {
    if (!isStreaming) startStreaming();
}

// Both arguments are read and written, so callers must pass a matching list and count and use the
// results afterwards.
void xNomvex::updateCamListInterleaved(int& cameraList, int& numCameraSel) {
    if (!narrowCameraListInterleaved(boardType, is8D1_FrameInterleaved, cameraList, numCameraSel))
        return;
    std::printf("Update cameraList = 0x%x, numCameraSel = %d \n", static_cast<unsigned>(cameraList),
                numCameraSel);
    std::fflush(stdout);
}

void xNomvex::audioChannelIndexChanged(int index) {
    // A combo box reports -1 when it has no current item, for instance after being cleared. The
    // last real channel is kept then: after 2 and -1 the value is still 2.
    if (index != -1) audioChannelIndex = index;
}

// Lets cat read the card list and searches its output for the name belonging to the board. The
// caller is blocked meanwhile, up to 30 s for the start and up to 30 s more for the end. Both
// failures show a message and return kAlsaCardNotFound.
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
    // Only board types 0 to 3 may index deviceNames; the check keeps any other value away from the
    // table.
    const char* name = (family >= 0 && family < 4) ? deviceNames[family] : "";
    // The view points into cards without copying, so cards must stay alive and unchanged during
    // the search.
    const int card =
        alsaCardNumberFromList(std::string_view(cards.constData(), size_t(cards.size())), name);
    if (card == kAlsaCardNotFound)
        showMessage(
            "Error: cannot find alsa device!\nMake sure that the alsa device module has been "
            "loaded(modprobe)");
    cat.close();
    return card;
}

// Only records the choice. It takes effect at the next startStreaming(), which passes it on
// through previewSettings().
void xNomvex::mplayerVideoOutputDriver() {
    QMessageBox box(this);
    box.setText(tr("Mplayer Video Output Driver"));
    box.setInformativeText(tr("Which video output driver do you want to use?"));
    QPushButton* xv = box.addButton(tr("Xv"), QMessageBox::YesRole);
    QPushButton* x11 = box.addButton(tr("X11"), QMessageBox::NoRole);
    box.setDefaultButton(x11);
    box.exec();
    // X11 is the only button with the No role, so Qt also uses it as the escape button: closing
    // the box without a click selects X11.
    if (box.clickedButton() == xv)
        isXvSelected = true;
    else if (box.clickedButton() == x11)
        isXvSelected = false;
}
