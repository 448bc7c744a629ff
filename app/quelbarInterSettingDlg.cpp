/*
 * Edits a working copy of the interleave settings and keeps the controls in step with it.
 * setPrivateData() copies the settings in, fillCurrent() builds the lists that suit the connection
 * mode and video size, and displayCurrent() then selects the stored values, correcting those the
 * lists lack. The change handlers write a choice back under the current port and stream, and edits
 * that a listener should fetch through getPrivateData() are announced with changeInterSetting().
 * The refreshing flag separates the two directions: while it is set, the handlers ignore what the
 * code does to the controls.
 */
#include "quelbarInterSettingDlg.h"

#include "ui_quelbarInterSettingDlg.h"
#include "uishared.h"

#include <QEvent>

namespace {

// Chip numbers are the first index of interleaved_mode and interleaved_channel_sel. Blanking and
// output rate have no chip index, only a port.
constexpr int kChipQuelbarplus = 0;
constexpr int kChipQuelbar = 1;

// Cameras a chip can reach in isolate mode; the Quelbar chip never more.
constexpr uint32_t kLastIsolateCamera = 7;
// Camera values count from zero, so 15 is the sixteenth camera and kLastIsolateCamera, 7, is the
// eighth.
constexpr uint32_t kLastCascadeCamera = 15;

// The lowest HBI offered is also the offset between list index and stored value. display() and
// quelbarplusHBIChanged() must use the same one, or the value shown differs from the value saved.
constexpr int kD1FirstHbi = 7;
constexpr int kCifFirstHbi = 15;
constexpr int kLastHbi = 127;
constexpr int kFirstVbi = 4;
constexpr int kLastVbi = 63;
constexpr int kFirstPllMHz = 84;
constexpr int kLastPllMHz = 180;
constexpr int kQuelbarModes = 4;  // the Quelbar chip offers the byte and line modes only
constexpr int kQuelbarStreams = 2;

// Streams the isolate range check looks at: the most any isolate mode uses.
constexpr int kIsolateCheckedStreams = 8;

// Mode items in EVK_PROPERTIES_INTERLEAVED_MODE order; the 16-bit line modes
// are never offered.
const char* const kModeItems[] = {
    QT_TRANSLATE_NOOP("quelbarInterSettingDlg", "2 Stream Byte"),
    QT_TRANSLATE_NOOP("quelbarInterSettingDlg", "4 Stream Byte"),
    QT_TRANSLATE_NOOP("quelbarInterSettingDlg", "2 Stream Line"),
    QT_TRANSLATE_NOOP("quelbarInterSettingDlg", "4 Stream Line"),
    QT_TRANSLATE_NOOP("quelbarInterSettingDlg", "2 Stream Frame"),
    QT_TRANSLATE_NOOP("quelbarInterSettingDlg", "4 Stream Frame"),
    QT_TRANSLATE_NOOP("quelbarInterSettingDlg", "8 Stream Frame"),
    QT_TRANSLATE_NOOP("quelbarInterSettingDlg", "9 Stream Frame"),
    QT_TRANSLATE_NOOP("quelbarInterSettingDlg", "16 Stream Frame"),
};

// Streams carried by each interleaving mode (index = mode value).
constexpr int kStreamsOfMode[] = {2, 4, 2, 4, 2, 4, 8, 9, 16};

// Four names, so fillPorts() must not be asked for more than four.
const char* const kPortItems[] = {"DVPA", "DVPB", "DVPC", "DVPD"};

// Labels count from 1 while the list index, which is also the array index, counts from 0: STREAM1
// is index 0.
void fillStreams(QComboBox* combo, int count) {
    combo->clear();
    for (int i = 1; i <= count; ++i) combo->addItem(QStringLiteral("STREAM%1").arg(i));
}

void fillPorts(QComboBox* combo, int count) {
    combo->clear();
    for (int i = 0; i < count; ++i) combo->addItem(QString::fromLatin1(kPortItems[i]));
}

// The list index is the mode value itself, so a shorter list can only drop modes from the end. The
// count may not exceed the entries of kModeItems. The texts are translated here, at each fill,
// because the table holds only the marked source strings.
void fillModes(QComboBox* combo, int count) {
    combo->clear();
    for (int i = 0; i < count; ++i)
        combo->addItem(QCoreApplication::translate("quelbarInterSettingDlg", kModeItems[i]));
}

void fillCameras(QComboBox* combo, int count) {
    combo->clear();
    uishared::addCameraItems(combo, count);
}

}  // namespace

