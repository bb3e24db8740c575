#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

#include "platform/dialogs.h"

namespace enc::test {

// Path of a file in ../shared/fixtures.
QString fixture(const QString& relative);
// Path of a file in tests/data.
QString testData(const QString& relative);
// Path of a program in build/bin.
QString binary(const QString& name);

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

// A scratch program folder (languages/, work files) for one test; removed afterwards.
class ScratchProgramFolder {
public:
    // Copies resources/ from the source tree into the scratch folder when WITH_RESOURCES.
    explicit ScratchProgramFolder(bool withResources = true);
    ~ScratchProgramFolder();
    ScratchProgramFolder(const ScratchProgramFolder&) = delete;
    ScratchProgramFolder& operator=(const ScratchProgramFolder&) = delete;
    QString path() const { return dir_.path() + QLatin1Char('/'); }
    QString file(const QString& name) const { return path() + name; }

private:
    QTemporaryDir dir_;
};

}  // namespace enc::test
