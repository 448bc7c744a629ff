/*
 * Edits the D1 output part of a board configuration: setPrivateData fills a working copy and shows
 * it, the slots update the copy and raise changeD1Setting, and getPrivateData writes it back. The
 * inter-connection mode steers the rest, since it decides which cameras monitor 1 offers and
 * whether the monitor 2 controls can be used. In the member and slot names, quelbarplus stands
 * with monitor 1 and video_output0_mode, quelbar with monitor 2 and video_output1_mode. The
 * refreshing flag must be set while code moves the controls, so that this is not announced as a
 * user's edit.
 */
#include "quelbarD1SettingDlg.h"

#include "dialogedits.h"
#include "interconnection.h"
#include "ui_quelbarD1SettingDlg.h"
#include "uishared.h"

#include <QEvent>

quelbarD1SettingDlg::quelbarD1SettingDlg(QWidget* parent)
    : QWidget(parent), m_ui(new Ui_quelbarD1SettingDlg) {
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
    uishared::styleGroupBoxes(this);

    okButton = m_ui->okButton;
    monitor1SourceComboBox = m_ui->monitor1SourceComboBox;
    monitor2SourceComboBox = m_ui->monitor2SourceComboBox;
    monitor1TypeComboBox = m_ui->monitor1TypeComboBox;
    monitor2TypeComboBox = m_ui->monitor2TypeComboBox;
    memoryCheckBox = m_ui->memoryCheckBox;
    isolateRadioButton = m_ui->isolateRadioButton;
    cascadeRadioButton = m_ui->cascadeRadioButton;
    closeButton = m_ui->closeButton;

    // Only the monitor 1 list is refilled when the mode changes; it starts with the isolate
    // cameras to match the initial mode. The monitor 2 list is filled once, here. Both are filled
    // before the connections, since a first item becoming current would run the slots.
    uishared::addCameraItems(monitor1SourceComboBox, interconnection::kIsolateCameras);
    uishared::addCameraItems(monitor2SourceComboBox, interconnection::kCascadeCameras);
    for (QComboBox* combo : {monitor1TypeComboBox, monitor2TypeComboBox}) {
        // The position is the value stored in the output mode fields, 0 for CVBS+S-VIDEO and 1 for
        // YPbPr, so new types belong at the end.
        combo->addItem(tr("CVBS+S-VIDEO"));
        combo->addItem(tr("YPbPr"));
    }

    connect(okButton, &QPushButton::clicked, this, &QWidget::close);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    // Switching to cascade is noticed through this radio going off, and its slot reads the mode
    // from it in both cases.
    connect(isolateRadioButton, &QRadioButton::toggled, this,
            &quelbarD1SettingDlg::isolateRadioChecked);
    connect(memoryCheckBox, &QCheckBox::toggled, this, &quelbarD1SettingDlg::memoryCheckBoxChecked);
    connect(monitor1SourceComboBox, &QComboBox::currentIndexChanged, this,
            &quelbarD1SettingDlg::monitorQuelbarplusChanged);
    connect(monitor2SourceComboBox, &QComboBox::currentIndexChanged, this,
            &quelbarD1SettingDlg::monitorQuelbarChanged);
    connect(monitor1TypeComboBox, &QComboBox::currentIndexChanged, this,
            &quelbarD1SettingDlg::pelzinQuelbarplusChanged);
    connect(monitor2TypeComboBox, &QComboBox::currentIndexChanged, this,
            &quelbarD1SettingDlg::pelzinQuelbarChanged);
}

quelbarD1SettingDlg::~quelbarD1SettingDlg() {
    // Frees the form object, which has no parent; the widgets themselves belong to the dialog.
    delete m_ui;
}

void quelbarD1SettingDlg::setPrivateData(quelbar_all_config_arg* config) {
    refreshing = true;
    clearDDR = config->clearDDR;
    inter_connection_mode = config->inter_connection_mode;
    video_output0_mode = config->video_output0_mode;
    video_output1_mode = config->video_output1_mode;
    current_video_quelbar_output_channel =
        config->_quelbar_d1_output_arg.current_video_quelbar_output_channel;
    current_video_quelbarplus_output_channel =
        config->_quelbar_d1_output_arg.current_video_quelbarplus_output_channel;
    // All six members are in place by now, which matters because a toggling radio can run
    // isolateRadioChecked in the middle of this call.
    updateAllControl();
    refreshing = false;
}