quelbarInterSettingDlg::quelbarInterSettingDlg(QWidget* parent)
    : QWidget(parent), m_ui(new Ui_quelbarInterSettingDlg) {
    m_ui->setupUi(this);
    // Qt::Window makes this a window of its own even when it has a parent.
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
    uishared::styleGroupBoxes(this);

    // These are plain copies of the pointers made by setupUi(), so they are valid only after that
    // call, and the widgets stay owned by their Qt parents.
    okButton = m_ui->okButton;
    quelbarplusDVPComboBox = m_ui->quelbarplusDVPComboBox;
    quelbarplusStreamComboBox = m_ui->quelbarplusStreamComboBox;
    quelbarplusModeComboBox = m_ui->quelbarplusModeComboBox;
    quelbarplusSourceComboBox = m_ui->quelbarplusSourceComboBox;
    isolateRadioButton = m_ui->isolateRadioButton;
    cascadeRadioButton = m_ui->cascadeRadioButton;
    quelbarplusHBIComboBox = m_ui->quelbarplusHBIComboBox;
    quelbarplusVBIComboBox = m_ui->quelbarplusVBIComboBox;
    quelbarplusRateComboBox = m_ui->quelbarplusRateComboBox;
    quelbarplusPLLComboBox = m_ui->quelbarplusPLLComboBox;
    quelbarDVPComboBox = m_ui->quelbarDVPComboBox;
    videoSizeComboBox = m_ui->videoSizeComboBox;
    quelbarModeComboBox = m_ui->quelbarModeComboBox;
    quelbarSourceComboBox = m_ui->quelbarSourceComboBox;
    quelbarStreamComboBox = m_ui->quelbarStreamComboBox;
    closeButton = m_ui->closeButton;

    refreshing = true;
    startFlag = false;
    current_quelbar_port = current_quelbar_stream = 0;
    current_quelbarplus_port = current_quelbarplus_stream = 0;

    // The VBI, rate, PLL and video size lists are the same in every mode, so they are filled once
    // here, and fillComboBoxes() leaves their items alone. Item 0 of the VBI list is 4 and the
    // last is 63.
    for (int vbi = kFirstVbi; vbi <= kLastVbi; ++vbi)
        quelbarplusVBIComboBox->addItem(QString::asprintf("%d", vbi));
    // The order matters: the stored rate is the list index plus one, so 27MHZ is 1, 54MHZ is 2 and
    // 108MHZ is 3.
    quelbarplusRateComboBox->addItem(tr("27MHZ"));
    quelbarplusRateComboBox->addItem(tr("54MHZ"));
    quelbarplusRateComboBox->addItem(tr("108MHZ"));
    for (int mhz = kFirstPllMHz; mhz <= kLastPllMHz; ++mhz)
        quelbarplusPLLComboBox->addItem(QString::asprintf("%dM", mhz));
    // The list index is stored as interleaved_video_size, so D1 must stay item 0 and CIF item 1;
    // isCIF() tests for nonzero.
    videoSizeComboBox->addItem(tr("D1"));
    videoSizeComboBox->addItem(tr("CIF"));

    using D = quelbarInterSettingDlg;
    connect(okButton, &QPushButton::clicked, this, &D::interleavedSetup);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    // One connection serves both radio buttons, because the handler reads the isolate button's
    // state and takes unchecked as cascade.
    connect(isolateRadioButton, &QRadioButton::toggled, this, &D::isolateRadioChecked);
    connect(videoSizeComboBox, &QComboBox::currentIndexChanged, this, &D::videoSizeChanged);
    connect(quelbarplusDVPComboBox, &QComboBox::currentIndexChanged, this,
            &D::quelbarplusDVPChanged);
    connect(quelbarplusStreamComboBox, &QComboBox::currentIndexChanged, this,
            &D::quelbarplusStreamChanged);
    connect(quelbarplusModeComboBox, &QComboBox::currentIndexChanged, this,
            &D::quelbarplusModeChanged);
    connect(quelbarplusSourceComboBox, &QComboBox::currentIndexChanged, this,
            &D::quelbarplusSourceChanged);
    connect(quelbarplusHBIComboBox, &QComboBox::currentIndexChanged, this,
            &D::quelbarplusHBIChanged);
    connect(quelbarplusVBIComboBox, &QComboBox::currentIndexChanged, this,
            &D::quelbarplusVBIChanged);
    connect(quelbarplusRateComboBox, &QComboBox::currentIndexChanged, this,
            &D::quelbarplusRateChanged);
    connect(quelbarplusPLLComboBox, &QComboBox::currentIndexChanged, this,
            &D::quelbarplusPLLChanged);
    connect(quelbarDVPComboBox, &QComboBox::currentIndexChanged, this, &D::quelbarDVPChanged);
    connect(quelbarStreamComboBox, &QComboBox::currentIndexChanged, this, &D::quelbarStreamChanged);
    connect(quelbarModeComboBox, &QComboBox::currentIndexChanged, this, &D::quelbarModeChanged);
    connect(quelbarSourceComboBox, &QComboBox::currentIndexChanged, this, &D::quelbarSourceChanged);
    refreshing = false;
}

