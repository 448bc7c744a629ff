// Picture of one Quelbar+ camera at a time: brightness, contrast, saturation,
// hue and sharpness. Value changes are announced 500 ms after the last change
// and every 500 ms after that while the timer runs, and once on release.
#pragma once

#include <QWidget>

#include "quelbar-ioctl-config.h"

class QComboBox;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;
class Ui_quelbarColorControlDlg;

class quelbarColorControlDlg : public QWidget {
    Q_OBJECT

public:
    explicit quelbarColorControlDlg(QWidget* parent = nullptr);
    ~quelbarColorControlDlg() override;

    void setPrivateData(quelbar_all_config_arg* config);
    void getPrivateData(quelbar_all_config_arg* config);

signals:
    void changeColorValueChanged();
    void changeColorCameraChanged();

public slots:
    void applyDefaultColorSetup();
    void setBrightnessSliderValue(int value);
    void setContrastSliderValue(int value);
    void setSaturationSliderValue(int value);
    void setHueSliderValue(int value);
    void setSharpnessSliderValue(int value);
    void videoInputSelected(int index);
    void colorSliderPressed();
    void colorSliderReleased();
    void timerDone();

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateControl();
    void valueChanged(int& member, QSpinBox* shown, int value);

    Ui_quelbarColorControlDlg* m_ui;
    QComboBox* videoInputComboBox;
    QPushButton* defaultButton;
    QPushButton* closeButton;
    QSlider* brightnessSlider;
    QSlider* contrastSlider;
    QSlider* saturationSlider;
    QSlider* hueSlider;
    QSlider* shapnessSlider;
    QSpinBox* brightnessSpinBox;
    QSpinBox* contrastSpinBox;
    QSpinBox* saturationSpinBox;
    QSpinBox* hueSpinBox;
    QSpinBox* shapnessSpinBox;
    QTimer* timer;
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    int hue = 0;
    int sharpness = 0;
    int currentCameraIndex = 0;
};
