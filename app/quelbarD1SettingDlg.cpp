#include "quelbarD1SettingDlg.h"

#include "ui_quelbarD1SettingDlg.h"
#include "uishared.h"

#include <QEvent>

namespace {
// In isolate mode monitor 1 (the Quelbar+ chip) reaches only its own eight
// cameras; in cascade mode it sees all sixteen and drives monitor 2 as well.
constexpr int kIsolateCameras = 8;
constexpr int kCascadeCameras = 16;
}  // namespace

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

    isChanged = true;
    uishared::addCameraItems(monitor1SourceComboBox, kIsolateCameras);
    uishared::addCameraItems(monitor2SourceComboBox, kCascadeCameras);
    for (QComboBox* combo : {monitor1TypeComboBox, monitor2TypeComboBox}) {
        combo->addItem(tr("CVBS+S-VIDEO"));
        combo->addItem(tr("YPbPr"));
    }

    connect(okButton, &QPushButton::clicked, this, &QWidget::close);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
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
    delete m_ui;
}

void quelbarD1SettingDlg::setPrivateData(quelbar_all_config_arg* config) {
    isChanged = false;
    clearDDR = config->clearDDR;
    inter_connection_mode = config->inter_connection_mode;
    video_output0_mode = config->video_output0_mode;
    video_output1_mode = config->video_output1_mode;
    current_video_quelbar_output_channel =
        config->_quelbar_d1_output_arg.current_video_quelbar_output_channel;
    current_video_quelbarplus_output_channel =
        config->_quelbar_d1_output_arg.current_video_quelbarplus_output_channel;
    updateAllControl();
    isChanged = true;
}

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
    if (inter_connection_mode == EVK_PROPERTIES_INTER_CONNECTION_MODE_CASCADE) {
        cascadeRadioButton->setChecked(true);
        isolateRadioButton->setChecked(false);
    } else {
        cascadeRadioButton->setChecked(false);
        isolateRadioButton->setChecked(true);
    }
    updateAllComboBoxControl();
    memoryCheckBox->setChecked(clearDDR != 0);
}

void quelbarD1SettingDlg::updateAllComboBoxControl() {
    const bool cascade = inter_connection_mode == EVK_PROPERTIES_INTER_CONNECTION_MODE_CASCADE;
    const int kept = current_video_quelbarplus_output_channel;
    monitor1SourceComboBox->clear();
    uishared::addCameraItems(monitor1SourceComboBox, cascade ? kCascadeCameras : kIsolateCameras);
    monitor1SourceComboBox->setEnabled(true);
    monitor1TypeComboBox->setEnabled(true);
    monitor2SourceComboBox->setEnabled(!cascade);
    monitor2TypeComboBox->setEnabled(!cascade);
    current_video_quelbarplus_output_channel = kept;
    if (!cascade && current_video_quelbarplus_output_channel > kIsolateCameras - 1)
        current_video_quelbarplus_output_channel = kIsolateCameras - 1;
    monitor1SourceComboBox->setCurrentIndex(current_video_quelbarplus_output_channel);

    monitor1TypeComboBox->setCurrentIndex(video_output0_mode);
    monitor2TypeComboBox->setCurrentIndex(video_output1_mode);
    monitor2SourceComboBox->setCurrentIndex(current_video_quelbar_output_channel);
}

void quelbarD1SettingDlg::monitorQuelbarplusChanged(int index) {
    if (!isChanged) return;
    current_video_quelbarplus_output_channel = index;
    emit changeD1Setting();
}

// The three slots below store what the combo reports even while the dialog
// refreshes itself; only the announcement waits for a user edit.
void quelbarD1SettingDlg::monitorQuelbarChanged(int index) {
    current_video_quelbar_output_channel = index;
    if (isChanged) emit changeD1Setting();
}

void quelbarD1SettingDlg::pelzinQuelbarplusChanged(int index) {
    video_output0_mode = index;
    if (isChanged) emit changeD1Setting();
}

void quelbarD1SettingDlg::pelzinQuelbarChanged(int index) {
    video_output1_mode = index;
    if (isChanged) emit changeD1Setting();
}

void quelbarD1SettingDlg::memoryCheckBoxChecked() {
    clearDDR = memoryCheckBox->isChecked() ? 1 : 0;
    if (isChanged) emit changeD1Setting();
}

void quelbarD1SettingDlg::isolateRadioChecked() {
    const bool announce = isChanged;
    inter_connection_mode = isolateRadioButton->isChecked()
                                ? EVK_PROPERTIES_INTER_CONNECTION_MODE_ISOLATE
                                : EVK_PROPERTIES_INTER_CONNECTION_MODE_CASCADE;
    isChanged = false;
    updateAllComboBoxControl();
    isChanged = announce;
    if (announce) emit changeD1Setting();
}

void quelbarD1SettingDlg::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) m_ui->retranslateUi(this);
}
