#include "colorcontroldlg.h"

#include <linux/videodev2.h>
#include <QEvent>
#include <QShowEvent>
#include <cstring>

#include "devicelayer.h"
#include "devicetables.h"
#include "ui_colorcontroldlg.h"
#include "uishared.h"

ColorControlDlg::ColorControlDlg(QWidget* parent, BoardType boardType)
    : QWidget(parent), ui(new Ui::ColorControlDlg), m_boardType(boardType) {
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
    uishared::styleGroupBoxes(this);
    ui->frame->setStyleSheet(
        QStringLiteral("QFrame#frame {\n"
                       "    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,\n"
                       "                                      stop: 0 #E0E0E0, stop: 1 #FFFFFF);\n"
                       "    border: 2px solid gray;\n"
                       "    border-radius: 5px;\n"
                       "}\n"));

    QRadioButton* const cams[8] = {ui->cam1radioButton, ui->cam2radioButton, ui->cam3radioButton,
                                   ui->cam4radioButton, ui->cam5radioButton, ui->cam6radioButton,
                                   ui->cam7radioButton, ui->cam8radioButton};
    std::copy(cams, cams + 8, camRadioButtons);
    spinBoxes[0] = ui->brightnessSpinBox;
    spinBoxes[1] = ui->contrastSpinBox;
    spinBoxes[2] = ui->saturationSpinBox;
    spinBoxes[3] = ui->hueSpinBox;

    selectedDecoderNum = 0;
    selectedCard = 0;
    ui->card1RadioButton->setChecked(true);
    colorControlValues[0] = &brightnessValue;
    colorControlValues[1] = &contrastValue;
    colorControlValues[2] = &saturationValue;
    colorControlValues[3] = &hueValue;

    setDefaultColorValues();

    connect(ui->closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->applyButton, &QPushButton::clicked, this,
            &ColorControlDlg::applyColorControlValues);
    connect(ui->defaultButton, &QPushButton::clicked, this,
            &ColorControlDlg::setDefaultColorValues);
    const std::pair<QSlider*, QSpinBox*> pairs[4] = {{ui->brightnessSlider, ui->brightnessSpinBox},
                                                     {ui->contrastSlider, ui->contrastSpinBox},
                                                     {ui->saturationSlider, ui->saturationSpinBox},
                                                     {ui->hueSlider, ui->hueSpinBox}};
    for (const auto& [slider, spin] : pairs) {
        connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
        connect(spin, &QSpinBox::valueChanged, slider, &QSlider::setValue);
    }
    for (QRadioButton* cam : camRadioButtons)
        connect(cam, &QRadioButton::toggled, this, &ColorControlDlg::getColorControlValues);
}

ColorControlDlg::~ColorControlDlg() {
    delete ui;
}

const char* ColorControlDlg::selectedNode() const {
    return colorControlNode(m_boardType, selectedCard, selectedDecoderNum);
}

void ColorControlDlg::showOpenFailure() {
    uishared::showInformation(this, tr(messageStr), "ColorControlDlg");
}

void ColorControlDlg::updateCamSelected() {
    selectedDecoderNum = 7;
    for (int i = 0; i < 7; ++i) {
        if (camRadioButtons[i]->isChecked()) {
            selectedDecoderNum = i;
            break;
        }
    }
    selectedCard = ui->card1RadioButton->isChecked() ? 0 : 1;
}

void ColorControlDlg::getColorControlValues() {
    updateCamSelected();
    devicelayer::Node node(selectedNode());
    if (!node.isOpen()) {
        showOpenFailure();
        return;
    }
    for (int i = 0; i < 4; ++i) {
        v4l2_control ctrl;
        std::memset(&ctrl, 0, sizeof ctrl);
        ctrl.id = ctrl_id_table[i];
        node.request(VIDIOC_G_CTRL, &ctrl);
        *colorControlValues[i] = ctrl.value;
    }
    updateDisplay();
}

void ColorControlDlg::applyColorControlValues() {
    for (int i = 0; i < 4; ++i) *colorControlValues[i] = spinBoxes[i]->value();
    updateCamSelected();
    updateColorControlValues();
}

void ColorControlDlg::updateColorControlValues() {
    devicelayer::Node node(selectedNode());
    if (!node.isOpen()) {
        showOpenFailure();
        return;
    }
    for (int i = 0; i < 4; ++i) {
        v4l2_control ctrl;
        std::memset(&ctrl, 0, sizeof ctrl);
        ctrl.id = ctrl_id_table[i];
        ctrl.value = *colorControlValues[i];
        node.request(VIDIOC_S_CTRL, &ctrl);
    }
}

void ColorControlDlg::setDefaultColorValues() {
    devicelayer::Node node(selectedNode());
    if (!node.isOpen()) {
        showOpenFailure();
        return;
    }
    for (int i = 0; i < 4; ++i) {
        v4l2_control ctrl;
        std::memset(&ctrl, 0, sizeof ctrl);
        ctrl.id = ctrl_id_table[i];
        ctrl.value = defaultColorControlValues[i];
        node.request(VIDIOC_S_CTRL, &ctrl);
        *colorControlValues[i] = ctrl.value;
    }
    updateDisplay();
}

void ColorControlDlg::updateDisplay() {
    for (int i = 0; i < 4; ++i) spinBoxes[i]->setValue(*colorControlValues[i]);
    ui->brightnessSlider->setValue(brightnessValue);
    ui->contrastSlider->setValue(contrastValue);
    ui->saturationSlider->setValue(saturationValue);
    ui->hueSlider->setValue(hueValue);
}

void ColorControlDlg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateDisplay();
}

void ColorControlDlg::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
}
