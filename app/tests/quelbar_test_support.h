// Helpers shared by the Quelbar+ dialog tests.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <cstring>
#include <initializer_list>

#include "quelbar-ioctl-config.h"

namespace quelbartest {

// A record whose every byte is a recognisable non-zero pattern, so a test can
// see which bytes a dialog wrote.
inline quelbar_all_config_arg patternedRecord() {
    quelbar_all_config_arg record;
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    for (size_t i = 0; i < sizeof record; ++i)
        bytes[i] = static_cast<unsigned char>(0x5A ^ (i * 7));
    return record;
}

// A plain record: the driver's defaults as the dialogs usually see them.
inline quelbar_all_config_arg plainRecord() {
    quelbar_all_config_arg record;
    std::memset(&record, 0, sizeof record);
    record.cbSize = QUELBAR_ALL_CONFIG_SIZE;
    return record;
}

// A span of a record's bytes that a dialog is allowed to write.
struct FieldRange {
    size_t offset;
    size_t size;
};

// Empty when `after` differs from `before` only inside `allowed`; otherwise
// names the first byte that changed elsewhere.
inline QString bytesChangedOutside(const quelbar_all_config_arg& before,
                                   const quelbar_all_config_arg& after,
                                   std::initializer_list<FieldRange> allowed) {
    const auto* a = reinterpret_cast<const unsigned char*>(&before);
    const auto* b = reinterpret_cast<const unsigned char*>(&after);
    for (size_t i = 0; i < sizeof before; ++i) {
        bool inside = false;
        for (const FieldRange& range : allowed)
            inside = inside || (i >= range.offset && i < range.offset + range.size);
        if (!inside && a[i] != b[i]) return QStringLiteral("byte %1 changed").arg(i);
    }
    return {};
}

#define QUELBAR_FIELD(member)                                                            \
    quelbartest::FieldRange {                                                            \
        offsetof(quelbar_all_config_arg, member), sizeof(quelbar_all_config_arg::member) \
    }

inline QStringList items(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
}

// Fires a QTimer's timeout as if its interval had elapsed: the test clock
// for the dialogs' announcement timers.
inline void fireTimeout(QTimer* timer) {
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

// Answers every information box that opens while it lives, keeping their
// texts. The boxes are modal, so it polls from the nested event loop.
class MessageBoxCatcher : public QObject {
public:
    MessageBoxCatcher() {
        connect(&poll_, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                titles << box->windowTitle();
                texts << box->text();
                box->accept();
            }
        });
        poll_.start(10);
    }
    QStringList titles;
    QStringList texts;

private:
    QTimer poll_;
};

}  // namespace quelbartest
