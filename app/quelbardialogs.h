// The seven settings dialogs of the Quelbar+ board, created together and
// owned here, and the exchange of the board's records with them: a dialog is
// loaded with the record as the driver holds it when it opens, and every
// edit it announces goes back to the driver at once (the whole record, or
// the frame interleave channels with their own requests).
#pragma once

#include <QList>
#include <QObject>
#include <functional>
#include <memory>

#include "quelbarconfig.h"

class QWidget;
class quelbarAudioSettingDlg;
class quelbarAutoDetectDlg;
class quelbarCIFSettingDlg;
class quelbarColorControlDlg;
class quelbarD1SettingDlg;
class quelbarFrameInterleaveDlg;
class quelbarInterSettingDlg;

// Printed where a Quelbar+ request's node does not open and no box is shown.
inline constexpr char kCannotOpenQuelbarNode[] = "Can't open /dev/quelbar-ioctl0\n";

class QuelbarDialogs : public QObject {
    Q_OBJECT

public:
    // `window` is the parent of the failure messages (they speak for the
    // main window); `windowMode` tells the window's output mode at the time
    // of an edit.
    QuelbarDialogs(QuelbarConfig& config, QWidget* window, std::function<int()> windowMode);
    ~QuelbarDialogs() override;

    // The dialog of the window's output mode (`isStreaming` tells the
    // interleaved dialog whether pictures run); nothing opens when the
    // record cannot be read.
    void openModeDialog(int windowMode, bool isStreaming);
    void openColorDialog();
    void openAudioDialog();
    void openAutoDetectDialog();

    QList<QWidget*> all() const;

    // Reads the record again; false, with the message shown, when that failed.
    bool getDeviceConfiguration();
    void writeDeviceConfiguration();
    // Shows the message of a record operation that failed: the node's, or
    // `refused` when the driver refused the request. True when it went through.
    bool report(QuelbarConfig::Result result, const char* refused);

signals:
    // An interleaved edit decided whether pictures can be started.
    void startAllowed(bool allowed);

private slots:
    void audioChanged();
    void colorCameraChanged();
    void colorValueChanged();
    void d1SettingChanged();
    void cifSettingChanged();
    void interleavedSettingChanged();
    void frameInterleaveSettingChanged();
    void readVideoDecoderStatus();

private:
    QuelbarConfig& quelbar;
    QWidget* window;
    std::function<int()> windowMode;

    // Parentless top-level windows, created in this order.
    std::unique_ptr<quelbarAudioSettingDlg> audioSettingDlg;
    std::unique_ptr<quelbarColorControlDlg> colorSettingDlg;
    std::unique_ptr<quelbarD1SettingDlg> d1SettingDlg;
    std::unique_ptr<quelbarCIFSettingDlg> cifSettingDlg;
    std::unique_ptr<quelbarInterSettingDlg> interleavedSettingDlg;
    std::unique_ptr<quelbarFrameInterleaveDlg> frameInterleaveDlg;
    std::unique_ptr<quelbarAutoDetectDlg> autoDetectDlg;
};
