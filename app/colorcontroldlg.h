// Brightness, contrast, saturation and hue of one camera, sent to the
// camera's V4L2 node with the standard control requests.
#pragma once

#include <QWidget>

#include "boardcontrol.h"

class QRadioButton;
class QShowEvent;
class QSpinBox;

namespace Ui {
class ColorControlDlg;
}

class ColorControlDlg : public QWidget {
    Q_OBJECT

public:
    ColorControlDlg(QWidget* parent, BoardType boardType);
    ~ColorControlDlg() override;

    void updateDisplay();
    void updateCamSelected();
    void updateColorControlValues();

public slots:
    void applyColorControlValues();
    void setDefaultColorValues();
    void getColorControlValues();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // False (after the message) when the camera's node did not open.
    bool nodeOpened(BoardControl::Result result);
    ColourValues storedValues() const;
    void store(const ColourValues& values);

    Ui::ColorControlDlg* ui;
    BoardControl board;
    int selectedDecoderNum = 0;
    int selectedCard = 0;
    int brightnessValue = 0;
    int contrastValue = 0;
    int saturationValue = 0;
    int hueValue = 0;
    int* colorControlValues[4];
    QRadioButton* camRadioButtons[8];
    QSpinBox* spinBoxes[4];
};
