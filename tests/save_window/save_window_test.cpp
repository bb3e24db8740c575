// The save window through its controls: creation, enabling rules, encoder choice, saving the
// script, encoders.acl and starting the outside encoders.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>

#include <sys/resource.h>
#include <csignal>

#include "lang/language.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "save_window_fixture.h"
#include "script/external_encoders.h"
#include "ui/translate_form.h"
#include "ui/widget_text.h"
#include "xvid/xvid_settings.h"

namespace enc::test {
namespace {

[[maybe_unused]] auto* const registryEnvironment = ::testing::AddGlobalTestEnvironment(new TemporaryRegistry);

class SaveWindow : public SaveWindowTest {};

TEST_F(SaveWindow, StartsWithItsCreationChoices) {
    for (QCheckBox* box : {f2->CheckBox3, f2->CheckBox4, f2->CheckBox5, f2->CheckBox6, f2->CheckBox7,
                           f2->CheckBox8, f2->CheckBox2, f2->CheckBox1})
        EXPECT_FALSE(box->isChecked()) << qPrintable(box->objectName());
    EXPECT_TRUE(f2->CheckBox9->isChecked());
    EXPECT_TRUE(f2->RadioButton17->isChecked());
    EXPECT_FALSE(f2->RadioButton15->isChecked());
    EXPECT_FALSE(f2->RadioButton14->isChecked());
    EXPECT_TRUE(f2->RadioButton21->isChecked());
    for (QWidget* w : std::initializer_list<QWidget*>{
             f2->RadioButton15, f2->RadioButton14, f2->RadioButton21, f2->RadioButton23, f2->ComboBox1,
             f2->ComboBox2, f2->ComboBox4, f2->Button5, f2->Button6, f2->Button12, f2->Edit1, f2->Edit2})
        EXPECT_FALSE(w->isEnabled()) << qPrintable(w->objectName());
    EXPECT_TRUE(f2->ComboBox3->isEnabled());
    EXPECT_EQ(f2->ComboBox1->currentText(), "Normal");
    EXPECT_EQ(f2->ComboBox2->currentIndex(), 0);
    EXPECT_EQ(f2->ComboBox3->currentText(), "Lanczos");
    EXPECT_EQ(f2->SaveDialog->filter(), "Scripts de Avisynth (*.avs)|*.avs");
    EXPECT_EQ(f2->subdialog->filter(), "Archivos de subtitulos compatibles (*.srt, *.ssa)| *.srt; *.ssa");
    EXPECT_EQ(f2->RadioButton17->text(), "Avs2Avi (YV12) (Incluido en la instalacion de  Encuadrometro)");
    // The built-in choices are what the script builder starts from.
    const ScriptChoices defaults;
    const ScriptChoices read = f2->scriptChoices();
    EXPECT_EQ(read.resize, defaults.resize);
    EXPECT_EQ(read.resizeFilter, defaults.resizeFilter);
    EXPECT_EQ(read.fluxSmoothStrength, defaults.fluxSmoothStrength);
    EXPECT_EQ(read.cleaningFilters, defaults.cleaningFilters);
}

TEST_F(SaveWindow, FilterControlsAreEnabledByTheirBoxes) {
    click(f2->CheckBox6);
    EXPECT_TRUE(f2->RadioButton21->isEnabled());
    EXPECT_TRUE(f2->RadioButton23->isEnabled());
    EXPECT_TRUE(f2->ComboBox1->isEnabled());
    EXPECT_FALSE(f2->ComboBox2->isEnabled());
    click(f2->RadioButton23);
    EXPECT_TRUE(f2->RadioButton23->isChecked());
    EXPECT_FALSE(f2->RadioButton21->isChecked());
    EXPECT_TRUE(f2->ComboBox2->isEnabled());
    EXPECT_FALSE(f2->ComboBox1->isEnabled());
    EXPECT_EQ(f2->scriptChoices().denoiser, Denoiser::Convolution3D);
    click(f2->CheckBox6);
    for (QWidget* w :
         std::initializer_list<QWidget*>{f2->RadioButton21, f2->RadioButton23, f2->ComboBox1, f2->ComboBox2})
        EXPECT_FALSE(w->isEnabled()) << qPrintable(w->objectName());
    click(f2->CheckBox6);  // back on: the list of the chosen denoiser only
    EXPECT_TRUE(f2->ComboBox2->isEnabled());
    EXPECT_FALSE(f2->ComboBox1->isEnabled());

    click(f2->CheckBox7);
    EXPECT_TRUE(f2->ComboBox4->isEnabled());
    click(f2->CheckBox7);
    EXPECT_FALSE(f2->ComboBox4->isEnabled());
    click(f2->CheckBox8);
    EXPECT_TRUE(f2->Button12->isEnabled());
    EXPECT_TRUE(f2->Edit3->isEnabled());
    click(f2->CheckBox9);
    EXPECT_FALSE(f2->ComboBox3->isEnabled());
    EXPECT_FALSE(f2->Label1->isEnabled());
}

TEST_F(SaveWindow, EncoderChoiceKeepsOneEncoder) {
    click(f2->CheckBox1);
    EXPECT_TRUE(f2->RadioButton15->isChecked());
    EXPECT_FALSE(f2->RadioButton17->isChecked());
    for (QWidget* w : std::initializer_list<QWidget*>{f2->RadioButton15, f2->RadioButton14, f2->Button5,
                                                      f2->Button6, f2->Edit1, f2->Edit2})
        EXPECT_TRUE(w->isEnabled()) << qPrintable(w->objectName());

    click(f2->RadioButton14);
    EXPECT_TRUE(f2->RadioButton14->isChecked());
    EXPECT_FALSE(f2->RadioButton15->isChecked());
    EXPECT_TRUE(f2->scriptChoices().classicVirtualDub);
    click(f2->RadioButton14);  // a second click keeps it chosen
    EXPECT_TRUE(f2->RadioButton14->isChecked());

    click(f2->RadioButton17);
    EXPECT_TRUE(f2->RadioButton17->isChecked());
    EXPECT_FALSE(f2->RadioButton14->isChecked());
    EXPECT_FALSE(f2->RadioButton15->isChecked());
    EXPECT_FALSE(f2->CheckBox1->isChecked());
    EXPECT_FALSE(f2->RadioButton15->isEnabled());
    EXPECT_FALSE(f2->Edit2->isEnabled());

    click(f2->CheckBox1);
    click(f2->CheckBox1);  // unchecking goes back to avs2avi with both outside choices cleared
    EXPECT_TRUE(f2->RadioButton17->isChecked());
    EXPECT_FALSE(f2->RadioButton15->isChecked());
    EXPECT_FALSE(f2->RadioButton14->isChecked());
}

TEST_F(SaveWindow, SaveWritesTheWorkedExample) {
    openWorkedExample();
    chooseWorkedExampleFilters();
    FileDialogAnswers answers({out(QStringLiteral("movie"))});
    click(f2->Button1);

    QFile expected(QStringLiteral(ENC_SOURCE_DIR "/tests/script/expected/worked_example.avs"));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    QByteArray want = expected.readAll();
    want.replace("{P}", programFolder().toUtf8())
        .replace("{S}", QFileInfo(filmPath()).canonicalFilePath().toUtf8());
    EXPECT_EQ(fileBytes(out(QStringLiteral("movie.avs"))), want);
    EXPECT_EQ(answers.asked(), 1);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(f2->isVisible());
}

TEST_F(SaveWindow, SavedNameEndsInAvs) {
    openWorkedExample();
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {{"x", "x.avs"}, {"x.AVS", "x.AVS"}, {"movie.txt", "movie.txt.avs"}, {"y.avs", "y.avs"}};
    for (const auto& c : cases) {
        FileDialogAnswers answers({out(QString::fromLatin1(c.chosen))});
        click(f2->Button1);
        EXPECT_TRUE(QFileInfo::exists(out(QString::fromLatin1(c.written)))) << c.chosen;
    }
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("x.AVS.avs"))));
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("movie.txt"))));
}

