/*
 * Edits the picture values of one camera at a time, with the members as working copy for the entry
 * that currentCameraIndex selects. Slider moves store their value at once, but
 * changeColorValueChanged is raised from a timer, so that a drag does not cause an announcement
 * for each step. Releasing a slider or applying the defaults announces directly. Choosing another
 * camera changes the index and raises changeColorCameraChanged; the new camera's values arrive
 * when setPrivateData is called again.
 */
#include "quelbarColorControlDlg.h"

#include "ui_quelbarColorControlDlg.h"
#include "uishared.h"

#include <QEvent>
#include <QTimer>

namespace {
// Both the number of list entries and the limit for the index into _quelbar_color_arg, so it must
// not exceed the length of that array.
constexpr int kCameras = 16;
constexpr int kAnnounceIntervalMs = 500;
constexpr int kDefaultPicture = 5000;
// Sharpness has its own default because its scale differs from that of the other four values,
// which share 5000.
constexpr int kDefaultSharpness = 50;
}  // namespace

quelbarColorControlDlg::quelbarColorControlDlg(QWidget* parent)
    : QWidget(parent), m_ui(new Ui_quelbarColorControlDlg) {
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
    uishared::styleGroupBoxes(this);

    videoInputComboBox = m_ui->videoInputComboBox;
    defaultButton = m_ui->defaultButton;
    closeButton = m_ui->closeButton;
    brightnessSlider = m_ui->brightnessSlider;
    contrastSlider = m_ui->contrastSlider;
    saturationSlider = m_ui->saturationSlider;
    hueSlider = m_ui->hueSlider;
    shapnessSlider = m_ui->shapnessSlider;
    brightnessSpinBox = m_ui->brightnessSpinBox;
    contrastSpinBox = m_ui->contrastSpinBox;
    saturationSpinBox = m_ui->saturationSpinBox;
    hueSpinBox = m_ui->hueSpinBox;
    shapnessSpinBox = m_ui->shapnessSpinBox;

    currentCameraIndex = 0;
    // Filled before the connection to videoInputSelected, so the first item becoming current
    // raises no camera change; it matches the index 0 set above.
    uishared::addCameraItems(videoInputComboBox, kCameras);
    // The spin boxes only show the slider values.
    for (QSpinBox* box :
         {brightnessSpinBox, contrastSpinBox, saturationSpinBox, hueSpinBox, shapnessSpinBox})
        box->setEnabled(false);
    // Created idle: a slider press or a value change starts it. It repeats, so a slider that is
    // held keeps being announced.
    timer = new QTimer(this);
    timer->setSingleShot(false);

    using D = quelbarColorControlDlg;
    connect(timer, &QTimer::timeout, this, &D::timerDone);
    connect(defaultButton, &QPushButton::clicked, this, &D::applyDefaultColorSetup);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(videoInputComboBox, &QComboBox::currentIndexChanged, this, &D::videoInputSelected);
    connect(brightnessSlider, &QSlider::valueChanged, this, &D::setBrightnessSliderValue);
    connect(contrastSlider, &QSlider::valueChanged, this, &D::setContrastSliderValue);
    connect(saturationSlider, &QSlider::valueChanged, this, &D::setSaturationSliderValue);
    connect(hueSlider, &QSlider::valueChanged, this, &D::setHueSliderValue);
    connect(shapnessSlider, &QSlider::valueChanged, this, &D::setSharpnessSliderValue);
    for (QSlider* slider :
         {brightnessSlider, contrastSlider, saturationSlider, hueSlider, shapnessSlider}) {
        connect(slider, &QSlider::sliderPressed, this, &D::colorSliderPressed);
        connect(slider, &QSlider::sliderReleased, this, &D::colorSliderReleased);
    }
}

quelbarColorControlDlg::~quelbarColorControlDlg() {
    delete m_ui;
}

