// Keys a user expects to work in the main window.
#include <gtest/gtest.h>
#include <QAction>
#include <QDir>
#include <QLibraryInfo>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>

#include "lang/language.h"
#include "main_window_fixture.h"
#include "ui/preview_page.h"

namespace enc::test {
namespace {

using MainWindowKeys = MainWindowTest;

TEST_F(MainWindowKeys, EnterPressesCalcularAndGoesToTheFrame) {
    QSignalSpy calculated(ui->BitBtn1, &QPushButton::clicked);
    ui->Edit1->setFocus();
    QTest::keyClick(ui->Edit1, Qt::Key_Return);
    EXPECT_EQ(calculated.count(), 1);
    QTest::keyClick(ui->Edit1, Qt::Key_Enter);
    EXPECT_EQ(calculated.count(), 2);

    QSignalSpy wentToFrame(preview->Button7, &QPushButton::clicked);
    QTest::keyClick(preview->Edit22, Qt::Key_Return);
    EXPECT_EQ(wentToFrame.count(), 1);
}

TEST_F(MainWindowKeys, DigitBoxesDropOnlyPrintableNonDigits) {
    for (QLineEdit* box : {ui->Edit10, ui->Edit15}) {
        SCOPED_TRACE(box->objectName().toStdString());
        box->clear();
        QTest::keyClicks(box, QStringLiteral("1a2,3 4"));
        EXPECT_EQ(box->text(), "1234");
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);  // select all
        QTest::keyClick(box, Qt::Key_Delete);
        EXPECT_EQ(box->text(), "");
    }
}

TEST_F(MainWindowKeys, ATargetBeyondThirtyTwoBitsIsNoSize) {
    typeWorkedExample();
    ui->Edit10->setText(QStringLiteral("99999999999"));
    calculate();
    EXPECT_EQ(messageTexts(), QStringList{messageText(QStringLiteral("M22"))});
    EXPECT_FALSE(planComputed());
}

TEST_F(MainWindowKeys, FiguresBeyondThirtyTwoBitsAreRefusedAndTheOtherInputsStay) {
    struct Case {
        const char* what;
        QLineEdit* box;
        const char* text;
        const char* message;  // empty: the plan is made
    };
    const Case cases[] = {
        {"target at the bound", ui->Edit10, "2147483647", ""},
        {"target beyond", ui->Edit10, "2147483648", "M22"},
        {"target far beyond", ui->Edit10, "99999999999999999999", "M22"},
        {"audio beyond", ui->Edit15, "2147483648", "M21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        typeWorkedExample();
        ui->Pestaud->setCurrentIndex(0);
        ui->Edit15->setText(QStringLiteral("100000"));
        ui->Edit10->setText(QStringLiteral("700000"));
        c.box->setText(QString::fromLatin1(c.text));
        messages.clear();
        calculate();
        if (*c.message == 0) {
            EXPECT_EQ(messageTexts(), QStringList());
            EXPECT_TRUE(planComputed());
            continue;
        }
        EXPECT_EQ(messageTexts(), QStringList{messageText(QString::fromLatin1(c.message))});
        EXPECT_FALSE(planComputed());
        EXPECT_TRUE(ui->Edit11->text().isEmpty()) << "no figures from an overflow";
        EXPECT_EQ(ui->ComboBox1->currentIndex(), 14) << "the aspect ratio chosen stays";
        if (c.box != ui->Edit10) {
            EXPECT_EQ(ui->Edit10->text(), "700000");
        }
    }
}

TEST_F(MainWindowKeys, QtsOwnButtonsSpeakTheLanguageInForce) {
    const QDir qtTranslations(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (!qtTranslations.exists(QStringLiteral("qtbase_es.qm"))) GTEST_SKIP() << "no Qt translations here";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancelar");
    for (QAction* item : ui->Idioma1->actions())
        if (item->text() == QLatin1String("English")) item->trigger();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

}  // namespace
}  // namespace enc::test
