/*
 * Assigns a camera to each of the 16 streams and picks one preview camera, using a record type of
 * its own rather than the full board configuration. setPrivateData stores the record and moves the
 * combo boxes; their slots compare with or rewrite the stored values and raise
 * changeFrameInterleaveSetting, and getPrivateData returns the result. setFrameInterleaveMode is
 * separate from this path: it decides which boxes can be used and leaves the values alone. The
 * preview is one list on screen but two fields in the record, one per chip, with -1 in the field
 * of the chip not chosen.
 */
#include "quelbarFrameInterleaveDlg.h"

#include "ui_quelbarFrameInterleaveDlg.h"
#include "uishared.h"

#include <QEvent>

namespace {
constexpr int kCameras = 16;
// The preview choice is split by chip: cameras 1-8 and 9-16.
constexpr int kCamerasPerChip = 8;
// The two modes that setFrameInterleaveMode acts on.
constexpr int kMode16CIF = 3;
constexpr int kMode4D1 = 4;
// A number of streams; that it equals kMode4D1 is a coincidence, so keep the two apart.
constexpr int kStreams4D1 = 4;
}  // namespace

quelbarFrameInterleaveDlg::quelbarFrameInterleaveDlg(QWidget* parent)
    : QWidget(parent), m_ui(new Ui_quelbarFrameInterleaveDlg) {
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
    uishared::styleGroupBoxes(this);

    closeButton = m_ui->closeButton;
    // The order matters: entry i is stream i + 1 and is paired by position with
    // quelbar_frame_camera_map[i] and with streamSlots[i] below.
    QComboBox* const streams[kStreams] = {
        m_ui->camera1ComboBox,  m_ui->camera2ComboBox,  m_ui->camera3ComboBox,
        m_ui->camera4ComboBox,  m_ui->camera5ComboBox,  m_ui->camera6ComboBox,
        m_ui->camera7ComboBox,  m_ui->camera8ComboBox,  m_ui->camera9ComboBox,
        m_ui->camera10ComboBox, m_ui->camera11ComboBox, m_ui->camera12ComboBox,
        m_ui->camera13ComboBox, m_ui->camera14ComboBox, m_ui->camera15ComboBox,
        m_ui->camera16ComboBox,
    };
    for (int i = 0; i < kStreams; ++i) cameraComboBox[i] = streams[i];
    cameraComboBox[kPreviewCombo] = m_ui->cameraPreviewComboBox;

    // With both fields at 0, the first one counts, so the preview stands for camera 1 until a
    // record is loaded.
    preview_channel[0] = preview_channel[1] = 0;
    // Covers the preview box as well as the streams, and runs before the connections so that
    // filling the lists raises no signal.
    for (QComboBox* combo : cameraComboBox) uishared::addCameraItems(combo, kCameras);

    using D = quelbarFrameInterleaveDlg;
    // A table of member pointers lets one loop make all the stream connections; an entry out of
    // order would store a choice under the wrong stream.
    static constexpr void (D::*streamSlots[kStreams])(int) = {
        &D::quelbarStream1Changed,  &D::quelbarStream2Changed,  &D::quelbarStream3Changed,
        &D::quelbarStream4Changed,  &D::quelbarStream5Changed,  &D::quelbarStream6Changed,
        &D::quelbarStream7Changed,  &D::quelbarStream8Changed,  &D::quelbarStream9Changed,
        &D::quelbarStream10Changed, &D::quelbarStream11Changed, &D::quelbarStream12Changed,
        &D::quelbarStream13Changed, &D::quelbarStream14Changed, &D::quelbarStream15Changed,
        &D::quelbarStream16Changed,
    };
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    for (int i = 0; i < kStreams; ++i)
        connect(cameraComboBox[i], &QComboBox::currentIndexChanged, this, streamSlots[i]);
    connect(cameraComboBox[kPreviewCombo], &QComboBox::currentIndexChanged, this,
            &D::quelbarPreviewChanged);
}

quelbarFrameInterleaveDlg::~quelbarFrameInterleaveDlg() {
    delete m_ui;
}

void quelbarFrameInterleaveDlg::setPrivateData(quelbar_frame_interleave_config_arg* config) {
    // The whole map is stored before a box moves, because streamChanged recognises a refresh by
    // finding the same value already there.
    for (int i = 0; i < kStreams; ++i) quelbar_frame_camera_map[i] = config->channel_select[i];
    preview_channel[0] = config->preview_channel[0];
    preview_channel[1] = config->preview_channel[1];
    updateAllControl();
}

void quelbarFrameInterleaveDlg::getPrivateData(quelbar_frame_interleave_config_arg* config) {
    config->preview_channel[0] = preview_channel[0];
    config->preview_channel[1] = preview_channel[1];
    for (int i = 0; i < kStreams; ++i) config->channel_select[i] = quelbar_frame_camera_map[i];
}

