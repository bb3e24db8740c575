// The floor the window program's start-up is measured against (bench/run_startup.sh): one small
// dialog, in a program that loads the same libraries the window program does.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Encuadrometro")));
    dialog.show();
    return app.exec();
}
