// Camera of each of the sixteen streams of the Quelbar+ board's frame
// interleave modes (16-CIF and 4-D1), and the camera of the D1 preview.
#pragma once

#include <QWidget>

#include "quelbar-ioctl-config.h"

class QComboBox;
class QPushButton;
class Ui_quelbarFrameInterleaveDlg;

class quelbarFrameInterleaveDlg : public QWidget {
    Q_OBJECT

public:
    explicit quelbarFrameInterleaveDlg(QWidget* parent = nullptr);
    ~quelbarFrameInterleaveDlg() override;

    // Callers hand over the record by pointer, and getPrivateData() takes the same type, so one
    // record can make the round trip.
    void setPrivateData(quelbar_frame_interleave_config_arg* config);
    void getPrivateData(quelbar_frame_interleave_config_arg* config);
    // 3: 16-CIF, every list editable; 4: 4-D1, streams 1-4 only.
    void setFrameInterleaveMode(int mode);

signals:
    void changeFrameInterleaveSetting();

public slots:
    void quelbarStream1Changed(int index);
    void quelbarStream2Changed(int index);
    void quelbarStream3Changed(int index);
    void quelbarStream4Changed(int index);
    void quelbarStream5Changed(int index);
    void quelbarStream6Changed(int index);
    void quelbarStream7Changed(int index);
    void quelbarStream8Changed(int index);
    void quelbarStream9Changed(int index);
    void quelbarStream10Changed(int index);
    void quelbarStream11Changed(int index);
    void quelbarStream12Changed(int index);
    void quelbarStream13Changed(int index);
    void quelbarStream14Changed(int index);
    void quelbarStream15Changed(int index);
    void quelbarStream16Changed(int index);
    void quelbarPreviewChanged(int index);

protected:
    void changeEvent(QEvent* event) override;

private:
    static constexpr int kStreams = 16;
    // Sixteen is the first index past the streams, so the preview's list sits directly after
    // theirs in cameraComboBox.
    static constexpr int kPreviewCombo = kStreams;

    void updateAllControl();
    void streamChanged(int stream, int index);

    // The Ui class is only forward declared here, so code that creates, uses or deletes it needs
    // the full definition.
    Ui_quelbarFrameInterleaveDlg* m_ui;
    QPushButton* closeButton;
    // Seventeen entries: indexes 0 to 15 belong to streams 1 to 16, and index 16 (kPreviewCombo)
    // to the preview. Loops over streams must stop at kStreams.
    QComboBox* cameraComboBox[kStreams + 1];
    // One entry per stream and none for the preview, so kPreviewCombo is out of range here. Starts
    // as all zeros.
    int quelbar_frame_camera_map[kStreams] = {};
    int preview_channel[2] = {0, 0};
};
