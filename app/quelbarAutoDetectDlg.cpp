#include "quelbarAutoDetectDlg.h"

#include "ui_quelbarAutoDetectDlg.h"
#include "uishared.h"

#include <QEvent>
#include <QTimer>

namespace {
constexpr int kPollIntervalMs = 2000;
}  // namespace

quelbarAutoDetectDlg::quelbarAutoDetectDlg(QWidget* parent)
    : QWidget(parent), m_ui(new Ui_quelbarAutoDetectDlg) {
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
    uishared::styleGroupBoxes(this);
    auto_detect_timer = false;
    autoDetectBox = m_ui->autoDetectBox;

    // The form names the indicators after their decoder; the boxes are the
    // radios' parents.
    for (int n = 1; n <= kDecoders; ++n) {
        DecoderRow& row = rows[n - 1];
        row.ntsc = findChild<QRadioButton*>(QStringLiteral("videoDecoder%1Ntsc").arg(n));
        row.pal = findChild<QRadioButton*>(QStringLiteral("videoDecoder%1Pal").arg(n));
        row.lost = findChild<QRadioButton*>(QStringLiteral("videoDecoder%1Lost").arg(n));
        Q_ASSERT(row.ntsc && row.pal && row.lost);
        row.box = qobject_cast<QGroupBox*>(row.ntsc->parentWidget());
    }
    setRowsEnabled(false);
    connect(autoDetectBox, &QCheckBox::clicked, this, &quelbarAutoDetectDlg::autoDetectBoxClicked);

    // The timer runs for the dialog's whole life, shown or not; it only asks
    // for readings while the box is checked.
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &quelbarAutoDetectDlg::timerDone);
    timer->start(kPollIntervalMs);
}

quelbarAutoDetectDlg::~quelbarAutoDetectDlg() {
    delete m_ui;
}

void quelbarAutoDetectDlg::setRowsEnabled(bool enabled) {
    for (DecoderRow& row : rows) row.box->setEnabled(enabled);
}

void quelbarAutoDetectDlg::timerDone() {
    if (auto_detect_timer) emit detectVideoDecoder();
    timer->start(kPollIntervalMs);
}

void quelbarAutoDetectDlg::autoDetectBoxClicked() {
    auto_detect_timer = autoDetectBox->isChecked();
    setRowsEnabled(auto_detect_timer);
    if (auto_detect_timer) emit detectVideoDecoder();
}

void quelbarAutoDetectDlg::updateAllControl(int* lost, int* standard) {
    for (int n = 0; n < kDecoders; ++n) {
        QRadioButton* on = rows[n].lost;
        if (lost[n] != 0) on = standard[n] != 0 ? rows[n].pal : rows[n].ntsc;
        // The three indicators of a box exclude each other.
        on->setChecked(true);
    }
}

void quelbarAutoDetectDlg::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) m_ui->retranslateUi(this);
}
