// Tiled CIF output of the Quelbar+ board: the camera of each of the four CIF
// windows, the first video output's type, DDR clearing and the chips'
// inter-connection. Every edit is announced at once with changeCifSetting().
#pragma once

#include <QWidget>

#include "quelbar-ioctl-config.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class Ui_quelbarCIFSettingDlg;

class quelbarCIFSettingDlg : public QWidget {
    Q_OBJECT

public:
    explicit quelbarCIFSettingDlg(QWidget* parent = nullptr);
    ~quelbarCIFSettingDlg() override;

    void setPrivateData(quelbar_all_config_arg* config);
    void getPrivateData(quelbar_all_config_arg* config);

signals:
    void changeCifSetting();

public slots:
    void isolateRadioChecked();
    void leftBottomChanged(int index);
    void leftTopChanged(int index);
    void rightBottomChanged(int index);
    void rightTopChanged(int index);
    void outputTypeChanged(int index);
    void memoryCheckBoxChecked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateAllControl();
    void storeUserEdit(int& field, int index);

    Ui_quelbarCIFSettingDlg* m_ui;
    QPushButton* okButton;
    QComboBox* leftTopComboBox;
    QComboBox* leftBottomComboBox;
    QComboBox* rightTopComboBox;
    QComboBox* rightBottomComboBox;
    QCheckBox* memoryCheckBox;
    QRadioButton* isolateRadioButton;
    QRadioButton* cascadeRadioButton;
    QComboBox* outputTypeComboBox;
    QPushButton* closeButton;

    int clearDDR = 0;
    int inter_connection_mode = EVK_PROPERTIES_INTER_CONNECTION_MODE_ISOLATE;
    int video_output0_mode = 0;
    int window_left_top_channel = 0;
    int window_right_top_channel = 0;
    int window_left_bottom_channel = 0;
    int window_right_bottom_channel = 0;
    // Set while the dialog shows its values: control changes are not edits.
    bool refreshing = false;
};
