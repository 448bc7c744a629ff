// Pieces of the user interface that every window of xNomvex shares: the
// group-box look, the camera lists, the information box, bringing a window
// up and the console lines.
#pragma once

#include <QString>

class QComboBox;
class QWidget;

namespace uishared {

// Title of every information box the program shows.
inline constexpr const char* kInformationTitle = "QMessageBox::information()";

// Style sheet of all group boxes: vertical gradient #E0E0E0 -> #FFFFFF,
// 2-pixel gray border with 5-pixel rounded corners, title centred on the
// top edge.
QString groupBoxStyleSheet();

// Gives every QGroupBox below `root` (and `root` itself when it is one) the
// shared style sheet.
void styleGroupBoxes(QWidget* root);

// Appends "Camera1" ... "Camera<count>" to `list` (count 8 or 16).
void addCameraItems(QComboBox* list, int count = 16);

// Shows the modal information box: title "QMessageBox::information()",
// the given text, a single OK button. `context` is the translation context
// of the title (the calling class). Returns when the user has pressed OK.
void showInformation(QWidget* parent, const QString& text, const char* context = "xNomvex");

// Shows a top-level window, or brings it to the front when it is open.
void bringUp(QWidget* window);

// Writes `text` to standard output as it is (it carries its own line end)
// and flushes, so the line is there even when the program is killed.
void printLine(const char* text);

}  // namespace uishared