TEST_F(SaveWindow, CancelledSaveDialogWritesNothing) {
    openWorkedExample();
    FileDialogAnswers answers({QString()});
    click(f2->Button1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"film.d2v"});
}

TEST_F(SaveWindow, FailedWriteKeepsTheOldScript) {
    openWorkedExample();
    const QString target = out(QStringLiteral("movie.avs"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old\r\n");
    }
    // Files may not grow beyond a few bytes while saving: the write fails part way.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 16;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    {
        FileDialogAnswers answers({target});
        click(f2->Button1);
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(fileBytes(target), QByteArray("old\r\n"));
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"film.d2v", "movie.avs"}));
}

TEST_F(SaveWindow, CreditsBoxWithoutAnIntegerAbandonsTheSave) {
    openWorkedExample();
    ui->Edit25->setText(QStringLiteral("15x"));
    {
        FileDialogAnswers answers({out(QStringLiteral("movie"))});
        click(f2->Button1);
    }
    {
        FileDialogAnswers answers({out(QStringLiteral("movie"))});
        click(f2->Button2);
    }
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("movie.avs"))));
    ASSERT_EQ(messages.messages().size(), 2u);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_TRUE(messages.messages()[0].text.contains(QStringLiteral("15x")))
        << qPrintable(messages.messages()[0].text);
    EXPECT_FALSE(forms->Form5->isVisible());
}

