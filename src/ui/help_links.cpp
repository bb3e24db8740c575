#include "ui/help_links.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>

#include "lang/language.h"
#include "platform/paths.h"
#include "platform/user_settings.h"
#include "ui/dialogs.h"

namespace enc {

namespace {

// A local path becomes a file URL (blanks and other signs are escaped by QUrl); anything with a
// scheme is taken as a web address.
QUrl urlFor(const QString& address) {
    if (address.startsWith(QLatin1Char('/'))) return QUrl::fromLocalFile(address);
    return QUrl::fromUserInput(address);
}

class WebLinkLabel : public QLabel {
public:
    explicit WebLinkLabel(QWidget* parent) : QLabel(parent) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            !text().isEmpty())
            AbrirURL(text(), window());
        QLabel::mouseReleaseEvent(event);
    }
};

}  // namespace

bool AbrirURL(const QString& address, QWidget* parent) {
    const QUrl url = urlFor(address);
    if (url.isValid() && QDesktopServices::openUrl(url)) return true;
    showMessage(MessageKind::Error,
                messageText(QStringLiteral("M91"), QStringLiteral("No se pudo abrir:")) +
                    QStringLiteral("\r\n") + address,
                QString(), parent);
    return false;
}

QString manualPath() {
    QString name = messageText(QStringLiteral("Manual"), QStringLiteral("ManualSpanish.html")).trimmed();
    // Only a plain file name: the language file cannot point outside the program folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        name = QStringLiteral("ManualSpanish.html");
    return programFile(name);
}

void openManual(QWidget* parent) {
    const QString path = manualPath();
    if (!QFileInfo(path).isFile()) {
        showMessage(MessageKind::Error,
                    messageText(QStringLiteral("M90"), QStringLiteral("No se encuentra el manual:")) +
                        QStringLiteral("\r\n") + path,
                    QString(), parent);
        return;
    }
    AbrirURL(path, parent);
}

QString aboutAnimationPath() { return programFile(QStringLiteral("about.gif")); }

QLabel* addWebLink(QWidget* parent, const QString& objectName, int x, int y, int width, int height) {
    auto* label = new WebLinkLabel(parent);
    label->setObjectName(objectName);
    label->setGeometry(x, y, width, height);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: blue;"));
    const QString address = makerWebAddress();
    label->setText(address);
    if (!address.isEmpty()) label->setCursor(Qt::PointingHandCursor);
    return label;
}

}  // namespace enc
