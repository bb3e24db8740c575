// Start-up, reset, tabs, menus and languages of the main window.
#include <gtest/gtest.h>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTabWidget>

#include "lang/language.h"
#include "main_window_fixture.h"
#include "platform/files.h"
#include "ui/translate_form.h"
#include "ui/updown.h"
#include "ui/widget_text.h"

namespace enc::test {
namespace {

class MainWindow : public MainWindowTest {
protected:
    QAction* languageItem(const QString& caption) {
        for (QAction* a : ui->Idioma1->actions())
            if (a->text() == caption) return a;
        return nullptr;
    }
};

TEST_F(MainWindow, CreatesTheNineteenWindowsInOrder) {
    const QStringList captions = {"Encuadrometro 0.9.4",
                                  "Guardar avs",
                                  "Crop",
                                  "About",
                                  "Configurar avs2avi",
                                  "Editar script avs",
                                  "Datos utiles en la  Codificacion"};
    const auto windows = forms->all();
    ASSERT_EQ(windows.size(), 19);
    for (int i = 0; i < windows.size(); ++i)
        EXPECT_EQ(windows[i]->objectName(), QStringLiteral("Form%1").arg(i + 1));
    // Spanish.ini gives the same captions as the built-in ones.
    for (int i = 0; i < captions.size(); ++i) EXPECT_EQ(windows[i]->windowTitle(), captions[i]);
    EXPECT_EQ(forms->Form19->windowTitle(), "Credits (Only XviD 1.0)");
    EXPECT_EQ(f1->centralWidget()->size(), QSize(674, 510));
}

TEST_F(MainWindow, StartsInItsCreationState) {
    EXPECT_EQ(languageFile(), "Spanish.ini");
    EXPECT_FALSE(languagePending());
    EXPECT_TRUE(currentLanguageFile() != nullptr);
    EXPECT_EQ(ui->ComboBox5->currentText(), "700 (80 min)");
    EXPECT_FALSE(ui->ComboBox5->isHidden());
    EXPECT_EQ(ui->ComboBox7->currentText(), "795 (80 min)");
    EXPECT_TRUE(ui->ComboBox7->isHidden());
    EXPECT_TRUE(ui->RadioButton3->isChecked());
    EXPECT_TRUE(ui->RadioButton2->isChecked());
    EXPECT_EQ(ui->Edit10->text(), "0");
    for (QLineEdit* e : {ui->Edit23, ui->Edit24, ui->Edit25, ui->Edit26}) EXPECT_EQ(e->text(), "0");
    EXPECT_EQ(advanced->ComboBox8->currentText(), "32");
    EXPECT_EQ(advanced->ComboBox9->currentText(), "16");
    EXPECT_TRUE(advanced->isHidden());
    EXPECT_FALSE(ui->GroupBox5->isHidden());
    EXPECT_FALSE(isTabPageVisible(preview));
    EXPECT_FALSE(isTabPageVisible(ui->TabSheet4));
    EXPECT_FALSE(isTabPageVisible(ui->TabSheet15));
    EXPECT_FALSE(ui->Guardarcomoavs->isEnabled());
    EXPECT_FALSE(ui->flechares->isEnabled());
    EXPECT_EQ(ui->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(forms->Form2->ComboBox1->currentText(), "Normal");
    EXPECT_EQ(forms->Form8->ComboBox2->currentText(), "Lanczos");
    EXPECT_EQ(forms->Form5->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(ui->Idioma1->actions().size(), 2);
    ASSERT_NE(languageItem(QStringLiteral("Español")), nullptr);
    EXPECT_TRUE(languageItem(QStringLiteral("Español"))->isChecked());
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(MainWindow, ResetEmptiesEverythingAndGoesBackToFirstTabs) {
    typeWorkedExample();
    calculate();
    QTest::mouseClick(ui->RadioButton4, Qt::LeftButton);
    ui->RadioButton1->setChecked(true);
    ui->PageControl2->setCurrentIndex(2);
    ui->Pestaud->setCurrentIndex(2);
    ui->pest->setCurrentIndex(1);
    film().sourceOpen = true;  // the reset closes an open source
    forms->Form15->testDone = true;
    ui->restval->trigger();

    for (QLineEdit* e : {ui->Edit1, ui->Edit11, ui->Edit12, ui->Edit15, ui->Edit19, ui->Edit21, ui->Edit23,
                         ui->Edit24, ui->Edit25, ui->Edit26})
        EXPECT_TRUE(e->text().isEmpty()) << qPrintable(e->objectName());
    for (QTabWidget* t :
         {ui->pest, ui->PageControl1, ui->PageControl3, ui->Pestaud, ui->pestaud2, ui->PageControl2})
        EXPECT_EQ(t->currentIndex(), 0) << qPrintable(t->objectName());
    EXPECT_EQ(ui->ComboBox1->placeholderText(), messageText("M03"));
    EXPECT_EQ(ui->ComboBox4->currentIndex(), -1);
    EXPECT_TRUE(ui->RadioButton2->isChecked());
    EXPECT_TRUE(ui->RadioButton3->isChecked());
    EXPECT_EQ(ui->ComboBox5->currentText(), "700 (80 min)");
    EXPECT_FALSE(film().sourceOpen);
    EXPECT_FALSE(planComputed());
    EXPECT_FALSE(forms->Form15->testDone);
    EXPECT_EQ(forms->Form15->Edit2->text(), "0");
    EXPECT_FALSE(forms->Form3->GroupBox2->isEnabled());
    EXPECT_EQ(languageFile(), "Spanish.ini");
    // "Modo 1" was checked again from "Modo 2": its click handler wrote the target size of no CDs.
    EXPECT_EQ(ui->Edit10->text(), "0");
}

TEST_F(MainWindow, SaveMenuFollowsTheSourceTab) {
    typeWorkedExample();
    calculate();
    film().sourceOpen = true;
    ui->pest->setCurrentIndex(1);
    EXPECT_TRUE(ui->Guardarcomoavs->isEnabled());
    ui->pest->setCurrentIndex(0);
    EXPECT_FALSE(ui->Guardarcomoavs->isEnabled());
    ui->pest->setCurrentIndex(1);
    EXPECT_TRUE(ui->Guardarcomoavs->isEnabled());
    planComputed() = false;
    ui->pest->setCurrentIndex(0);
    ui->pest->setCurrentIndex(1);
    EXPECT_FALSE(ui->Guardarcomoavs->isEnabled());
}

TEST_F(MainWindow, LanguageSwitchKeepsSelectionsEvenWhenItemsAreRenamed) {
    QFile renamed(folder.file(QStringLiteral("languages/Prueba.ini")));
    ASSERT_TRUE(renamed.open(QIODevice::WriteOnly));
    renamed.write(
        "[Form1]\r\nForm1.ComboBox1.items[14]=2,35 (Cinemascope)\r\nForm1.ComboBox3.items[5]=128 kbps\r\n"
        "Form1.ComboBox1.items[3]=\r\nForm1.Calcular.Caption=\r\n[Misc]\r\nM03=Choose\r\n");
    renamed.close();
    leerlenguaje();  // the menu picks up the new file
    choose(ui->ComboBox1, 14);
    choose(ui->ComboBox3, 5);
    QAction* item = languageItem(QStringLiteral("Prueba"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_EQ(ui->ComboBox1->currentIndex(), 14);
    EXPECT_EQ(ui->ComboBox1->currentText(), "2,35 (Cinemascope)");
    EXPECT_EQ(ui->ComboBox3->currentIndex(), 5);
    EXPECT_EQ(ui->ComboBox1->itemText(3), "1.48") << "an empty translation leaves the item";
    EXPECT_EQ(languagePath(), "languages\\Prueba.ini");
    EXPECT_TRUE(item->isChecked());
    EXPECT_FALSE(languageItem(QStringLiteral("Español"))->isChecked());

    languageItem(QStringLiteral("English"))->trigger();
    EXPECT_EQ(ui->BitBtn1->text(), "Calculate");
    EXPECT_EQ(ui->ComboBox1->currentIndex(), 14);
    EXPECT_EQ(forms->Form19->windowTitle(), "Credits (Only XviD 1.0)");
    f1->close();
    EXPECT_EQ(readTextLines(folder.file(QStringLiteral("lang.acl"))), QStringList{"English.ini"});
}

TEST_F(MainWindow, MissingLanguageFileShowsTheErrorBoxAndGoesOn) {
    const QString before = ui->BitBtn1->text();
    QFile::remove(folder.file(QStringLiteral("languages/English.ini")));
    languageItem(QStringLiteral("English"))->trigger();
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, "Error");
    EXPECT_EQ(messages.messages()[0].text, "No se encuentra el archivo de idioma.");
    EXPECT_EQ(currentLanguageFile(), nullptr);
    EXPECT_EQ(messageText("M19"), "");
    EXPECT_EQ(ui->BitBtn1->text(), before);
    // The window hidden and shown again (as around an encode) says nothing more.
    f1->hide();
    f1->show();
    EXPECT_EQ(messages.messages().size(), 1u);
    f1->close();
    EXPECT_EQ(readTextLines(folder.file(QStringLiteral("lang.acl"))), QStringList{"Spanish.ini"})
        << "the last language that loaded is remembered";
    QFile raw(folder.file(QStringLiteral("lang.acl")));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(raw.readAll(), QByteArray("Spanish.ini\r\n"));
}

class MainWindowWithoutLangAcl : public MainWindowTest {
protected:
    void SetUp() override {
        QFile::remove(folder.file(QStringLiteral("lang.acl")));
        start();
    }
};

TEST_F(MainWindowWithoutLangAcl, ReportsTheReadFailureAndKeepsTheMenu) {
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.messages()[0].text.contains("lang.acl"));
    EXPECT_TRUE(languagePending());
    EXPECT_EQ(ui->Idioma1->actions().size(), 2);
    // The main window comes back after an encode or a dialog: the failure was said once, and the
    // user's choices stay.
    choose(ui->ComboBox1, 14);
    for (int i = 0; i < 2; ++i) {
        f1->hide();
        f1->show();
    }
    EXPECT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(ui->ComboBox1->currentIndex(), 14);
    EXPECT_EQ(ui->Idioma1->actions().size(), 2);
    // The start-up selections are applied at the first language switch.
    ui->Idioma1->actions().first()->trigger();
    EXPECT_FALSE(languagePending());
    EXPECT_EQ(ui->ComboBox5->currentText(), "700 (80 min)");
    EXPECT_EQ(advanced->ComboBox8->currentText(), "32");
    EXPECT_EQ(forms->Form2->ComboBox3->currentText(), "Lanczos");
}

TEST(LanguageFiles, EveryWindowTextHasItsKeyInBothLanguages) {
    ScratchProgramFolder folder;
    MessageRecorder messages;
    const auto forms = createForms();
    for (const char* name : {"Spanish.ini", "English.ini"}) {
        const auto file =
            LanguageFile::load(folder.file(QStringLiteral("languages/") + QString::fromLatin1(name)));
        ASSERT_TRUE(file.has_value()) << name;
        for (QWidget* window : forms->translatedWindows()) {
            for (const auto& key : translationKeys(window, window->objectName())) {
                QString builtIn;
                switch (key.kind) {
                case TranslationKeyKind::WindowCaption: builtIn = window->windowTitle(); break;
                case TranslationKeyKind::Caption: builtIn = caption(key.component); break;
                case TranslationKeyKind::ComboItem:
                    builtIn = comboItem(static_cast<QComboBox*>(key.component), key.index);
                    break;
                case TranslationKeyKind::ComboText:
                    builtIn = static_cast<QComboBox*>(key.component)->placeholderText();
                    break;
                case TranslationKeyKind::Filter:
                    builtIn = static_cast<FileDialogSpec*>(key.component)->filter();
                    break;
                default: break;  // hints and memo lines: none built in
                }
                if (builtIn.isEmpty()) continue;
                EXPECT_FALSE(file->value(window->objectName(), key.key).isEmpty())
                    << name << ": " << qPrintable(key.key);
            }
        }
        for (int m = 1; m <= 27; ++m) {
            if (m == 5 || m == 23 || m == 24) continue;
            const QString key = QStringLiteral("M%1").arg(m, 2, 10, QLatin1Char('0'));
            EXPECT_FALSE(file->value(QStringLiteral("Misc"), key).isEmpty())
                << name << ": " << qPrintable(key);
        }
    }
}

}  // namespace
}  // namespace enc::test