quelbarInterSettingDlg::~quelbarInterSettingDlg() {
    // Frees only the structure of pointers; the widgets are children of this one and go with it.
    delete m_ui;
}

// Copies both fields, so later edits do not reach the caller's record until getPrivateData(). The
// refresh may already correct the copy, and no signal tells of that.
void quelbarInterSettingDlg::setPrivateData(quelbar_all_config_arg* config) {
    inter_connection_mode = config->inter_connection_mode;
    _globle_quelbar_interleaved_arg = config->_quelbar_interleaved_arg;
    updateAllControl();
}

// Writes back just the two fields this dialog edits; the rest of the record is left as the caller
// has it.
void quelbarInterSettingDlg::getPrivateData(quelbar_all_config_arg* config) {
    config->inter_connection_mode = inter_connection_mode;
    config->_quelbar_interleaved_arg = _globle_quelbar_interleaved_arg;
}

void quelbarInterSettingDlg::setStartFlag(bool streaming) {
    // Only stores the flag. The controls are locked or released when fillComboBoxes() next runs,
    // for example through setPrivateData().
    startFlag = streaming;
}

bool quelbarInterSettingDlg::isCascade() const {
    return inter_connection_mode == EVK_PROPERTIES_INTER_CONNECTION_MODE_CASCADE;
}

bool quelbarInterSettingDlg::isCIF() const {
    return _globle_quelbar_interleaved_arg.interleaved_video_size != 0;
}

// Redraws everything from the working copy. The lists are filled before the values are selected,
// since clearing a list also drops its selection. The radio buttons are set under the refreshing
// flag, so the toggled signal does not come back as a user's change of mode.
void quelbarInterSettingDlg::updateAllControl() {
    refreshing = true;
    videoSizeComboBox->setCurrentIndex(
        static_cast<int>(_globle_quelbar_interleaved_arg.interleaved_video_size));
    if (isCascade()) {
        cascadeRadioButton->setChecked(true);
        isolateRadioButton->setChecked(false);
    } else {
        cascadeRadioButton->setChecked(false);
        isolateRadioButton->setChecked(true);
    }
    fillCurrent();
    displayCurrent();
    refreshing = false;
}

