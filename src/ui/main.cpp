#include <QApplication>
#include <QFont>

#include "ui/forms.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Encuadrometro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Encuadrometro"));
    QApplication::setQuitOnLastWindowClosed(false);
    QFont font = QApplication::font();
    font.setPointSize(8);
    QApplication::setFont(font);

    const auto forms = enc::createForms();
    QObject::connect(forms->Form1, &TForm1::closed, &app, &QApplication::quit, Qt::QueuedConnection);
    forms->Form1->show();
    return app.exec();
}