TEST_F(SaveWindow, EncoderPathsComeBackFromTheirFile) {
    // Missing file: both boxes empty.
    EXPECT_TRUE(f2->Edit1->text().isEmpty());
    EXPECT_TRUE(f2->Edit2->text().isEmpty());

    // A file with one line fills the first box only.
    ASSERT_TRUE(writeLinesAtomically(encodersFilePath(), {QStringLiteral("/opt/vdm/VirtualDubMod.exe")}));
    f2->hide();
    f2->show();
    EXPECT_EQ(f2->Edit1->text(), "/opt/vdm/VirtualDubMod.exe");
    EXPECT_TRUE(f2->Edit2->text().isEmpty());

    // Closing writes both lines; showing again brings them back.
    FileDialogAnswers answers({QStringLiteral("/opt/vd/VirtualDub.exe")});
    click(f2->CheckBox1);
    click(f2->Button6);
    click(f2->Button3);
    EXPECT_FALSE(f2->isVisible());
    EXPECT_EQ(fileBytes(encodersFilePath()),
              QByteArray("/opt/vdm/VirtualDubMod.exe\r\n/opt/vd/VirtualDub.exe\r\n"));
    f2->Edit1->clear();
    f2->Edit2->clear();
    f2->show();
    EXPECT_EQ(f2->Edit1->text(), "/opt/vdm/VirtualDubMod.exe");
    EXPECT_EQ(f2->Edit2->text(), "/opt/vd/VirtualDub.exe");
}

TEST_F(SaveWindow, MissingOutsideEncoderIsToldAfterSaving) {
    openWorkedExample();
    click(f2->CheckBox1);
    f2->Edit1->setText(out(QStringLiteral("nowhere/VirtualDubMod.exe")));
    {
        FileDialogAnswers answers({out(QStringLiteral("mod"))});
        click(f2->Button2);
    }
    click(f2->RadioButton14);
    f2->Edit2->setText(QString());
    {
        FileDialogAnswers answers({out(QStringLiteral("classic"))});
        click(f2->Button2);
    }
    EXPECT_EQ(messageTexts(),
              (QStringList{messageText(QStringLiteral("M15")), messageText(QStringLiteral("M16"))}));
    EXPECT_FALSE(messageText(QStringLiteral("M15")).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("mod.avs"))));
    EXPECT_TRUE(fileBytes(out(QStringLiteral("classic.avs"))).endsWith("ConvertToYUY2()\r\n"));
    EXPECT_TRUE(f2->isVisible());
    EXPECT_TRUE(encoderCommandLine().isEmpty());
}