void quelbarInterSettingDlg::fillCurrent() {
    if (isCascade())
        isCIF() ? cascadeCIFComboBoxFilled() : cascadeD1ComboBoxFilled();
    else
        isCIF() ? isolateCIFComboBoxFilled() : isolateD1ComboBoxFilled();
}

void quelbarInterSettingDlg::displayCurrent() {
    if (isCascade())
        isCIF() ? cascadeCIFDisplay() : cascadeD1Display();
    else
        isCIF() ? isolateCIFDisplay() : isolateD1Display();
}

// Combo contents per connection mode and video size.
quelbarInterSettingDlg::ComboShape quelbarInterSettingDlg::shapeOf(bool cascade, bool cif) {
    if (cascade)
        return cif ? ComboShape{2, 9, 16, kCifFirstHbi, 2} : ComboShape{2, 6, 16, kD1FirstHbi, 2};
    return cif ? ComboShape{4, 7, 8, kCifFirstHbi, 4} : ComboShape{4, 6, 8, kD1FirstHbi, 4};
}

void quelbarInterSettingDlg::isolateD1ComboBoxFilled() {
    fillComboBoxes(shapeOf(false, false));
}
void quelbarInterSettingDlg::isolateCIFComboBoxFilled() {
    fillComboBoxes(shapeOf(false, true));
}
void quelbarInterSettingDlg::cascadeD1ComboBoxFilled() {
    fillComboBoxes(shapeOf(true, false));
}
void quelbarInterSettingDlg::cascadeCIFComboBoxFilled() {
    fillComboBoxes(shapeOf(true, true));
}
void quelbarInterSettingDlg::isolateD1Display() {
    display(false, false);
}
void quelbarInterSettingDlg::isolateCIFDisplay() {
    display(false, true);
}
void quelbarInterSettingDlg::cascadeD1Display() {
    display(true, false);
}
void quelbarInterSettingDlg::cascadeCIFDisplay() {
    display(true, true);
}

// Call this with refreshing set: clearing a list and adding its first item both change the current
// index, and the handlers would store those as edits. The Quelbar+ stream list is not filled here,
// because its length depends on the mode of the port, which display() looks up.
void quelbarInterSettingDlg::fillComboBoxes(const ComboShape& shape) {
    fillPorts(quelbarplusDVPComboBox, shape.quelbarplusPorts);
    fillModes(quelbarplusModeComboBox, shape.quelbarplusModes);
    fillCameras(quelbarplusSourceComboBox, shape.quelbarplusCameras);
    quelbarplusHBIComboBox->clear();
    for (int hbi = shape.firstHbi; hbi <= kLastHbi; ++hbi)
        quelbarplusHBIComboBox->addItem(QString::asprintf("%d", hbi));
    fillPorts(quelbarDVPComboBox, shape.quelbarPorts);
    fillModes(quelbarModeComboBox, kQuelbarModes);
    fillStreams(quelbarStreamComboBox, kQuelbarStreams);
    fillCameras(quelbarSourceComboBox, static_cast<int>(kLastIsolateCamera) + 1);

    // While pictures run, changes that alter the output timing are locked.
    quelbarplusRateComboBox->setEnabled(!startFlag);
    quelbarplusModeComboBox->setEnabled(!startFlag);
    videoSizeComboBox->setEnabled(!startFlag);
}

