// Audio of the Quelbar+ board: left and right volume in dB and the chip that
// supplies the audio. Slider moves are announced 500 ms after the last change
// and then every 500 ms until the handle is released.
#pragma once

#include <QWidget>

#include <cstdint>

#include "quelbar-ioctl-config.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;
class Ui_quelbarAudioSettingDlg;

class quelbarAudioSettingDlg : public QWidget {
    Q_OBJECT

public:
    explicit quelbarAudioSettingDlg(QWidget* parent = nullptr);
    ~quelbarAudioSettingDlg() override;

    void setPrivateData(quelbar_all_config_arg* config);
    void getPrivateData(quelbar_all_config_arg* config);

signals:
    void selectedAudioChanged();

public slots:
    void applyVideoSetup();
    void setLeftSliderValue(int value);
    void setRightSliderValue(int value);
    void audioSliderPressed();
    void audioSliderReleased();
    void timerDone();
    void chipSelected(int index);

protected:
    void changeEvent(QEvent* event) override;

private:
    void volumeChanged(int channel, QLineEdit* shown, int value);

    Ui_quelbarAudioSettingDlg* m_ui;
    QSlider* audioLeftSlider;
    QSlider* audioRightSlider;
    QLineEdit* leftVolumeText;
    QLineEdit* rightVolumeText;
    QComboBox* chipselComboBox;
    QPushButton* closeButton;
    QPushButton* applyButton;
    QTimer* timer;
    int audio_chip_sel = 0;
    int8_t audio_volume_db[2] = {0, 0};
};
