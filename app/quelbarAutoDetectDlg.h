// Video presence and detected standard of the Quelbar+ board's 16 decoders.
// While "Auto detect" is checked it asks for a new reading every 2 seconds
// with detectVideoDecoder(); the reading comes back through updateAllControl.
#pragma once

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QRadioButton;
class QTimer;
class Ui_quelbarAutoDetectDlg;

class quelbarAutoDetectDlg : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDecoders = 16;

    explicit quelbarAutoDetectDlg(QWidget* parent = nullptr);
    ~quelbarAutoDetectDlg() override;

    // lost[n]: 0 when decoder n + 1 has no video; standard[n]: 0 NTSC, else PAL.
    void updateAllControl(int* lost, int* standard);

signals:
    void detectVideoDecoder();

public slots:
    void timerDone();
    void autoDetectBoxClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct DecoderRow {
        QGroupBox* box;
        QRadioButton* ntsc;
        QRadioButton* pal;
        QRadioButton* lost;
    };

    void setRowsEnabled(bool enabled);

    Ui_quelbarAutoDetectDlg* m_ui;
    QTimer* timer;
    bool auto_detect_timer = false;
    QCheckBox* autoDetectBox;
    DecoderRow rows[kDecoders];
};