// Fields other than these six are left untouched. Without an earlier setPrivateData the initial
// values would be written: isolate mode and zeros.
void quelbarD1SettingDlg::getPrivateData(quelbar_all_config_arg* config) {
    config->clearDDR = clearDDR;
    config->inter_connection_mode = inter_connection_mode;
    config->video_output0_mode = video_output0_mode;
    config->video_output1_mode = video_output1_mode;
    config->_quelbar_d1_output_arg.current_video_quelbar_output_channel =
        current_video_quelbar_output_channel;
    config->_quelbar_d1_output_arg.current_video_quelbarplus_output_channel =
        current_video_quelbarplus_output_channel;
}

void quelbarD1SettingDlg::updateAllControl() {
    interconnection::showMode(inter_connection_mode, isolateRadioButton, cascadeRadioButton);
    // Called directly even though the radio's slot refreshes the combo boxes too: toggled is
    // emitted only when the radio's state changes, so a record with the same mode as the last one
    // would leave the old cameras on show.
    updateAllComboBoxControl();
    memoryCheckBox->setChecked(clearDDR != 0);
}

// Cascaded, the Quelbar+ chip drives monitor 2 as well, so its controls are
// out of use.
void quelbarD1SettingDlg::updateAllComboBoxControl() {
    const bool cascade = interconnection::isCascade(inter_connection_mode);
    monitor1SourceComboBox->setEnabled(true);
    monitor1TypeComboBox->setEnabled(true);
    // Disabling does not clear anything: the monitor 2 values stay in the working copy, are still
    // written by getPrivateData and are on show again once the mode is back to isolate.
    monitor2SourceComboBox->setEnabled(!cascade);
    monitor2TypeComboBox->setEnabled(!cascade);
    // Passes the mode along with the stored channel, as the list to offer and the camera to select
    // in it depend on both.
    interconnection::refillSourceList(monitor1SourceComboBox, inter_connection_mode,
                                      current_video_quelbarplus_output_channel);

    monitor1TypeComboBox->setCurrentIndex(video_output0_mode);
    monitor2TypeComboBox->setCurrentIndex(video_output1_mode);
    monitor2SourceComboBox->setCurrentIndex(current_video_quelbar_output_channel);
}

// Refilling the monitor 1 list moves its current item: only the user's
// choice counts there. The other controls keep the working copy in step with
// what they show, also while the dialog refreshes them.
void quelbarD1SettingDlg::monitorQuelbarplusChanged(int index) {
    dialogedits::storeUserEdit(refreshing, current_video_quelbarplus_output_channel, index,
                               [this] { emit changeD1Setting(); });
}

void quelbarD1SettingDlg::monitorQuelbarChanged(int index) {
    dialogedits::followControl(refreshing, current_video_quelbar_output_channel, index,
                               [this] { emit changeD1Setting(); });
}

void quelbarD1SettingDlg::pelzinQuelbarplusChanged(int index) {
    dialogedits::followControl(refreshing, video_output0_mode, index,
                               [this] { emit changeD1Setting(); });
}

void quelbarD1SettingDlg::pelzinQuelbarChanged(int index) {
    dialogedits::followControl(refreshing, video_output1_mode, index,
                               [this] { emit changeD1Setting(); });
}

void quelbarD1SettingDlg::memoryCheckBoxChecked() {
    // The record's number is shown as a yes or no, any nonzero value as checked; a toggle stores
    // exactly 1 or 0.
    dialogedits::followControl(refreshing, clearDDR, memoryCheckBox->isChecked() ? 1 : 0,
                               [this] { emit changeD1Setting(); });
}

// Only the camera lists follow the mode; the radios and the check box stay.
void quelbarD1SettingDlg::isolateRadioChecked() {
    // Must precede the refresh, which reads this member to enable the monitor 2 controls and to
    // refill the monitor 1 list.
    inter_connection_mode = interconnection::selectedMode(isolateRadioButton);
    // The flag goes in with the refresh so that the moving combo boxes raise no signals of their
    // own; the mode change is then announced once, if the result allows it.
    if (dialogedits::refreshQuietly(refreshing, [this] { updateAllComboBoxControl(); }))
        emit changeD1Setting();
}

void quelbarD1SettingDlg::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) m_ui->retranslateUi(this);
}