// In 4D1 mode streams 1 to 4 stay usable, while streams 5 to 16 and the preview are disabled but
// keep their cameras. Modes other than these two leave the boxes as they were.
void quelbarFrameInterleaveDlg::setFrameInterleaveMode(int mode) {
    if (mode == kMode16CIF) {
        for (QComboBox* combo : cameraComboBox) combo->setEnabled(true);
    } else if (mode == kMode4D1) {
        for (QComboBox* combo : cameraComboBox) combo->setEnabled(false);
        for (int i = 0; i < kStreams4D1; ++i) cameraComboBox[i]->setEnabled(true);
    }
}

// No guard flag: a stream slot sees the value just stored and stays quiet,
// while a moved preview announces itself so the board follows the record.
void quelbarFrameInterleaveDlg::updateAllControl() {
    for (int i = 0; i < kStreams; ++i)
        cameraComboBox[i]->setCurrentIndex(quelbar_frame_camera_map[i]);
    // The sign of the first field tells the chip. {3, -1} selects index 3, camera 4; {-1, 2}
    // selects 2 + 8 = 10, camera 11. The preview comes last, so when its slot announces the move
    // the streams are already in place for getPrivateData.
    if (preview_channel[0] >= 0)
        cameraComboBox[kPreviewCombo]->setCurrentIndex(preview_channel[0]);
    else
        cameraComboBox[kPreviewCombo]->setCurrentIndex(preview_channel[1] + kCamerasPerChip);
}

// stream counts from 1 and index from 0: streamChanged(5, 9) stores 9, camera 10, in entry 4.
void quelbarFrameInterleaveDlg::streamChanged(int stream, int index) {
    if (quelbar_frame_camera_map[stream - 1] == index) return;
    quelbar_frame_camera_map[stream - 1] = index;
    emit changeFrameInterleaveSetting();
}

// currentIndexChanged reports the index but not which box sent it, so each stream has a slot that
// adds its number.
void quelbarFrameInterleaveDlg::quelbarStream1Changed(int index) {
    streamChanged(1, index);
}
void quelbarFrameInterleaveDlg::quelbarStream2Changed(int index) {
    streamChanged(2, index);
}
void quelbarFrameInterleaveDlg::quelbarStream3Changed(int index) {
    streamChanged(3, index);
}
void quelbarFrameInterleaveDlg::quelbarStream4Changed(int index) {
    streamChanged(4, index);
}
void quelbarFrameInterleaveDlg::quelbarStream5Changed(int index) {
    streamChanged(5, index);
}
void quelbarFrameInterleaveDlg::quelbarStream6Changed(int index) {
    streamChanged(6, index);
}
void quelbarFrameInterleaveDlg::quelbarStream7Changed(int index) {
    streamChanged(7, index);
}
void quelbarFrameInterleaveDlg::quelbarStream8Changed(int index) {
    streamChanged(8, index);
}
void quelbarFrameInterleaveDlg::quelbarStream9Changed(int index) {
    streamChanged(9, index);
}
void quelbarFrameInterleaveDlg::quelbarStream10Changed(int index) {
    streamChanged(10, index);
}
void quelbarFrameInterleaveDlg::quelbarStream11Changed(int index) {
    streamChanged(11, index);
}
void quelbarFrameInterleaveDlg::quelbarStream12Changed(int index) {
    streamChanged(12, index);
}
void quelbarFrameInterleaveDlg::quelbarStream13Changed(int index) {
    streamChanged(13, index);
}
void quelbarFrameInterleaveDlg::quelbarStream14Changed(int index) {
    streamChanged(14, index);
}
void quelbarFrameInterleaveDlg::quelbarStream15Changed(int index) {
    streamChanged(15, index);
}
void quelbarFrameInterleaveDlg::quelbarStream16Changed(int index) {
    streamChanged(16, index);
}

void quelbarFrameInterleaveDlg::quelbarPreviewChanged(int index) {
    // A combo left without a current item (a stored camera out of range)
    // reports -1: that is no choice, and the record keeps its preview.
    if (index < 0) return;
    if (index < kCamerasPerChip) {
        preview_channel[0] = index;
        // The other chip's field is cleared to -1 because updateAllControl takes the first field
        // whenever it is not negative; a stale value there would hide a choice on the second chip.
        preview_channel[1] = -1;
    } else {
        preview_channel[0] = -1;
        // Turns the list index into the chip's own count: 10 & 7 = 2, and 15 & 7 = 7. The mask
        // equals a remainder only while kCamerasPerChip is a power of two.
        preview_channel[1] = index & (kCamerasPerChip - 1);
    }
    emit changeFrameInterleaveSetting();
}

void quelbarFrameInterleaveDlg::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Sets the form's texts again in the new language, after the base class has handled the event.
    if (event->type() == QEvent::LanguageChange) m_ui->retranslateUi(this);
}
