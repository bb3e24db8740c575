#include "ui/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace enc {

namespace {
MessageHandler& messageHandler() {
    static MessageHandler handler;
    return handler;
}
FileDialogHandler& fileDialogHandler() {
    static FileDialogHandler handler;
    return handler;
}
}  // namespace

void setMessageHandler(MessageHandler handler) { messageHandler() = std::move(handler); }
void setFileDialogHandler(FileDialogHandler handler) { fileDialogHandler() = std::move(handler); }

void showMessage(MessageKind kind, const QString& text, const QString& caption, QWidget* parent) {
    if (messageHandler()) {
        messageHandler()(kind, caption, text);
        return;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title = caption;
    switch (kind) {
    case MessageKind::Information:
        icon = QMessageBox::Information;
        title = QStringLiteral("Información");
        break;
    case MessageKind::Warning:
        icon = QMessageBox::Warning;
        title = QStringLiteral("Aviso");
        break;
    case MessageKind::Error:
        icon = QMessageBox::Critical;
        title = QStringLiteral("Error");
        break;
    case MessageKind::BoxError: icon = QMessageBox::Critical; break;
    case MessageKind::Box: break;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

QString chooseOpenFile(QWidget* parent, const QString& caption, const QString& filter,
                       const QString& startFolder) {
    if (fileDialogHandler()) return fileDialogHandler()(FileDialogKind::Open, caption, filter);
    return QFileDialog::getOpenFileName(parent, caption, startFolder, filter);
}

QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& filter,
                       const QString& startFolder) {
    if (fileDialogHandler()) return fileDialogHandler()(FileDialogKind::Save, caption, filter);
    return QFileDialog::getSaveFileName(parent, caption, startFolder, filter);
}

QString chooseFolder(QWidget* parent, const QString& caption, const QString& startFolder) {
    if (fileDialogHandler()) return fileDialogHandler()(FileDialogKind::Folder, caption, QString());
    return QFileDialog::getExistingDirectory(parent, caption, startFolder);
}

QString qtFilterFromClassic(const QString& classic) {
    const QStringList parts = classic.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        const QString patterns =
            parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        // Qt reads the patterns from the last parentheses; keep the description's own ones
        // only when they already say the same.
        if (!description.endsWith(QLatin1Char(')')) || !description.contains(patterns))
            description += QStringLiteral(" (") + patterns + QLatin1Char(')');
        filters << description;
    }
    return filters.join(QStringLiteral(";;"));
}

}  // namespace enc