// Shows the stored values of the current ports and streams, correcting (and
// writing back) what the current lists cannot show.
void quelbarInterSettingDlg::display(bool cascade, bool cif) {
    const ComboShape shape = shapeOf(cascade, cif);
    quelbar_interleaved_arg& arg = _globle_quelbar_interleaved_arg;

    // References, so a corrected port or stream is also what the change handlers use next.
    int& P = current_quelbarplus_port;
    int& S = current_quelbarplus_stream;
    // Cascade lists two ports, so a port 2 or 3 left over from isolate mode falls back to the
    // second one.
    if (cascade && P > 1) P = 1;
    quelbarplusDVPComboBox->setCurrentIndex(P);

    // The mode must be brought into range before it indexes kStreamsOfMode, and the stream only
    // afterwards. For example, mode 8 (16 streams) taken from cascade to isolate CIF is not below
    // 7, so it becomes the 2-stream byte mode; a current stream of 5 then exceeds 1 and returns to
    // 0.
    uint32_t& mode = arg.interleaved_mode[kChipQuelbarplus][P];
    if (mode >= static_cast<uint32_t>(shape.quelbarplusModes))
        mode = EVK_PROPERTIES_INTERLEAVED_MODE_2_BYTE;
    const int streams = kStreamsOfMode[mode];
    fillStreams(quelbarplusStreamComboBox, streams);
    quelbarplusModeComboBox->setCurrentIndex(static_cast<int>(mode));
    if (S > streams - 1) S = 0;
    quelbarplusStreamComboBox->setCurrentIndex(S);

    // Read only after port and stream have settled, so the value corrected belongs to the stream
    // shown. Isolate clamps to the last camera it reaches, while cascade falls back to the first.
    uint32_t& source = arg.interleaved_channel_sel[kChipQuelbarplus][P][S];
    if (!cascade && source > kLastIsolateCamera) source = kLastIsolateCamera;
    if (cascade && source > kLastCascadeCamera) source = 0;
    quelbarplusSourceComboBox->setCurrentIndex(static_cast<int>(source));

    uint32_t hbi = arg.interleaved_hbi[P];
    // The CIF list starts at 15. An HBI of 10 set under D1 is raised to 15 and shown as item 0; an
    // HBI of 20 is item 5 here and item 13 under D1.
    if (cif && hbi < kCifFirstHbi) hbi = kCifFirstHbi;
    quelbarplusHBIComboBox->setCurrentIndex(static_cast<int>(hbi) -
                                            (cif ? kCifFirstHbi : kD1FirstHbi));
    // The alternate HBI follows the main one, so showing a port overwrites an alternate value that
    // differed.
    arg.interleaved_hbi[P] = arg.interleaved_alt_hbi[P] = hbi;

    const uint32_t vbi = arg.interleaved_f0_vbi[P];
    quelbarplusVBIComboBox->setCurrentIndex(static_cast<int>(vbi) - kFirstVbi);
    // The first field's VBI is the master: its alternate gets the same value and the second
    // field's pair gets one more. A stored 10 is shown as item 6 and gives 11 for the second
    // field.
    arg.interleaved_f0_vbi[P] = arg.interleaved_alt_f0_vbi[P] = vbi;
    arg.interleaved_f1_vbi[P] = arg.interleaved_alt_f1_vbi[P] = vbi + 1;

    // Undoes the offset that quelbarplusRateChanged() adds: stored rate 2 selects item 1, 54MHZ.
    quelbarplusRateComboBox->setCurrentIndex(static_cast<int>(arg.interleaved_output_rate[P]) - 1);
    // One clock serves all ports, hence no port index. 108 MHz is item 24, counted from 84.
    quelbarplusPLLComboBox->setCurrentIndex(static_cast<int>(arg.interleaved_pll_freq) -
                                            kFirstPllMHz);

    int& Q = current_quelbar_port;
    const int T = current_quelbar_stream;
    if (cascade && Q > 1) Q = 1;
    quelbarDVPComboBox->setCurrentIndex(Q);
    quelbarStreamComboBox->setCurrentIndex(T);

    uint32_t& quelbarMode = arg.interleaved_mode[kChipQuelbar][Q];
    // Unlike the Quelbar+ mode, which restarts at the first item, a Quelbar mode beyond the list
    // goes to the last one, 4-stream line.
    if (quelbarMode > kQuelbarModes - 1) quelbarMode = kQuelbarModes - 1;
    quelbarModeComboBox->setCurrentIndex(static_cast<int>(quelbarMode));

    uint32_t& quelbarSource = arg.interleaved_channel_sel[kChipQuelbar][Q][T];
    if (!cascade && quelbarSource > kLastIsolateCamera) quelbarSource = kLastIsolateCamera;
    if (cascade && cif && quelbarSource > kLastIsolateCamera) quelbarSource = 0;
    quelbarSourceComboBox->setCurrentIndex(static_cast<int>(quelbarSource));

    if (!cascade) isolateRangeCheck();
}