TEST_F(SaveWindow, ClassicVirtualDubStartsDetachedOnTheSavedScript) {
    openWorkedExample();
    // A stand-in for VirtualDub that writes the script it was given.
    const QString program = out(QStringLiteral("fake virtualdub"));
    const QString record = out(QStringLiteral("started.txt"));
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(record).toUtf8());
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    click(f2->CheckBox1);
    click(f2->RadioButton14);
    f2->Edit2->setText(program);
    FileDialogAnswers answers({out(QStringLiteral("film"))});
    click(f2->Button2);

    const QString script = out(QStringLiteral("film.avs"));
    EXPECT_EQ(encoderCommandLine(), QStringLiteral("\"%1\" \"%2\"").arg(program, script));
    EXPECT_EQ(messageTexts(), QStringList{messageText(QStringLiteral("M06"))});
    EXPECT_TRUE(f1->isMinimized());
    EXPECT_TRUE(f2->isVisible());
    EXPECT_TRUE(forms->Form7->isVisible());
    // The stand-in runs on its own: wait for it a while.
    for (int waited = 0; fileBytes(record) != script.toUtf8() && waited < 10000; waited += 50)
        QTest::qWait(50);
    EXPECT_EQ(fileBytes(record), script.toUtf8());
}

TEST_F(SaveWindow, Avs2aviShowsTheLauncher) {
    openWorkedExample();
    FileDialogAnswers answers({out(QStringLiteral("film"))});
    click(f2->Button2);
    // Shown without a loop of its own: the click has returned and the launcher is up.
    EXPECT_TRUE(forms->Form5->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), forms->Form5);
    EXPECT_EQ(forms->Form5->Edit3->text(), out(QStringLiteral("film.avs")));
    EXPECT_TRUE(QFileInfo::exists(out(QStringLiteral("film.avs"))));
    forms->Form5->BitBtn1->click();
    EXPECT_FALSE(forms->Form5->isVisible());
}

TEST_F(SaveWindow, Avs2aviIsToldFirstWhenTheProfileCapsThePlannedBitrate) {
    openWorkedExample();
    for (const char* profile : {"Xvid Home", "(unrestricted)"}) {
        whenModal([&](QWidget* modal) {
            if (modal) static_cast<QDialog*>(modal)->reject();
        });
        Registry::user().writeString(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("profile"),
                                     QString::fromLatin1(profile));
        ui->Edit11->setText(QStringLiteral("6000"));  // above the 4854 kbit/s "Xvid Home" allows
        messages.clear();
        FileDialogAnswers answers({out(QStringLiteral("film"))});
        click(f2->Button2);
        const bool warned = messageTexts().join(QLatin1Char('\n')).contains(QStringLiteral("4854"));
        EXPECT_EQ(warned, QString::fromLatin1(profile) == QLatin1String("Xvid Home")) << profile;
    }
}

TEST_F(SaveWindow, EditAndPreviewOpenTheirWindows) {
    openWorkedExample();
    chooseWorkedExampleFilters();
    click(f2->Button4);
    EXPECT_EQ(messageTexts(), QStringList());
    EXPECT_TRUE(forms->Form6->isVisible());
    EXPECT_FALSE(f2->isVisible());
    EXPECT_EQ(f2->sent.size(), 14);

    f2->show();
    click(f2->Button7);
    EXPECT_TRUE(forms->Form8->isVisible());
    EXPECT_EQ(f2->previewPath, programFile(QStringLiteral("prv.avs")));
    EXPECT_TRUE(fileBytes(f2->previewPath).endsWith("b+c\r\nconverttorgb32\r\n"));

    // A script opened as the source cannot be previewed.
    ui->OpenDialog->setFileName(out(QStringLiteral("film.AVS")));
    f2->hide();
    f2->show();
    EXPECT_FALSE(f2->Button7->isEnabled());
}

