/*
 * Opens the board's settings dialogs and carries the edits they announce to the driver. Dialogs
 * that show board settings are opened in a fixed order: read the record through QuelbarConfig,
 * hand the dialog a pointer into it, then show the window. An edit runs the other way: the
 * dialog's signal reaches a slot here, which takes the dialog's values into the data QuelbarConfig
 * holds and then sends it. The colour, audio, D1, CIF and interleaved dialogs share that one
 * record, so a write after an edit in one also carries the settings of the others.
 */
#include "quelbardialogs.h"

#include <QCoreApplication>

#include "quelbarAudioSettingDlg.h"
#include "quelbarAutoDetectDlg.h"
#include "quelbarCIFSettingDlg.h"
#include "quelbarColorControlDlg.h"
#include "quelbarD1SettingDlg.h"
#include "quelbarFrameInterleaveDlg.h"
#include "quelbarInterSettingDlg.h"
#include "uishared.h"

// The configuration is kept by reference and the main window as a plain pointer; neither is
// deleted here, so both must outlive their use by this object.
QuelbarDialogs::QuelbarDialogs(QuelbarConfig& config, QWidget* mainWindow,
                               std::function<int()> mode)
    : quelbar(config),
      window(mainWindow),
      windowMode(std::move(mode)),
      audioSettingDlg(std::make_unique<quelbarAudioSettingDlg>()),
      colorSettingDlg(std::make_unique<quelbarColorControlDlg>()),
      d1SettingDlg(std::make_unique<quelbarD1SettingDlg>()),
      cifSettingDlg(std::make_unique<quelbarCIFSettingDlg>()),
      interleavedSettingDlg(std::make_unique<quelbarInterSettingDlg>()),
      frameInterleaveDlg(std::make_unique<quelbarFrameInterleaveDlg>()),
      autoDetectDlg(std::make_unique<quelbarAutoDetectDlg>()) {
    using Q = QuelbarDialogs;
    // The colour dialog has two signals because choosing a camera only reloads the dialog, while
    // changing a value is written to the board.
    connect(audioSettingDlg.get(), &quelbarAudioSettingDlg::selectedAudioChanged, this,
            &Q::audioChanged);
    connect(colorSettingDlg.get(), &quelbarColorControlDlg::changeColorCameraChanged, this,
            &Q::colorCameraChanged);
    connect(colorSettingDlg.get(), &quelbarColorControlDlg::changeColorValueChanged, this,
            &Q::colorValueChanged);
    connect(d1SettingDlg.get(), &quelbarD1SettingDlg::changeD1Setting, this, &Q::d1SettingChanged);
    connect(cifSettingDlg.get(), &quelbarCIFSettingDlg::changeCifSetting, this,
            &Q::cifSettingChanged);
    connect(interleavedSettingDlg.get(), &quelbarInterSettingDlg::changeInterSetting, this,
            &Q::interleavedSettingChanged);
    connect(frameInterleaveDlg.get(), &quelbarFrameInterleaveDlg::changeFrameInterleaveSetting,
            this, &Q::frameInterleaveSettingChanged);
    connect(autoDetectDlg.get(), &quelbarAutoDetectDlg::detectVideoDecoder, this,
            &Q::readVideoDecoderStatus);
}

// Defined here, where the dialog classes are complete: the header only forward-declares them, and
// unique_ptr needs the full type to delete its object.
QuelbarDialogs::~QuelbarDialogs() = default;

// The pointers are borrowed: the dialogs stay owned by this object, so callers must not delete
// them or keep them beyond its lifetime.
QList<QWidget*> QuelbarDialogs::all() const {
    return {audioSettingDlg.get(), colorSettingDlg.get(),       d1SettingDlg.get(),
            cifSettingDlg.get(),   interleavedSettingDlg.get(), frameInterleaveDlg.get(),
            autoDetectDlg.get()};
}

// The refused text must be passed untranslated, because it is looked up here in the xNomvex
// translation context. Any result other than Ok and NodeMissing is shown with it.
bool QuelbarDialogs::report(QuelbarConfig::Result result, const char* refused) {
    if (result == QuelbarConfig::Result::Ok) return true;
    const char* text =
        result == QuelbarConfig::Result::NodeMissing ? "Can't open video device" : refused;
    uishared::showInformation(window, QCoreApplication::translate("xNomvex", text), "xNomvex");
    return false;
}

bool QuelbarDialogs::getDeviceConfiguration() {
    return report(quelbar.read(), "Read device configuration failed");
}

void QuelbarDialogs::writeDeviceConfiguration() {
    report(quelbar.write(), "Write device configuration failed");
}

