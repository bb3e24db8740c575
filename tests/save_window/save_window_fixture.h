#pragma once
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "main_window_probe.h"
#include "platform/registry.h"
#include "script/registry_snapshot.h"
#include "ui/forms.h"
#include "ui/widget_text.h"
#include "ui_test_support.h"

namespace enc::test {

// The user's registry store lives in a temporary file for the whole test program; each test
// starts with no codec key.
class TemporaryRegistry : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("ENCUADROMETRO_REGISTRY", (dir_.path() + QStringLiteral("/registry.reg")).toLocal8Bit());
    }
    static void clear() {
        Registry::user().deleteKey(RegRoot::CurrentUser, kXvidKeyPath);
        Registry::user().deleteKey(RegRoot::CurrentUser, QStringLiteral("Software\\Encuadrometro"));
    }

private:
    QTemporaryDir dir_;
};

// Runs ACT on the modal window once the event loop of the next exec() is running.
inline void whenModal(const std::function<void(QWidget*)>& act) {
    QTimer::singleShot(0, [act] { act(QApplication::activeModalWidget()); });
}

// The program's windows over a scratch folder, the main window shown (the language applied),
// the save window shown without blocking, every message recorded.
class SaveWindowTest : public ::testing::Test, protected MainWindowProbe {
protected:
    void SetUp() override {
        TemporaryRegistry::clear();
        forms = createForms();
        f1 = forms->Form1;
        attach(f1);
        f2 = forms->Form2;
        f1->show();
        f2->show();
        messages.clear();
    }
    void TearDown() override { TemporaryRegistry::clear(); }

    // Clicks near the left end, where a check box's or radio button's box and text are.
    static void click(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }

    // A .d2v source that exists, and the worked example's values in the main window.
    void openWorkedExample() {
        QFile filmFile(filmPath());
        ASSERT_TRUE(filmFile.open(QIODevice::WriteOnly));
        ui->OpenDialog->setFileName(filmPath());
        film().sourceIsD2v = true;
        film().sourceOpen = true;
        ui->Edit12->setText(QStringLiteral("640"));
        ui->Edit13->setText(QStringLiteral("272"));
        film().cropLeft = 8;
        film().cropTop = 72;
        film().cropRight = 8;
        film().cropBottom = 74;
        ui->Edit25->setText(QStringLiteral("152340"));
        ui->Edit26->setText(QStringLiteral("155000"));
    }
    // The worked example's filters: Unfilter, Undot, FluxSmooth "Normal".
    void chooseWorkedExampleFilters() {
        click(f2->CheckBox4);
        click(f2->CheckBox5);
        click(f2->CheckBox6);
    }
    QString filmPath() const { return dir.filePath(QStringLiteral("film.d2v")); }
    QString out(const QString& name) const { return dir.filePath(name); }
    QStringList messageTexts() const { return messages.texts(); }

    ScratchProgramFolder folder;
    MessageRecorder messages;
    QTemporaryDir dir;
    std::unique_ptr<Forms> forms;
    TForm1* f1 = nullptr;
    TForm2* f2 = nullptr;
};

}  // namespace enc::test
