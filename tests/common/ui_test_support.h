#pragma once
// Helpers for window tests: message boxes and file dialogs answered without a display.
#include <QString>
#include <QStringList>
#include <vector>

#include "test_support.h"
#include "ui/dialogs.h"

class QWidget;

namespace enc::test {

// Records every message box instead of showing it, for the life of the object.
struct ShownMessage {
    MessageKind kind;
    QString caption;
    QString text;
};
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;
    const std::vector<ShownMessage>& messages() const { return messages_; }
    void clear() { messages_.clear(); }
    // The texts of the messages shown, in order.
    QStringList texts() const;

private:
    std::vector<ShownMessage> messages_;
};

// Answers file dialogs with the given paths in turn (an empty string cancels).
class FileDialogAnswers {
public:
    explicit FileDialogAnswers(QStringList answers);
    ~FileDialogAnswers();
    FileDialogAnswers(const FileDialogAnswers&) = delete;
    FileDialogAnswers& operator=(const FileDialogAnswers&) = delete;
    int asked() const { return asked_; }

private:
    QStringList answers_;
    int asked_ = 0;
};

}  // namespace enc::test

namespace enc::test {
// When ENC_SCREENSHOT_DIR is set, saves a picture of WIDGET there as NAME.png (for looking at
// the windows under a real display server).
void saveScreenshotIfAsked(QWidget* widget, const QString& name);
}  // namespace enc::test
