#include "quelbarCIFSettingDlg.h"

#include "ui_quelbarCIFSettingDlg.h"
#include "uishared.h"

#include <QEvent>

namespace {
// Isolate mode reaches only the first chip's eight cameras.
constexpr int kIsolateCameras = 8;
constexpr int kCascadeCameras = 16;
}  // namespace

quelbarCIFSettingDlg::quelbarCIFSettingDlg(QWidget* parent)
    : QWidget(parent), m_ui(new Ui_quelbarCIFSettingDlg) {
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
    uishared::styleGroupBoxes(this);

    okButton = m_ui->okButton;
    leftTopComboBox = m_ui->leftTopComboBox;
    leftBottomComboBox = m_ui->leftBottomComboBox;
    rightTopComboBox = m_ui->rightTopComboBox;
    rightBottomComboBox = m_ui->rightBottomComboBox;
    memoryCheckBox = m_ui->memoryCheckBox;
    isolateRadioButton = m_ui->isolateRadioButton;
    cascadeRadioButton = m_ui->cascadeRadioButton;
    outputTypeComboBox = m_ui->outputTypeComboBox;
    closeButton = m_ui->closeButton;

    isChanged = true;
    for (QComboBox* combo :
         {leftTopComboBox, leftBottomComboBox, rightTopComboBox, rightBottomComboBox})
        uishared::addCameraItems(combo, kIsolateCameras);
    outputTypeComboBox->addItem(tr("CVBS+S-VIDEO"));
    outputTypeComboBox->addItem(tr("YPbPr"));

    connect(okButton, &QPushButton::clicked, this, &QWidget::close);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(isolateRadioButton, &QRadioButton::toggled, this,
            &quelbarCIFSettingDlg::isolateRadioChecked);
    connect(leftTopComboBox, &QComboBox::currentIndexChanged, this,
            &quelbarCIFSettingDlg::leftTopChanged);
    connect(leftBottomComboBox, &QComboBox::currentIndexChanged, this,
            &quelbarCIFSettingDlg::leftBottomChanged);
    connect(rightTopComboBox, &QComboBox::currentIndexChanged, this,
            &quelbarCIFSettingDlg::rightTopChanged);
    connect(rightBottomComboBox, &QComboBox::currentIndexChanged, this,
            &quelbarCIFSettingDlg::rightBottomChanged);
    connect(outputTypeComboBox, &QComboBox::currentIndexChanged, this,
            &quelbarCIFSettingDlg::outputTypeChanged);
    connect(memoryCheckBox, &QCheckBox::toggled, this,
            &quelbarCIFSettingDlg::memoryCheckBoxChecked);
}

quelbarCIFSettingDlg::~quelbarCIFSettingDlg() {
    delete m_ui;
}

void quelbarCIFSettingDlg::setPrivateData(quelbar_all_config_arg* config) {
    isChanged = false;
    clearDDR = config->clearDDR;
    inter_connection_mode = config->inter_connection_mode;
    video_output0_mode = config->video_output0_mode;
    const quelbar_tiledcif_output_arg& tiles = config->_quelbar_tiledcif_output_arg;
    window_left_top_channel = tiles.window_left_top_channel;
    window_right_top_channel = tiles.window_right_top_channel;
    window_left_bottom_channel = tiles.window_left_bottom_channel;
    window_right_bottom_channel = tiles.window_right_bottom_channel;
    updateAllControl();
    isChanged = true;
}

void quelbarCIFSettingDlg::getPrivateData(quelbar_all_config_arg* config) {
    config->clearDDR = clearDDR;
    config->inter_connection_mode = inter_connection_mode;
    config->video_output0_mode = video_output0_mode;
    quelbar_tiledcif_output_arg& tiles = config->_quelbar_tiledcif_output_arg;
    tiles.window_left_top_channel = window_left_top_channel;
    tiles.window_right_top_channel = window_right_top_channel;
    tiles.window_left_bottom_channel = window_left_bottom_channel;
    tiles.window_right_bottom_channel = window_right_bottom_channel;
}

// Clearing a combo moves its current item, so the window's value is kept
// aside and put back after the list is rebuilt.
void quelbarCIFSettingDlg::refillWindowCombo(QComboBox* combo, int& channel, int cameraCount) {
    const int kept = channel;
    combo->clear();
    uishared::addCameraItems(combo, cameraCount);
    channel = kept;
    if (cameraCount == kIsolateCameras && channel > kIsolateCameras - 1)
        channel = kIsolateCameras - 1;
    combo->setCurrentIndex(channel);
}

void quelbarCIFSettingDlg::updateAllControl() {
    const bool cascade = inter_connection_mode == EVK_PROPERTIES_INTER_CONNECTION_MODE_CASCADE;
    if (cascade) {
        cascadeRadioButton->setChecked(true);
        isolateRadioButton->setChecked(false);
    } else {
        cascadeRadioButton->setChecked(false);
        isolateRadioButton->setChecked(true);
    }
    const int cameras = cascade ? kCascadeCameras : kIsolateCameras;
    refillWindowCombo(leftTopComboBox, window_left_top_channel, cameras);
    refillWindowCombo(leftBottomComboBox, window_left_bottom_channel, cameras);
    refillWindowCombo(rightTopComboBox, window_right_top_channel, cameras);
    refillWindowCombo(rightBottomComboBox, window_right_bottom_channel, cameras);
    outputTypeComboBox->setCurrentIndex(video_output0_mode);
    memoryCheckBox->setChecked(clearDDR != 0);
}

void quelbarCIFSettingDlg::storeAndAnnounce(int& field, int index) {
    if (!isChanged) return;
    field = index;
    emit changeCifSetting();
}

void quelbarCIFSettingDlg::leftTopChanged(int index) {
    storeAndAnnounce(window_left_top_channel, index);
}

void quelbarCIFSettingDlg::leftBottomChanged(int index) {
    storeAndAnnounce(window_left_bottom_channel, index);
}

void quelbarCIFSettingDlg::rightTopChanged(int index) {
    storeAndAnnounce(window_right_top_channel, index);
}

void quelbarCIFSettingDlg::rightBottomChanged(int index) {
    storeAndAnnounce(window_right_bottom_channel, index);
}

void quelbarCIFSettingDlg::outputTypeChanged(int index) {
    storeAndAnnounce(video_output0_mode, index);
}

void quelbarCIFSettingDlg::memoryCheckBoxChecked() {
    clearDDR = memoryCheckBox->isChecked() ? 1 : 0;
    if (isChanged) emit changeCifSetting();
}

void quelbarCIFSettingDlg::isolateRadioChecked() {
    const bool announce = isChanged;
    inter_connection_mode = isolateRadioButton->isChecked()
                                ? EVK_PROPERTIES_INTER_CONNECTION_MODE_ISOLATE
                                : EVK_PROPERTIES_INTER_CONNECTION_MODE_CASCADE;
    isChanged = false;
    updateAllControl();
    isChanged = announce;
    if (announce) emit changeCifSetting();
}

void quelbarCIFSettingDlg::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) m_ui->retranslateUi(this);
}