// In isolate mode the Quelbar+ chip reaches cameras 1-8 only, on every port,
// so the sources of all its ports are brought into range, not just the one
// shown; the caller tells the user when anything changed.
void quelbarInterSettingDlg::isolateRangeCheck() {
    // Iterates by reference, so the working copy itself changes. A source of 12 becomes 7, the
    // eighth camera; streams past the eighth keep their values.
    for (auto& port : _globle_quelbar_interleaved_arg.interleaved_channel_sel[kChipQuelbarplus]) {
        for (int stream = 0; stream < kIsolateCheckedStreams; ++stream) {
            if (port[stream] > kLastIsolateCamera) {
                port[stream] = kLastIsolateCamera;
                videoSourceOut = true;
            }
        }
    }
}

// For changes that leave the lists of ports, modes and cameras valid. display() still refills the
// stream list and sets indexes, so the handlers have to be silenced. The flag is cleared at the
// end, so do not call this in the middle of another refresh.
void quelbarInterSettingDlg::displayQuiet() {
    refreshing = true;
    displayCurrent();
    refreshing = false;
}

void quelbarInterSettingDlg::isolateRadioChecked() {
    if (refreshing) return;
    inter_connection_mode = isolateRadioButton->isChecked()
                                ? EVK_PROPERTIES_INTER_CONNECTION_MODE_ISOLATE
                                : EVK_PROPERTIES_INTER_CONNECTION_MODE_CASCADE;
    // Any display in isolate mode can set this flag, so it is cleared first to keep an earlier
    // refresh from raising the message now.
    videoSourceOut = false;
    updateAllControl();
    if (videoSourceOut)
        uishared::showInformation(
            this,
            tr("The video sources are out of the range for isolate mode(The camera must be "
               "from camera1 to camera8), they have been set to camera8 by default."),
            "quelbarInterSettingDlg");
    videoSourceOut = false;
}

void quelbarInterSettingDlg::interleavedSetup() {
    // Unlike the edit handlers, this announces the state even when nothing has changed.
    if (refreshing) return;
    emit changeInterSetting();
}

void quelbarInterSettingDlg::videoSizeChanged(int index) {
    if (refreshing) return;
    // Choosing the size already stored would only refill the lists and send a needless signal.
    if (static_cast<uint32_t>(index) == _globle_quelbar_interleaved_arg.interleaved_video_size)
        return;
    _globle_quelbar_interleaved_arg.interleaved_video_size = static_cast<uint32_t>(index);
    refreshing = true;
    // The size decides both the mode list and the first HBI, so the lists are rebuilt. The signal
    // follows the display, so a listener that calls getPrivateData() gets the corrected values.
    fillCurrent();
    displayCurrent();
    refreshing = false;
    emit changeInterSetting();
}

void quelbarInterSettingDlg::quelbarplusDVPChanged(int index) {
    // The port and stream index the working copy's arrays; "no item" is no choice.
    if (refreshing || index < 0 || index == current_quelbarplus_port) return;
    // Moving to another port or stream changes what is shown, not a setting, so these four
    // selection handlers send no signal.
    current_quelbarplus_port = index;
    displayQuiet();
}

void quelbarInterSettingDlg::quelbarplusStreamChanged(int index) {
    // The port and stream index the working copy's arrays; "no item" is no choice.
    if (refreshing || index < 0 || index == current_quelbarplus_stream) return;
    current_quelbarplus_stream = index;
    displayQuiet();
}

void quelbarInterSettingDlg::quelbarDVPChanged(int index) {
    // The port and stream index the working copy's arrays; "no item" is no choice.
    if (refreshing || index < 0 || index == current_quelbar_port) return;
    current_quelbar_port = index;
    displayQuiet();
}

