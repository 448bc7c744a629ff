/*
 * Turns the dialog's check boxes and radios into a camera bit mask, a camera count, a card number
 * and a pass-through mode, which other code reads through the getters. Apply is the central step:
 * it announces the change, rebuilds the selection from the widgets, sends the pass-through request
 * where a Wumbel board needs one, and announces that the new state is ready. Toggling the
 * pass-through controls changes the visible frames and the stored mode, but the driver hears of it
 * only at the next Apply.
 */
#include "cameradlg.h"

#include <QEvent>

#include "devicetables.h"
#include "ui_cameradlg.h"
#include "uishared.h"

CameraDlg::CameraDlg(QWidget* parent, BoardType boardType)
    : QWidget(parent), ui(new Ui::CameraDlg), m_boardType(boardType), board(boardType) {
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
    uishared::styleGroupBoxes(this);

    QCheckBox* const checks[8] = {ui->vid0CheckBox, ui->vid1CheckBox, ui->vid2CheckBox,
                                  ui->vid3CheckBox, ui->vid4CheckBox, ui->vid5CheckBox,
                                  ui->vid6CheckBox, ui->vid7CheckBox};
    QRadioButton* const input0[8] = {ui->vid0input0radioButton, ui->vid1input0radioButton,
                                     ui->vid2input0radioButton, ui->vid3input0radioButton,
                                     ui->vid4input0radioButton, ui->vid5input0radioButton,
                                     ui->vid6input0radioButton, ui->vid7input0radioButton};
    QRadioButton* const input1[8] = {ui->vid0input1radioButton, ui->vid1input1radioButton,
                                     ui->vid2input1radioButton, ui->vid3input1radioButton,
                                     ui->vid4input1radioButton, ui->vid5input1radioButton,
                                     ui->vid6input1radioButton, ui->vid7input1radioButton};
    QRadioButton* const passThru[8] = {
        ui->vid0RadioButton, ui->vid1RadioButton, ui->vid2RadioButton, ui->vid3RadioButton,
        ui->vid4RadioButton, ui->vid5RadioButton, ui->vid6RadioButton, ui->vid7RadioButton};
    // From here on the index is the camera number, 0 to 7, in all three arrays.
    for (int i = 0; i < 8; ++i) {
        vidCheckBoxList[i] = checks[i];
        vidInputRadioButtonList[i][0] = input0[i];
        vidInputRadioButtonList[i][1] = input1[i];
        vidRadioButtonList[i] = passThru[i];
    }

    // The mask has two bits per camera, one for each input. 0x4000 is bit 14, input 0 of camera 7,
    // and a Wumbel board uses it for whatever is passed through; 1 is input 0 of camera 0.
    cameraList = m_boardType == Drissa_Wumbel ? 0x4000 : 1;
    passThruMode = m_boardType == Drissa_Wumbel ? D1PassThruMode : Disabled;

    ui->wumbelFrame->hide();
    ui->passThruFrame->hide();
    ui->d1PassThruFrame->hide();
    switch (m_boardType) {
        case Drissa_Wumbel:
            ui->drissaFrame->hide();
            ui->enableAllCamCheckBox->hide();
            ui->passThruFrame->show();
            ui->d1PassThruFrame->show();
            // Sends a request while the dialog is still being built: cardSelected is 0 here, so
            // camera 0 of the first card is passed through at D1.
            setVideoForD1PassThruMode(0, true);
            break;
        case Torvic_Plus_EVK:
        case Torvic_EVK:
            for (int i = 0; i < 8; ++i) vidInputRadioButtonList[i][1]->hide();
            break;
        case Qeulbarplus_EVK:
            ui->enableAllCamCheckBox->hide();
            break;
        default:
            break;
    }

    // The slots are connected last, so nothing done to the widgets above can call them.
    connect(ui->applyButton, &QPushButton::clicked, this, &CameraDlg::applyCameraSetup);
    connect(ui->closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->passThruModeCheckBox, &QCheckBox::toggled, this, &CameraDlg::updatePassThruDisplay);
    // The signal also fires when this radio is switched off, so it covers the change to CIF as
    // well.
    connect(ui->d1RadioButton, &QRadioButton::toggled, this, &CameraDlg::updatePassThruDisplay);
    connect(ui->enableAllCamCheckBox, &QCheckBox::toggled, this, &CameraDlg::setCamCheckBox);
}