TEST_F(SaveWindow, SaveMenuWritesTheVideoSizeFirst) {
    f2->hide();  // the menu shows it modally
    ui->Edit19->setText(QStringLiteral("650000"));
    GuardarcomoavsClick();
    EXPECT_TRUE(f2->isVisible());
    f2->close();
    EXPECT_EQ(Registry::user().readInt(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("desired_size")),
              650000);

    ui->Edit19->setText(QStringLiteral("65x"));
    GuardarcomoavsClick();
    f2->close();
    EXPECT_EQ(Registry::user().readInt(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("desired_size")),
              650000);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(SaveWindow, EveryTextHasItsEnglishKey) {
    // The English file turns the window into English, lists and filters included.
    auto english = LanguageFile::load(folder.file(QStringLiteral("languages/English.ini")));
    ASSERT_TRUE(english.has_value());
    translateForm(f2, *english);
    EXPECT_EQ(f2->windowTitle(), "Save avs");
    EXPECT_EQ(f2->Button2->text(), "Save and compress");
    EXPECT_EQ(f2->ComboBox3->itemText(3), "Bicubic Sharp");
    EXPECT_EQ(f2->OpenDialogvd->filter(), "VirtualDub executable (Virtualdub.exe)|virtualdub.exe");
}

// ---------------------------------------------------------------------------------------------
// The outside encoders' command

TEST(ExternalEncoders, CommandLineTextAndArguments) {
    EXPECT_EQ(virtualDubCommandLine(QStringLiteral("/opt/Virtual Dub/VirtualDub.exe"),
                                    QStringLiteral("/f/my film.avs")),
              "\"/opt/Virtual Dub/VirtualDub.exe\" \"/f/my film.avs\"");
    const DetachedCommand throughWine =
        encoderCommand(QStringLiteral("/opt/vd/VirtualDub.EXE"), QStringLiteral("/f/my film.avs"),
                       QStringLiteral("/usr/bin/wine"));
    EXPECT_EQ(throughWine,
              (DetachedCommand{"/usr/bin/wine", {"/opt/vd/VirtualDub.EXE", "Z:\\f\\my film.avs"}}));
    EXPECT_EQ(encoderCommand(QStringLiteral("/opt/vd/VirtualDub.exe"), QStringLiteral("/f/a.avs"), QString()),
              (DetachedCommand{"/opt/vd/VirtualDub.exe", {"/f/a.avs"}}));
    EXPECT_EQ(encoderCommand(QStringLiteral("/usr/bin/vdub"), QStringLiteral("/f/a.avs"),
                             QStringLiteral("/usr/bin/wine")),
              (DetachedCommand{"/usr/bin/vdub", {"/f/a.avs"}}));
}

TEST(ExternalEncoders, PathsFileMissingShortOrFull) {
    ScratchProgramFolder folder(false);
    EXPECT_EQ(readEncoderPaths().virtualDubMod, QString());
    EXPECT_EQ(readEncoderPaths().virtualDub, QString());
    ASSERT_TRUE(writeEncoderPaths({QString(), QStringLiteral("/vd/VirtualDub.exe")}));
    EXPECT_EQ(readEncoderPaths().virtualDubMod, QString());
    EXPECT_EQ(readEncoderPaths().virtualDub, "/vd/VirtualDub.exe");
    EXPECT_EQ(fileBytes(encodersFilePath()), QByteArray("\r\n/vd/VirtualDub.exe\r\n"));
}

}  // namespace
}  // namespace enc::test