void quelbarInterSettingDlg::quelbarStreamChanged(int index) {
    // The port and stream index the working copy's arrays; "no item" is no choice.
    if (refreshing || index < 0 || index == current_quelbar_stream) return;
    current_quelbar_stream = index;
    displayQuiet();
}

void quelbarInterSettingDlg::quelbarplusModeChanged(int index) {
    if (refreshing) return;
    _globle_quelbar_interleaved_arg.interleaved_mode[kChipQuelbarplus][current_quelbarplus_port] =
        static_cast<uint32_t>(index);
    // The new mode may carry fewer streams, so the stream list is rebuilt before the signal. Going
    // from four streams to two with the fourth selected returns to the first, and its camera is
    // shown.
    displayQuiet();
    emit changeInterSetting();
}

// No redisplay is needed, because the Quelbar stream list always has two items whatever the mode.
void quelbarInterSettingDlg::quelbarModeChanged(int index) {
    if (refreshing) return;
    _globle_quelbar_interleaved_arg.interleaved_mode[kChipQuelbar][current_quelbar_port] =
        static_cast<uint32_t>(index);
    emit changeInterSetting();
}

void quelbarInterSettingDlg::quelbarplusSourceChanged(int index) {
    if (refreshing) return;
    // The list index is stored as the zero-based camera number, so the third item is saved as 2.
    _globle_quelbar_interleaved_arg
        .interleaved_channel_sel[kChipQuelbarplus][current_quelbarplus_port]
                                [current_quelbarplus_stream] = static_cast<uint32_t>(index);
    emit changeInterSetting();
}

void quelbarInterSettingDlg::quelbarSourceChanged(int index) {
    if (refreshing) return;
    _globle_quelbar_interleaved_arg
        .interleaved_channel_sel[kChipQuelbar][current_quelbar_port][current_quelbar_stream] =
        static_cast<uint32_t>(index);
    emit changeInterSetting();
}

void quelbarInterSettingDlg::quelbarplusHBIChanged(int index) {
    if (refreshing) return;
    quelbar_interleaved_arg& arg = _globle_quelbar_interleaved_arg;
    // The offset must match the one the list was filled with: item 5 means 12 under D1 but 20
    // under CIF.
    const uint32_t hbi = static_cast<uint32_t>(
        index + (arg.interleaved_video_size == 0 ? kD1FirstHbi : kCifFirstHbi));
    arg.interleaved_hbi[current_quelbarplus_port] =
        arg.interleaved_alt_hbi[current_quelbarplus_port] = hbi;
    emit changeInterSetting();
}

void quelbarInterSettingDlg::quelbarplusVBIChanged(int index) {
    if (refreshing) return;
    quelbar_interleaved_arg& arg = _globle_quelbar_interleaved_arg;
    const int P = current_quelbarplus_port;
    // Keeps the same relation as display(): both first-field values are equal and both
    // second-field values are one higher.
    arg.interleaved_f0_vbi[P] = arg.interleaved_alt_f0_vbi[P] =
        static_cast<uint32_t>(index + kFirstVbi);
    arg.interleaved_f1_vbi[P] = arg.interleaved_alt_f1_vbi[P] =
        static_cast<uint32_t>(index + kFirstVbi + 1);
    emit changeInterSetting();
}

void quelbarInterSettingDlg::quelbarplusRateChanged(int index) {
    if (refreshing) return;
    // Rates are stored from 1, so item 0 is saved as 1.
    _globle_quelbar_interleaved_arg.interleaved_output_rate[current_quelbarplus_port] =
        static_cast<uint32_t>(index + 1);
    emit changeInterSetting();
}

void quelbarInterSettingDlg::quelbarplusPLLChanged(int index) {
    if (refreshing) return;
    // Applies to every port, since the clock is stored once. Item 24 is saved as 108.
    _globle_quelbar_interleaved_arg.interleaved_pll_freq =
        static_cast<uint32_t>(index + kFirstPllMHz);
    emit changeInterSetting();
}

void quelbarInterSettingDlg::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) m_ui->retranslateUi(this);
}
