// The about box, the manual (F1), the maker's web link and the folders the file dialogs remember.
#include <gtest/gtest.h>
#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

#include "lang/language.h"
#include "platform/paths.h"
#include "platform/user_settings.h"
#include "ui/forms.h"
#include "ui/widget_text.h"
#include "ui_test_support.h"

namespace enc::test {
namespace {

// Takes the URLs the program hands to the desktop instead of starting a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "take");
    }
    ~UrlCatcher() override {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> urls;
public slots:
    void take(const QUrl& url) { urls << url; }
};

// The program's windows over a program folder whose path holds blanks, with their own user
// settings; URLs caught, messages recorded.
class HelpLinks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        programDir = scratch.path() + QStringLiteral("/Mis programas/Encuadrometro 1/");
        copyResources(programDir);
        setProgramFolder(programDir);
        qputenv("ENCUADROMETRO_REGISTRY",
                (scratch.path() + QStringLiteral("/config/registry.reg")).toLocal8Bit());
    }
    void TearDown() override {
        forms.reset();
        setProgramFolder(QString());
        qunsetenv("ENCUADROMETRO_REGISTRY");
    }
    static void copyResources(const QString& to) {
        const QDir from(QStringLiteral(ENC_SOURCE_DIR "/resources"));
        QDir().mkpath(to + QStringLiteral("languages"));
        for (const QString& name : from.entryList(QDir::Files)) QFile::copy(from.filePath(name), to + name);
        for (const QString& name : QDir(from.filePath(QStringLiteral("languages"))).entryList(QDir::Files))
            QFile::copy(from.filePath(QStringLiteral("languages/") + name),
                        to + QStringLiteral("languages/") + name);
    }
    void start() {
        forms = createForms();
        forms->Form1->show();
    }
    QAction* action(const char* name) const {
        auto* a = forms->Form1->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }

    QTemporaryDir scratch;
    QString programDir;
    MessageRecorder messages;
    UrlCatcher catcher;
    std::unique_ptr<Forms> forms;
};

TEST_F(HelpLinks, ManualOpensThroughTheDesktopInTheLanguageInForce) {
    start();
    action("Manual1")->trigger();
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toLocalFile(), programDir + QStringLiteral("ManualSpanish.html"));
    EXPECT_TRUE(catcher.urls[0].toString(QUrl::FullyEncoded).contains(QStringLiteral("Mis%20programas")));
    EXPECT_EQ(action("Manual1")->shortcut(), QKeySequence(Qt::Key_F1));

    auto english = openLanguageFile(QStringLiteral("languages/English.ini"));
    ASSERT_TRUE(english);
    setCurrentLanguageFile(std::move(*english));
    action("Manual1")->trigger();
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[1].toLocalFile(), programDir + QStringLiteral("ManualEnglish.html"));
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(HelpLinks, MissingManualIsReportedWithItsPath) {
    QFile::remove(programDir + QStringLiteral("ManualSpanish.html"));
    start();
    action("Manual1")->trigger();
    EXPECT_TRUE(catcher.urls.isEmpty());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_TRUE(messages.messages()[0].text.startsWith(QStringLiteral("No se encuentra el manual:")));
    EXPECT_TRUE(messages.messages()[0].text.endsWith(programDir + QStringLiteral("ManualSpanish.html")));
}

TEST_F(HelpLinks, AboutBoxPlaysTheAnimationCentredAndOkClosesIt) {
    start();
    TForm4* about = forms->Form4;
    action("Acercade1")->trigger();
    ASSERT_TRUE(about->isVisible());
    EXPECT_TRUE(about->isModal());
    EXPECT_EQ(about->size(), QSize(418, 379));
    EXPECT_EQ(about->GroupBox1->title(), QStringLiteral("Creditos"));
    EXPECT_EQ(about->flash->size(), QSize(370, 290));
    ASSERT_NE(about->movie(), nullptr);
    EXPECT_TRUE(about->movie()->isValid());
    EXPECT_GT(about->movie()->frameCount(), 1);
    EXPECT_EQ(about->movie()->state(), QMovie::Running);
    const QRect screen = about->screen()->geometry();
    EXPECT_NEAR(about->frameGeometry().center().x(), screen.center().x(), 1);
    EXPECT_NEAR(about->frameGeometry().center().y(), screen.center().y(), 1);

    QTest::mouseClick(about->BitBtn1, Qt::LeftButton);
    EXPECT_FALSE(about->isVisible());
    EXPECT_TRUE(forms->Form1->isVisible());

    // Shown again: from the first frame.
    action("Acercade1")->trigger();
    EXPECT_EQ(about->movie()->state(), QMovie::Running);
    EXPECT_LE(about->movie()->currentFrameNumber(), 1);
    about->close();
}

TEST_F(HelpLinks, AboutBoxNamesAMissingAnimation) {
    QFile::remove(programDir + QStringLiteral("about.gif"));
    start();
    action("Acercade1")->trigger();
    EXPECT_TRUE(forms->Form4->flash->text().contains(programDir + QStringLiteral("about.gif")));
    forms->Form4->close();
}

TEST_F(HelpLinks, WebLinkFollowsTheSetting) {
    start();
    auto* link = forms->Form1->findChild<QLabel*>(QStringLiteral("Label19"));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->text().isEmpty());
    EXPECT_NE(link->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_TRUE(catcher.urls.isEmpty());
    forms.reset();

    {
        QSettings settings(userSettingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Program/WebAddress"),
                          QStringLiteral("https://example.org/encuadrometro"));
    }
    start();
    link = forms->Form1->findChild<QLabel*>(QStringLiteral("Label19"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), QStringLiteral("https://example.org/encuadrometro"));
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], QUrl(QStringLiteral("https://example.org/encuadrometro")));
}

TEST_F(HelpLinks, FileDialogsRememberTheirLastFolderPerWindow) {
    const QString films = scratch.path() + QStringLiteral("/Películas con blancos");
    QDir().mkpath(films);
    QObject window;
    window.setObjectName(QStringLiteral("Form1"));
    FileDialogSpec open(QStringLiteral("OpenDialog"), &window);
    FileDialogSpec other(QStringLiteral("OpenDialog2"), &window);
    EXPECT_TRUE(lastFolder(open.memoryKey()).isEmpty());
    {
        FileDialogAnswers answers({films + QStringLiteral("/film.d2v"), QString()});
        EXPECT_TRUE(open.execOpen(nullptr));
        EXPECT_FALSE(open.execOpen(nullptr));  // a cancel forgets nothing
    }
    EXPECT_EQ(open.memoryKey(), QStringLiteral("Form1.OpenDialog"));
    EXPECT_EQ(lastFolder(QStringLiteral("Form1.OpenDialog")), films);
    EXPECT_TRUE(lastFolder(other.memoryKey()).isEmpty());
    EXPECT_TRUE(QFile::exists(scratch.path() + QStringLiteral("/config/settings.ini")));

    // A folder that has gone is not offered again.
    QDir(films).removeRecursively();
    EXPECT_TRUE(lastFolder(QStringLiteral("Form1.OpenDialog")).isEmpty());
}

}  // namespace
}  // namespace enc::test

#include "help_links_test.moc"
