/*
 * Edits a working copy of the two volumes and the audio chip. setPrivateData fills the copy and
 * the controls from the configuration, the slots change the copy, and getPrivateData writes it
 * back. selectedAudioChanged carries no values, so a listener has to fetch them through
 * getPrivateData. Chip changes, slider releases and Apply are announced at once, while slider
 * moves go through a repeating timer that limits how often listeners are called during a drag.
 */
#include "quelbarAudioSettingDlg.h"

#include "ui_quelbarAudioSettingDlg.h"
#include "uishared.h"

#include <QEvent>
#include <QIcon>
#include <QTimer>

#include <cstring>

namespace {
constexpr int kAnnounceIntervalMs = 500;
constexpr int kLeft = 0;
constexpr int kRight = 1;

QString volumeText(int db) {
    return QString::asprintf("%ddB", db);
}
}  // namespace

quelbarAudioSettingDlg::quelbarAudioSettingDlg(QWidget* parent)
    : QWidget(parent), m_ui(new Ui_quelbarAudioSettingDlg) {
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
    uishared::styleGroupBoxes(this);

    audioLeftSlider = m_ui->audioLeftSlider;
    audioRightSlider = m_ui->audioRightSlider;
    leftVolumeText = m_ui->leftVolumeText;
    rightVolumeText = m_ui->rightVolumeText;
    chipselComboBox = m_ui->chipselComboBox;
    closeButton = m_ui->closeButton;
    applyButton = m_ui->applyButton;

    leftVolumeText->setEnabled(false);
    rightVolumeText->setEnabled(false);
    // The items are added before currentIndexChanged is connected, because the first one moves the
    // index from -1 to 0 and would be announced as an edit. Their order matters: the index is
    // stored as audio_chip_sel, 0 for Quelbar+ and 1 for Quelbar.
    chipselComboBox->addItem(QIcon(), tr("Quelbar+"), QVariant());
    chipselComboBox->addItem(QIcon(), tr("Quelbar"), QVariant());
    timer = new QTimer(this);
    // The timer repeats so that a long drag is announced again and again; audioSliderReleased
    // stops it.
    timer->setSingleShot(false);

    using D = quelbarAudioSettingDlg;
    connect(timer, &QTimer::timeout, this, &D::timerDone);
    connect(applyButton, &QPushButton::clicked, this, &D::applyVideoSetup);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(audioLeftSlider, &QSlider::valueChanged, this, &D::setLeftSliderValue);
    connect(audioRightSlider, &QSlider::valueChanged, this, &D::setRightSliderValue);
    for (QSlider* slider : {audioLeftSlider, audioRightSlider}) {
        connect(slider, &QSlider::sliderPressed, this, &D::audioSliderPressed);
        connect(slider, &QSlider::sliderReleased, this, &D::audioSliderReleased);
    }
    connect(chipselComboBox, &QComboBox::currentIndexChanged, this, &D::chipSelected);
}

quelbarAudioSettingDlg::~quelbarAudioSettingDlg() {
    // The form object is not a QObject, so Qt's parent ownership does not free it; the widgets and
    // the timer go with the dialog.
    delete m_ui;
}

// Signals stay connected while loading: a chip or a slider position that
// changes (or a volume the slider has to limit) is announced like an edit.
void quelbarAudioSettingDlg::setPrivateData(quelbar_all_config_arg* config) {
    const quelbar_audio_channel_arg& audio = config->_quelbar_audio_channel_arg;
    audio_chip_sel = audio.audio_chip_sel;
    // The whole copy is loaded before a control is touched, since setCurrentIndex can emit
    // selectedAudioChanged immediately and a listener may read the volumes back.
    std::memcpy(audio_volume_db, audio.audio_volume_db, sizeof audio_volume_db);
    chipselComboBox->setCurrentIndex(audio_chip_sel);
    // The text is set here because the slider signals only when its position changes. It comes
    // before setValue so that a volume limited by the slider can still replace it.
    leftVolumeText->setText(volumeText(audio_volume_db[kLeft]));
    audioLeftSlider->setValue(audio_volume_db[kLeft]);
    rightVolumeText->setText(volumeText(audio_volume_db[kRight]));
    audioRightSlider->setValue(audio_volume_db[kRight]);
}

void quelbarAudioSettingDlg::getPrivateData(quelbar_all_config_arg* config) {
    quelbar_audio_channel_arg& audio = config->_quelbar_audio_channel_arg;
    std::memcpy(audio.audio_volume_db, audio_volume_db, sizeof audio_volume_db);
    audio.audio_chip_sel = audio_chip_sel;
}

void quelbarAudioSettingDlg::volumeChanged(int channel, QLineEdit* shown, int value) {
    // The volume is kept in eight bits, so the sliders' range has to stay within -128 to 127.
    audio_volume_db[channel] = static_cast<int8_t>(value);
    shown->setText(volumeText(value));
    // Starting a running timer begins its interval anew. Moves at 0, 200 and 400 ms lead to the
    // first announcement at 900 ms.
    timer->start(kAnnounceIntervalMs);
}

void quelbarAudioSettingDlg::setLeftSliderValue(int value) {
    volumeChanged(kLeft, leftVolumeText, value);
}

void quelbarAudioSettingDlg::setRightSliderValue(int value) {
    volumeChanged(kRight, rightVolumeText, value);
}

void quelbarAudioSettingDlg::audioSliderPressed() {
    // A handle that is held without moving is announced every 500 ms too.
    timer->start(kAnnounceIntervalMs);
}

void quelbarAudioSettingDlg::audioSliderReleased() {
    // Stopped first, so that no timeout repeats the announcement made here.
    timer->stop();
    emit selectedAudioChanged();
}

void quelbarAudioSettingDlg::timerDone() {
    emit selectedAudioChanged();
}

void quelbarAudioSettingDlg::chipSelected(int index) {
    audio_chip_sel = index;
    emit selectedAudioChanged();
}

void quelbarAudioSettingDlg::applyVideoSetup() {
    // Only the chip is read again; the volumes are already in the copy from the slider signals.
    // The announcement is made even if nothing changed.
    audio_chip_sel = chipselComboBox->currentIndex();
    emit selectedAudioChanged();
    close();
}

void quelbarAudioSettingDlg::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) m_ui->retranslateUi(this);
}
