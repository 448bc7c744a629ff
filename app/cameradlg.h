// Camera setup: which cameras the preview shows, from which input and card,
// and on a Wumbel board the pass-through mode it runs.
#pragma once

#include <QWidget>

#include "boardcontrol.h"
#include "boardtype.h"

class QCheckBox;
class QRadioButton;

namespace Ui {
class CameraDlg;
}

// Read the getters once selectedCamerasChanged arrives; between the two signals the selection is
// being rebuilt.
class CameraDlg : public QWidget {
    Q_OBJECT

public:
    CameraDlg(QWidget* parent, BoardType boardType);
    ~CameraDlg() override;

    int getCameraList() const { return cameraList; }
    int getNumCamerasSelected() const { return numCamerasSelected; }
    int getSelectedCard() const { return cardSelected; }
    int getPassThruMode() const { return passThruMode; }
    int getD1PassThruModeSelectedCam() const { return d1PassThruModeSelectedCam; }

    void setAllCameraCheckBox(bool checked);
    void setVideoForD1PassThruMode(int channel, bool enable);

signals:
    void selectedCamerasChanged();
    // Comes first in every Apply, and each path through Apply ends with selectedCamerasChanged.
    void selectedCamerasChanging();

public slots:
    void applyCameraSetup();
    void updatePassThruDisplay();

private slots:
    void setCamCheckBox();

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui::CameraDlg* ui;
    int m_boardType;
    BoardControl board;
    // Bit 2i stands for input 0 of camera i, bit 2i + 1 for its input 1.
    int cameraList;
    int numCamerasSelected = 1;
    int cardSelected = 0;
    // A PassThruModes value that follows the widgets at once, while the other selection fields
    // wait for Apply.
    int passThruMode;
    // Set by an Apply in D1 mode; other modes leave the last camera here.
    int d1PassThruModeSelectedCam = 0;

    QCheckBox* vidCheckBoxList[8];
    QRadioButton* vidInputRadioButtonList[8][2];
    QRadioButton* vidRadioButtonList[8];
};