CameraDlg::~CameraDlg() {
    // Frees only the structure of pointers; the widgets are children of the dialog and go with it.
    delete ui;
}

void CameraDlg::applyCameraSetup() {
    // Sent before any field changes, so a directly connected receiver can still read the old
    // selection.
    emit selectedCamerasChanging();
    cardSelected = ui->card1RadioButton->isChecked() ? 0 : 1;
    cameraList = 0;
    numCamerasSelected = 0;

    if (m_boardType == Drissa_Wumbel) {
        if (passThruMode == Disabled) {
            // The companion streaming program shows cameras 4-7.
            cameraList = 0x1540;
            // The mask above has bits 6, 8, 10 and 12 set: input 0 of the indexes 3 to 6.
            numCamerasSelected = 4;
            emit selectedCamerasChanged();
            return;
        }
        if (passThruMode == CifPassThruMode) {
            // Here false means CIF, not "off", and the channel picks the group: 0 for the first
            // four cameras, 1 for the last four.
            setVideoForD1PassThruMode(ui->firstFourRadioButton->isChecked() ? 0 : 1, false);
            cameraList = 0x4000;
            numCamerasSelected = 1;
            emit selectedCamerasChanged();
            return;
        }
        for (int i = 0; i < 8; ++i) {
            if (vidRadioButtonList[i]->isChecked()) {
                setVideoForD1PassThruMode(i, true);
                cameraList = 0x4000;
                numCamerasSelected = 1;
                d1PassThruModeSelectedCam = i;
                emit selectedCamerasChanged();
                return;
            }
        }
    } else if (m_boardType != Qeulbarplus_EVK) {
        for (int i = 0; i < 8; ++i) {
            if (!vidCheckBoxList[i]->isChecked()) continue;
            // Camera 2 sets bit 4 (0x10) for input 0 and bit 5 (0x20) for input 1.
            cameraList |=
                vidInputRadioButtonList[i][0]->isChecked() ? 1 << (2 * i) : 1 << (2 * i + 1);
            ++numCamerasSelected;
        }
    }
    // A Quelbar+ board gets here with an empty mask and a count of 0, as does a D1 pass-through
    // with no radio checked.
    emit selectedCamerasChanged();
}

void CameraDlg::updatePassThruDisplay() {
    if (ui->passThruModeCheckBox->isChecked()) {
        const bool d1 = ui->d1RadioButton->isChecked();
        ui->d1PassThruFrame->setVisible(d1);
        ui->wumbelFrame->setVisible(!d1);
        passThruMode = d1 ? D1PassThruMode : CifPassThruMode;
    } else {
        ui->d1PassThruFrame->hide();
        ui->wumbelFrame->hide();
        passThruMode = Disabled;
        uishared::showInformation(
            this,
            tr("To be able to see the video,\n please make sure that the plexo-app is running!\n"),
            "CameraDlg");
    }
}

void CameraDlg::setCamCheckBox() {
    setAllCameraCheckBox(ui->enableAllCamCheckBox->isChecked());
}

void CameraDlg::setAllCameraCheckBox(bool checked) {
    for (QCheckBox* box : vidCheckBoxList) box->setChecked(checked);
}

// The flag chooses D1 or CIF pass-through. A missing node brings up a message and a refused
// request a printed line; the caller learns of neither and goes on with its selection. The request
// goes to cardSelected, so Apply must set that field first.
void CameraDlg::setVideoForD1PassThruMode(int channel, bool enable) {
    switch (board.setPassThru(cardSelected, channel, enable)) {
        case BoardControl::Result::NodeMissing:
            uishared::showInformation(this, tr(messageStr), "CameraDlg");
            break;
        case BoardControl::Result::RequestFailed:
            uishared::printLine("Error: ioctl FAILED!\n");
            break;
        case BoardControl::Result::Ok:
            break;
    }
}

void CameraDlg::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) ui->retranslateUi(this);
}
