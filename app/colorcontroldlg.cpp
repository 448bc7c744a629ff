/*
 * Keeps four stored colour values in step with the widgets and the camera's node. Choosing a
 * camera reads the driver's values into the stored fields and from there into the widgets; Apply
 * goes the opposite way; the default button writes the default set and shows what came back. If
 * the node does not open, a message appears, and a read or a default write leaves the stored
 * fields as they were.
 */
#include "colorcontroldlg.h"

#include <QEvent>
#include <QShowEvent>

#include "devicetables.h"
#include "ui_colorcontroldlg.h"
#include "uishared.h"

ColorControlDlg::ColorControlDlg(QWidget* parent, BoardType boardType)
    : QWidget(parent), ui(new Ui::ColorControlDlg), board(boardType) {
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
    // These pointers must be in place before setDefaultColorValues runs below, because it stores
    // through them.
    colorControlValues[0] = &brightnessValue;
    colorControlValues[1] = &contrastValue;
    colorControlValues[2] = &saturationValue;
    colorControlValues[3] = &hueValue;

    // This writes to the driver, not just to the display: camera 0 of card 0 receives the defaults
    // when the dialog is built.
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
    // Slider and spin box drive each other without looping, because setValue emits valueChanged
    // only when the value really changes.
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

// Only NodeMissing has to be told apart, since the colour exchange returns nothing but that or Ok.
bool ColorControlDlg::nodeOpened(BoardControl::Result result) {
    if (result != BoardControl::Result::NodeMissing) return true;
    uishared::showInformation(this, tr(messageStr), "ColorControlDlg");
    return false;
}

// Index i means the same control in ColourValues, in the pointer array and in the spin boxes, so
// the loops can copy by position.
ColourValues ColorControlDlg::storedValues() const {
    ColourValues values;
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = *colorControlValues[i];
    return values;
}

void ColorControlDlg::store(const ColourValues& values) {
    for (std::size_t i = 0; i < values.size(); ++i) *colorControlValues[i] = values[i];
}

void ColorControlDlg::updateCamSelected() {
    // The loop tests the first seven radios only; the eighth camera is assumed when none of them
    // is checked.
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
    // Holds nothing usable until the read succeeds, so the early return must come before store.
    ColourValues values;
    if (!nodeOpened(board.readColour(selectedCard, selectedDecoderNum, values))) return;
    store(values);
    updateDisplay();
}

void ColorControlDlg::applyColorControlValues() {
    // The fields have to be filled first, because the write below sends them and does not look at
    // the spin boxes.
    for (int i = 0; i < 4; ++i) *colorControlValues[i] = spinBoxes[i]->value();
    updateCamSelected();
    updateColorControlValues();
}

void ColorControlDlg::updateColorControlValues() {
    nodeOpened(board.writeColour(selectedCard, selectedDecoderNum, storedValues()));
}

// The selection is not refreshed first: the card chosen since the last
// camera toggle or Apply does not count yet.
void ColorControlDlg::setDefaultColorValues() {
    ColourValues values;
    if (!nodeOpened(board.writeDefaultColour(selectedCard, selectedDecoderNum, values))) return;
    // Stores what the driver left in the requests, so a value it adjusted is shown as adjusted.
    store(values);
    updateDisplay();
}

void ColorControlDlg::updateDisplay() {
    for (int i = 0; i < 4; ++i) spinBoxes[i]->setValue(*colorControlValues[i]);
    // Once connected, the sliders follow the spin boxes by themselves. The direct calls matter in
    // the constructor, where this runs before the connections exist.
    ui->brightnessSlider->setValue(brightnessValue);
    ui->contrastSlider->setValue(contrastValue);
    ui->saturationSlider->setValue(saturationValue);
    ui->hueSlider->setValue(hueValue);
}

void ColorControlDlg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Goes back to the stored fields without asking the driver, so edits that were not applied are
    // gone when the dialog is shown again.
    updateDisplay();
}

void ColorControlDlg::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
}