// The read comes first, so a failed one leaves the video mode as it was. In the first three cases
// setVideoMode runs before the dialog is loaded, so the dialog gets the record as that call leaves
// it.
void QuelbarDialogs::openModeDialog(int mode, bool isStreaming) {
    if (!getDeviceConfiguration()) return;
    quelbar_all_config_arg& config = quelbar.record();
    switch (mode) {
        case QuelbarConfig::D1:
            quelbar.setVideoMode(QuelbarConfig::D1);
            d1SettingDlg->setPrivateData(&config);
            uishared::bringUp(d1SettingDlg.get());
            break;
        case QuelbarConfig::TiledCIF:
            quelbar.setVideoMode(QuelbarConfig::TiledCIF);
            cifSettingDlg->setPrivateData(&config);
            uishared::bringUp(cifSettingDlg.get());
            break;
        case QuelbarConfig::Interleaved:
            quelbar.setVideoMode(QuelbarConfig::Interleaved);
            interleavedSettingDlg->setStartFlag(isStreaming);
            interleavedSettingDlg->setPrivateData(&config);
            uishared::bringUp(interleavedSettingDlg.get());
            break;
        // Both frame interleave modes share one dialog, which is told the mode once it is visible.
        // It works on the frame data instead of the record, and setVideoMode is not called.
        case QuelbarConfig::SixteenCIF:
        case QuelbarConfig::FourD1:
            frameInterleaveDlg->setPrivateData(&quelbar.frame());
            frameInterleaveDlg->setVisible(true);
            frameInterleaveDlg->setFrameInterleaveMode(mode);
            frameInterleaveDlg->raise();
            frameInterleaveDlg->activateWindow();
            break;
        default:
            break;
    }
}

void QuelbarDialogs::openColorDialog() {
    if (!getDeviceConfiguration()) return;
    colorSettingDlg->setPrivateData(&quelbar.record());
    uishared::bringUp(colorSettingDlg.get());
}

void QuelbarDialogs::openAudioDialog() {
    if (!getDeviceConfiguration()) return;
    audioSettingDlg->setPrivateData(&quelbar.record());
    uishared::bringUp(audioSettingDlg.get());
}

// Needs no record: the decoder status is fetched when the dialog asks for it through
// detectVideoDecoder.
void QuelbarDialogs::openAutoDetectDialog() {
    uishared::bringUp(autoDetectDlg.get());
}

// The dialog's values must be in the record before the write, which takes no values of its own.
// The colour, D1, CIF and interleaved slots follow the same order.
void QuelbarDialogs::audioChanged() {
    audioSettingDlg->getPrivateData(&quelbar.record());
    writeDeviceConfiguration();
}

// Another camera chosen: the dialog shows that camera's values from the
// held record; nothing changes on the board.
void QuelbarDialogs::colorCameraChanged() {
    colorSettingDlg->setPrivateData(&quelbar.record());
}

void QuelbarDialogs::colorValueChanged() {
    colorSettingDlg->getPrivateData(&quelbar.record());
    writeDeviceConfiguration();
}

void QuelbarDialogs::d1SettingChanged() {
    d1SettingDlg->getPrivateData(&quelbar.record());
    writeDeviceConfiguration();
}

void QuelbarDialogs::cifSettingChanged() {
    cifSettingDlg->getPrivateData(&quelbar.record());
    writeDeviceConfiguration();
}

// Pictures can be started only when port A of the Quelbar+ chip carries a
// frame-interleaved stream at 27 MHz.
void QuelbarDialogs::interleavedSettingChanged() {
    quelbar_all_config_arg& config = quelbar.record();
    interleavedSettingDlg->getPrivateData(&config);
    // The rate tested here comes from the edit just taken over, so getPrivateData has to run
    // first. The signal goes out before the write and does not depend on its result.
    emit startAllowed(quelbar.portAFrameInterleaved() &&
                      config._quelbar_interleaved_arg.interleaved_output_rate[0] ==
                          QUELBAR_FRAME_INTERLEAVED_PLL_DIVIDER_FOUR);
    writeDeviceConfiguration();
}

void QuelbarDialogs::frameInterleaveSettingChanged() {
    frameInterleaveDlg->getPrivateData(&quelbar.frame());
    // The mode is asked for at each edit, since the window's mode may have changed after the
    // dialog opened. The cast does no check, so the callback must return VideoMode values.
    const auto mode = static_cast<QuelbarConfig::VideoMode>(windowMode());
    if (quelbar.writeFrameChannels(mode) == QuelbarConfig::Result::NodeMissing)
        uishared::printLine(kCannotOpenQuelbarNode);
}

void QuelbarDialogs::readVideoDecoderStatus() {
    // The arrays reach the dialog only after a successful read; otherwise the dialog is not
    // updated.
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
