// Interleaved output of the Quelbar+ board: per chip and DVP port the
// interleaving mode and the camera of each stream; for the Quelbar+ chip also
// blanking, output rate, PLL clock and the shared video size. Edits are
// announced with changeInterSetting(); "Apply" announces the whole state.
#pragma once

#include <QWidget>

#include "quelbar-ioctl-config.h"

class QComboBox;
class QPushButton;
class QRadioButton;
class Ui_quelbarInterSettingDlg;

class quelbarInterSettingDlg : public QWidget {
    Q_OBJECT

public:
    explicit quelbarInterSettingDlg(QWidget* parent = nullptr);
    ~quelbarInterSettingDlg() override;

    void setPrivateData(quelbar_all_config_arg* config);
    void getPrivateData(quelbar_all_config_arg* config);
    void setStartFlag(bool streaming);

signals:
    void changeInterSetting();

public slots:
    void isolateRadioChecked();
    void interleavedSetup();
    void videoSizeChanged(int index);
    void quelbarplusDVPChanged(int index);
    void quelbarplusStreamChanged(int index);
    void quelbarplusModeChanged(int index);
    void quelbarplusSourceChanged(int index);
    void quelbarplusHBIChanged(int index);
    void quelbarplusVBIChanged(int index);
    void quelbarplusRateChanged(int index);
    void quelbarplusPLLChanged(int index);
    void quelbarDVPChanged(int index);
    void quelbarStreamChanged(int index);
    void quelbarModeChanged(int index);
    void quelbarSourceChanged(int index);

protected:
    void changeEvent(QEvent* event) override;

private:
    // What the chip combos offer for one connection mode and video size.
    struct ComboShape {
        int quelbarplusPorts;
        int quelbarplusModes;
        int quelbarplusCameras;
        int firstHbi;
        int quelbarPorts;
    };

    void updateAllControl();
    void isolateD1ComboBoxFilled();
    void isolateCIFComboBoxFilled();
    void cascadeD1ComboBoxFilled();
    void cascadeCIFComboBoxFilled();
    void isolateD1Display();
    void isolateCIFDisplay();
    void cascadeD1Display();
    void cascadeCIFDisplay();

    bool isCascade() const;
    bool isCIF() const;
    void fillCurrent();
    void displayCurrent();
    void fillComboBoxes(const ComboShape& shape);
    void display(bool cascade, bool cif);
    static ComboShape shapeOf(bool cascade, bool cif);
    void displayQuiet();
    void isolateRangeCheck();

    Ui_quelbarInterSettingDlg* m_ui;
    QPushButton* okButton;
    QComboBox* quelbarplusDVPComboBox;
    QComboBox* quelbarplusStreamComboBox;
    QComboBox* quelbarplusModeComboBox;
    QComboBox* quelbarplusSourceComboBox;
    QRadioButton* isolateRadioButton;
    QRadioButton* cascadeRadioButton;
    QComboBox* quelbarplusHBIComboBox;
    QComboBox* quelbarplusVBIComboBox;
    QComboBox* quelbarplusRateComboBox;
    QComboBox* quelbarplusPLLComboBox;
    QComboBox* quelbarDVPComboBox;
    QComboBox* videoSizeComboBox;
    QComboBox* quelbarModeComboBox;
    QComboBox* quelbarSourceComboBox;
    QComboBox* quelbarStreamComboBox;
    QPushButton* closeButton;

    // Set while the dialog shows its values (and while it is built): control
    // changes are not edits.
    bool refreshing = true;
    int inter_connection_mode = EVK_PROPERTIES_INTER_CONNECTION_MODE_ISOLATE;
    int current_quelbar_port = 0;
    int current_quelbar_stream = 0;
    int current_quelbarplus_port = 0;
    int current_quelbarplus_stream = 0;
    quelbar_interleaved_arg _globle_quelbar_interleaved_arg{};
    bool startFlag = false;
    bool videoSourceOut = false;
};
