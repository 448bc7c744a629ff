// D1 output of the Quelbar+ board: the camera on each of the two monitor
// outputs, their output types, DDR clearing and the chips' inter-connection.
// Every edit is announced at once with changeD1Setting().
#pragma once

#include <QWidget>

#include "quelbar-ioctl-config.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class Ui_quelbarD1SettingDlg;

class quelbarD1SettingDlg : public QWidget {
    Q_OBJECT

public:
    explicit quelbarD1SettingDlg(QWidget* parent = nullptr);
    ~quelbarD1SettingDlg() override;

    void setPrivateData(quelbar_all_config_arg* config);
    void getPrivateData(quelbar_all_config_arg* config);

signals:
    void changeD1Setting();

public slots:
    void isolateRadioChecked();
    void memoryCheckBoxChecked();
    void monitorQuelbarplusChanged(int index);
    void monitorQuelbarChanged(int index);
    void pelzinQuelbarplusChanged(int index);
    void pelzinQuelbarChanged(int index);

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateAllControl();
    void updateAllComboBoxControl();

    Ui_quelbarD1SettingDlg* m_ui;
    QPushButton* okButton;
    QComboBox* monitor1SourceComboBox;
    QComboBox* monitor2SourceComboBox;
    QComboBox* monitor1TypeComboBox;
    QComboBox* monitor2TypeComboBox;
    QCheckBox* memoryCheckBox;
    QRadioButton* isolateRadioButton;
    QRadioButton* cascadeRadioButton;
    QPushButton* closeButton;

    int clearDDR = 0;
    int inter_connection_mode = EVK_PROPERTIES_INTER_CONNECTION_MODE_ISOLATE;
    int video_output0_mode = 0;
    int video_output1_mode = 0;
    int current_video_quelbar_output_channel = 0;
    int current_video_quelbarplus_output_channel = 0;
    // Set while the dialog shows its values: control changes are not edits.
    bool refreshing = false;
};
