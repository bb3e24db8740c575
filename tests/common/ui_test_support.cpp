#include "ui_test_support.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace enc::test {

MessageRecorder::MessageRecorder() {
    setMessageHandler([this](MessageKind kind, const QString& caption, const QString& text) {
        messages_.push_back({kind, caption, text});
    });
}
MessageRecorder::~MessageRecorder() { setMessageHandler({}); }

QStringList MessageRecorder::texts() const {
    QStringList texts;
    for (const auto& m : messages_) texts << m.text;
    return texts;
}

FileDialogAnswers::FileDialogAnswers(QStringList answers) : answers_(std::move(answers)) {
    setFileDialogHandler([this](FileDialogKind, const QString&, const QString&) {
        ++asked_;
        return answers_.isEmpty() ? QString() : answers_.takeFirst();
    });
}
FileDialogAnswers::~FileDialogAnswers() { setFileDialogHandler({}); }

}  // namespace enc::test

namespace enc::test {
void saveScreenshotIfAsked(QWidget* widget, const QString& name) {
    const QString folder = qEnvironmentVariable("ENC_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}
}  // namespace enc::test
