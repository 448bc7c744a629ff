/*
 * Edits the tiled CIF part of a board configuration through a working copy held in the members.
 * setPrivateData loads that copy from a record and refreshes the controls from it. A control
 * changed by the user writes its member and raises changeCifSetting, after which the receiver can
 * fetch the result with getPrivateData. The loading code and the slots share the refreshing flag,
 * which tells a control moved by code from one moved by the user. Load a record before reading one
 * back, otherwise the members' initial values are written.
 */
#include "quelbarCIFSettingDlg.h"

#include "dialogedits.h"
#include "interconnection.h"
#include "ui_quelbarCIFSettingDlg.h"
#include "uishared.h"

#include <QEvent>
#include <utility>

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

    // The lists are filled before the connections below are made. The first item added to an empty
    // combo box moves its current index from -1 to 0, and with refreshing still false the slot
    // would take that for an edit.
    for (QComboBox* combo :
         {leftTopComboBox, leftBottomComboBox, rightTopComboBox, rightBottomComboBox})
        uishared::addCameraItems(combo, interconnection::kIsolateCameras);
    outputTypeComboBox->addItem(tr("CVBS+S-VIDEO"));
    outputTypeComboBox->addItem(tr("YPbPr"));

    // OK and Close do the same: edits are announced as they are made, so nothing is left to apply
    // on closing.
    connect(okButton, &QPushButton::clicked, this, &QWidget::close);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    // This radio toggles both when it is switched on and when it is switched off, so the cascade
    // radio needs no connection of its own.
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
    // The form object has no parent and is freed by hand; the widgets it points to are children of
    // the dialog and go with it.
    delete m_ui;
}

void quelbarCIFSettingDlg::setPrivateData(quelbar_all_config_arg* config) {
    refreshing = true;
    clearDDR = config->clearDDR;
    inter_connection_mode = config->inter_connection_mode;
    video_output0_mode = config->video_output0_mode;
    const quelbar_tiledcif_output_arg& tiles = config->_quelbar_tiledcif_output_arg;
    window_left_top_channel = tiles.window_left_top_channel;
    window_right_top_channel = tiles.window_right_top_channel;
    window_left_bottom_channel = tiles.window_left_bottom_channel;
    window_right_bottom_channel = tiles.window_right_bottom_channel;
    // Runs after all members are copied: toggling the radio in here can call isolateRadioChecked,
    // which works from the same members.
    updateAllControl();
    refreshing = false;
}

// Writes seven fields and leaves the rest of the record alone. The first three are also written by
// the D1 dialog, so when both work on one record, load it here again after an edit there, or the
// older values come back.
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

void quelbarCIFSettingDlg::updateAllControl() {
    interconnection::showMode(inter_connection_mode, isolateRadioButton, cascadeRadioButton);
    for (auto [combo, channel] : {std::pair{leftTopComboBox, &window_left_top_channel},
                                  std::pair{leftBottomComboBox, &window_left_bottom_channel},
                                  std::pair{rightTopComboBox, &window_right_top_channel},
                                  std::pair{rightBottomComboBox, &window_right_bottom_channel}})
        interconnection::refillSourceList(combo, inter_connection_mode, *channel);
    // The item order is the stored value: 0 selects CVBS+S-VIDEO and 1 selects YPbPr, so
    // reordering the addItem calls would change the meaning of existing records.
    outputTypeComboBox->setCurrentIndex(video_output0_mode);
    memoryCheckBox->setChecked(clearDDR != 0);
}

// A value its list cannot show (an output type other than the two, a camera
// beyond the list) stays in the working copy as the record had it; only the
// user's choice replaces it.
void quelbarCIFSettingDlg::storeUserEdit(int& field, int index) {
    dialogedits::storeUserEdit(refreshing, field, index, [this] { emit changeCifSetting(); });
}

void quelbarCIFSettingDlg::leftTopChanged(int index) {
    storeUserEdit(window_left_top_channel, index);
}

void quelbarCIFSettingDlg::leftBottomChanged(int index) {
    storeUserEdit(window_left_bottom_channel, index);
}

void quelbarCIFSettingDlg::rightTopChanged(int index) {
    storeUserEdit(window_right_top_channel, index);
}

void quelbarCIFSettingDlg::rightBottomChanged(int index) {
    storeUserEdit(window_right_bottom_channel, index);
}

void quelbarCIFSettingDlg::outputTypeChanged(int index) {
    storeUserEdit(video_output0_mode, index);
}

void quelbarCIFSettingDlg::memoryCheckBoxChecked() {
    dialogedits::followControl(refreshing, clearDDR, memoryCheckBox->isChecked() ? 1 : 0,
                               [this] { emit changeCifSetting(); });
}

void quelbarCIFSettingDlg::isolateRadioChecked() {
    // The mode is stored before the refresh because updateAllControl refills the four camera lists
    // according to it.
    inter_connection_mode = interconnection::selectedMode(isolateRadioButton);
    if (dialogedits::refreshQuietly(refreshing, [this] { updateAllControl(); }))
        emit changeCifSetting();
}

void quelbarCIFSettingDlg::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) m_ui->retranslateUi(this);
}