// Reads just the entry of the current camera; the other cameras' values are not kept here. After a
// camera change this has to run before getPrivateData, which would otherwise write the previous
// camera's values into the new camera's entry.
void quelbarColorControlDlg::setPrivateData(quelbar_all_config_arg* config) {
    const quelbar_video_color& color =
        config->_quelbar_color_arg[currentCameraIndex].my_quelbar_video_color;
    brightness = color.brightness;
    contrast = color.contrast;
    saturation = color.saturation;
    hue = color.hue;
    sharpness = color.sharpness;
    updateControl();
}

void quelbarColorControlDlg::getPrivateData(quelbar_all_config_arg* config) {
    quelbar_video_color& color =
        config->_quelbar_color_arg[currentCameraIndex].my_quelbar_video_color;
    color.brightness = brightness;
    color.contrast = contrast;
    color.saturation = saturation;
    color.hue = hue;
    color.sharpness = sharpness;
}

// Moving a slider runs its value slot like a user's move (no guard flag), so
// a value the slider must limit is stored limited.
void quelbarColorControlDlg::updateControl() {
    brightnessSlider->setValue(brightness);
    contrastSlider->setValue(contrast);
    saturationSlider->setValue(saturation);
    hueSlider->setValue(hue);
    shapnessSlider->setValue(sharpness);
    // The boxes are set here as well because a slider that already stands at the value emits no
    // valueChanged, and its slot then does not run. Coming after the sliders, these lines read the
    // members as the slots left them.
    brightnessSpinBox->setValue(brightness);
    contrastSpinBox->setValue(contrast);
    saturationSpinBox->setValue(saturation);
    hueSpinBox->setValue(hue);
    shapnessSpinBox->setValue(sharpness);
}

void quelbarColorControlDlg::valueChanged(int& member, QSpinBox* shown, int value) {
    member = value;
    shown->setValue(value);
    // Starting a running timer begins the interval anew. With changes at 0, 200 and 400 ms the
    // first announcement comes at 900 ms, not at 500.
    timer->start(kAnnounceIntervalMs);
}

void quelbarColorControlDlg::setBrightnessSliderValue(int value) {
    valueChanged(brightness, brightnessSpinBox, value);
}

void quelbarColorControlDlg::setContrastSliderValue(int value) {
    valueChanged(contrast, contrastSpinBox, value);
}

void quelbarColorControlDlg::setSaturationSliderValue(int value) {
    valueChanged(saturation, saturationSpinBox, value);
}

void quelbarColorControlDlg::setHueSliderValue(int value) {
    valueChanged(hue, hueSpinBox, value);
}

void quelbarColorControlDlg::setSharpnessSliderValue(int value) {
    valueChanged(sharpness, shapnessSpinBox, value);
}

void quelbarColorControlDlg::colorSliderPressed() {
    // Covers a slider that is held without moving, which raises no valueChanged.
    timer->start(kAnnounceIntervalMs);
}

void quelbarColorControlDlg::colorSliderReleased() {
    // Stopped first so that no tick repeats the final value, which is announced right away instead
    // of up to 500 ms later.
    timer->stop();
    emit changeColorValueChanged();
}

void quelbarColorControlDlg::timerDone() {
    emit changeColorValueChanged();
}

// Resets the current camera only. The signal comes after updateControl, so a receiver that calls
// getPrivateData gets the values as the sliders accepted them.
void quelbarColorControlDlg::applyDefaultColorSetup() {
    brightness = contrast = saturation = hue = kDefaultPicture;
    sharpness = kDefaultSharpness;
    updateControl();
    emit changeColorValueChanged();
}

void quelbarColorControlDlg::videoInputSelected(int index) {
    // The index picks the record entry, so "no camera" is never taken.
    if (index < 0 || index >= kCameras) return;
    // The index changes before the signal because a receiver calling setPrivateData in response
    // needs it to pick the new camera's entry.
    currentCameraIndex = index;
    emit changeColorCameraChanged();
}

void quelbarColorControlDlg::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) m_ui->retranslateUi(this);
}
