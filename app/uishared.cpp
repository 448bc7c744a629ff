/*
 * Gives the windows one look and one way to speak to the user: it styles group boxes, fills camera
 * lists, shows messages, raises windows and writes console lines. The functions keep no state
 * between calls and need no set order among themselves.
 */
#include "uishared.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QMessageBox>
#include <cstdio>

namespace uishared {

QString groupBoxStyleSheet() {
    return QStringLiteral(
        "QGroupBox {\n"
        "    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,\n"
        "                                      stop: 0 #E0E0E0, stop: 1 #FFFFFF);\n"
        "    border: 2px solid gray;\n"
        "    border-radius: 5px;\n"
        "    margin-top: 1ex;\n"
        "}\n"
        "QGroupBox::title {\n"
        "    subcontrol-origin: margin;\n"
        "    subcontrol-position: top center;\n"
        "    padding: 0 3px;\n"
        "}\n");
}

void styleGroupBoxes(QWidget* root) {
    if (!root) return;
    const QString sheet = groupBoxStyleSheet();
    if (auto* box = qobject_cast<QGroupBox*>(root)) box->setStyleSheet(sheet);
    // findChildren searches below root at any depth but leaves out root itself, hence the separate
    // cast above.
    for (QGroupBox* box : root->findChildren<QGroupBox*>()) box->setStyleSheet(sheet);
}

void addCameraItems(QComboBox* list, int count) {
    // Numbers start at 1: a count of 8 gives Camera1 to Camera8, a count of 0 adds nothing.
    for (int i = 1; i <= count; ++i) list->addItem(QStringLiteral("Camera%1").arg(i));
}

void showInformation(QWidget* parent, const QString& text, const char* context) {
    QMessageBox::information(parent, QCoreApplication::translate(context, kInformationTitle), text,
                             QMessageBox::Ok);
}

void bringUp(QWidget* window) {
    // On a window that is already visible show() changes nothing, so raising and activating do the
    // work then.
    window->show();
    window->raise();
    window->activateWindow();
}

void printLine(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

}  // namespace uishared
