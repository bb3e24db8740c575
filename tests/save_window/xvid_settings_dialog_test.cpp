// Our XviD settings dialog over the registry store, and the snapshot step that opens it when the
// codec's key is missing.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include "lang/language.h"
#include "platform/numbers.h"
#include "save_window_fixture.h"
#include "ui/translate_form.h"
#include "ui/widget_text.h"
#include "ui/xvid_settings_dialog.h"

namespace enc::test {
namespace {

class XvidDialog : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ScratchProgramFolder folder;
    MessageRecorder messages;
    Registry registry{dir.filePath(QStringLiteral("registry.reg"))};

    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    template <typename W>
    static W* get(XvidSettingsDialog& dialog, const char* name) {
        auto* w = qobject_cast<W*>(dialog.control(QString::fromLatin1(name)));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

TEST_F(XvidDialog, EmptyKeyShowsTheCodecDefaults) {
    for (const XvidGeneration generation : {XvidGeneration::DevApi4, XvidGeneration::DevApi3}) {
        XvidSettingsDialog dialog(registry, generation);
        EXPECT_EQ(dialog.settings(), xvidDefaults(generation)) << qPrintable(xvidGenerationName(generation));
    }
    XvidSettingsDialog dialog(registry, XvidGeneration::DevApi4);
    EXPECT_EQ(get<QSpinBox>(dialog, "max_key_interval")->value(), 300);
    EXPECT_EQ(get<QComboBox>(dialog, "profile")->currentText(), "(unrestricted)");
    EXPECT_EQ(dialog.Zones->rowCount(), 1);
    EXPECT_EQ(dialog.control(QStringLiteral("min_key_interval")), nullptr);  // an old-generation value
    XvidSettingsDialog old(registry, XvidGeneration::DevApi3);
    EXPECT_EQ(get<QSpinBox>(old, "max_bframes")->value(), -1);
    EXPECT_EQ(old.Zones, nullptr);
}

TEST_F(XvidDialog, OkWritesTheEditedValues) {
    registry.writeInt(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("desired_size"), 650000);
    registry.writeInt(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("num_zones"), 3);
    {
        XvidSettingsDialog dialog(registry, XvidGeneration::DevApi4);
        EXPECT_EQ(get<QSpinBox>(dialog, "desired_size")->value(), 650000);
        EXPECT_EQ(dialog.Zones->rowCount(), 3);
        get<QComboBox>(dialog, "profile")->setCurrentText(QStringLiteral("Xvid Home"));
        get<QComboBox>(dialog, "mode")->setCurrentIndex(2);
        get<QSpinBox>(dialog, "max_bframes")->setValue(1);
        get<QSpinBox>(dialog, "motion_search")->setValue(4);
        get<QSpinBox>(dialog, "vhq_mode")->setValue(3);
        get<QSpinBox>(dialog, "max_pquant")->setValue(12);
        get<QCheckBox>(dialog, "use_bvop")->setChecked(false);
        get<QComboBox>(dialog, "quant_type")->setCurrentIndex(1);
        get<QDoubleSpinBox>(dialog, "desired_quant")->setValue(3.5);
        click(dialog.RemoveZone);
        click(dialog.AddZone);
        click(dialog.AddZone);
        dialog.Zones->item(1, 0)->setText(QStringLiteral("1500"));
        dialog.Zones->item(1, 1)->setText(QStringLiteral("1"));
        dialog.Zones->item(1, 3)->setText(formatReal(2.5));
        dialog.Zones->item(2, 0)->setText(QStringLiteral("not a frame"));  // keeps its value
        click(dialog.OkButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    registry.reload();  // what was saved to the file
    const XvidSettings stored = readXvidSettings(registry, XvidGeneration::DevApi4);
    EXPECT_EQ(stored.profile, "Xvid Home");
    EXPECT_EQ(stored.mode, 2);
    EXPECT_EQ(stored.desiredSize, 650000);
    EXPECT_EQ(stored.maxBframes, 1);
    EXPECT_EQ(stored.motionSearch, 4);
    EXPECT_EQ(stored.vhqMode, 3);
    EXPECT_EQ(stored.maxPquant, 12);
    EXPECT_EQ(stored.useBvop, 0);
    EXPECT_EQ(stored.quantType, 1);
    EXPECT_EQ(stored.desiredQuant, 350);
    ASSERT_EQ(stored.zones.size(), 4u);  // three, one removed, two added
    EXPECT_EQ(stored.zones[1].frame, 1500);
    EXPECT_EQ(stored.zones[1].mode, 1);
    EXPECT_EQ(stored.zones[1].quant, 250);
    EXPECT_EQ(stored.zones[2].frame, 0);
    EXPECT_EQ(stored.zones[2].weight, 100);
}

TEST_F(XvidDialog, CancelLeavesTheStoreUntouched) {
    {
        XvidSettingsDialog dialog(registry, XvidGeneration::DevApi4);
        get<QSpinBox>(dialog, "max_bframes")->setValue(0);
        click(dialog.AddZone);
        click(dialog.CancelButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_FALSE(registry.keyExists(RegRoot::CurrentUser, kXvidKeyPath));
    EXPECT_FALSE(QFileInfo::exists(registry.filePath()));
}

TEST_F(XvidDialog, OldGenerationWritesItsOwnNames) {
    {
        XvidSettingsDialog dialog(registry, XvidGeneration::DevApi3);
        get<QComboBox>(dialog, "mode")->setCurrentIndex(5);
        get<QSpinBox>(dialog, "kftreshold")->setValue(7);
        click(dialog.OkButton);
    }
    EXPECT_EQ(registry.readInt(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("mode")), 5);
    EXPECT_EQ(registry.readInt(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("kftreshold")), 7);
    EXPECT_TRUE(
        registry.readString(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("stats1")).has_value());
    EXPECT_FALSE(registry.value(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("num_zones")).has_value());
}

TEST_F(XvidDialog, OpensTranslatedAndToldOnceOfAnUnreadableStore) {
    const QString path = dir.filePath(QStringLiteral("broken.reg"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is no registry file\r\n");
    }
    Registry broken(path);
    ASSERT_FALSE(broken.loadMessage().isEmpty());
    auto english = LanguageFile::load(folder.file(QStringLiteral("languages/English.ini")));
    ASSERT_TRUE(english.has_value());
    setCurrentLanguageFile(std::move(*english));
    QString title;
    for (int i = 0; i < 2; ++i) {
        whenModal([&](QWidget* modal) {
            ASSERT_NE(modal, nullptr);
            title = modal->windowTitle();
            static_cast<QDialog*>(modal)->reject();
        });
        EXPECT_FALSE(configureXvid(nullptr, broken));
    }
    clearCurrentLanguageFile();
    EXPECT_EQ(title, "XviD codec settings");
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].text, broken.loadMessage());
}

TEST_F(XvidDialog, EveryTextHasItsKeyInBothLanguages) {
    for (const char* name : {"Spanish.ini", "English.ini"}) {
        const auto file =
            LanguageFile::load(folder.file(QStringLiteral("languages/") + QString::fromLatin1(name)));
        ASSERT_TRUE(file.has_value()) << name;
        const bool builtIn = QString::fromLatin1(name) == QLatin1String("Spanish.ini");
        for (const XvidGeneration generation : {XvidGeneration::DevApi4, XvidGeneration::DevApi3}) {
            XvidSettingsDialog dialog(registry, generation);
            for (const auto& key : translationKeys(&dialog, QStringLiteral("XvidSettings"))) {
                QString text;
                if (key.kind == TranslationKeyKind::WindowCaption)
                    text = dialog.windowTitle();
                else if (key.kind == TranslationKeyKind::Caption)
                    text = caption(key.component);
                else if (key.kind == TranslationKeyKind::ComboItem && key.component != dialog.profile)
                    text = comboItem(static_cast<QComboBox*>(key.component), key.index);
                if (text.isEmpty()) continue;
                const QString value = file->value(QStringLiteral("XvidSettings"), key.key);
                EXPECT_FALSE(value.isEmpty()) << name << ": " << qPrintable(key.key);
                // The Spanish file holds the built-in texts.
                if (builtIn) {
                    EXPECT_EQ(value, text) << qPrintable(key.key);
                }
            }
            for (int c = 0; dialog.Zones && c < dialog.Zones->columnCount(); ++c)
                EXPECT_FALSE(file->value(QStringLiteral("XvidSettings"),
                                         QStringLiteral("XvidSettings.Zones.columns[%1]").arg(c))
                                 .isEmpty());
        }
    }
}

class Snapshot : public SaveWindowTest {};

TEST_F(Snapshot, MissingCodecKeyIsToldAndTheDialogWritesIt) {
    bool dialogOpened = false;
    whenModal([&](QWidget* modal) {
        dialogOpened = qobject_cast<XvidSettingsDialog*>(modal) != nullptr;
        if (auto* dialog = qobject_cast<XvidSettingsDialog*>(modal)) dialog->accept();
    });
    EXPECT_EQ(f2->CopiaReg(), codecNotConfiguredText());
    EXPECT_TRUE(dialogOpened);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, "Info");
    EXPECT_EQ(messages.messages()[0].text, codecNotConfiguredText());
    EXPECT_TRUE(Registry::user().keyExists(RegRoot::CurrentUser, kXvidKeyPath));
    EXPECT_TRUE(QFileInfo::exists(snapshotPath()));

    // A changed value comes back from the snapshot.
    Registry::user().writeInt(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("mode"), 1);
    EXPECT_TRUE(f2->RestaurarReg());
    EXPECT_EQ(Registry::user().readInt(RegRoot::CurrentUser, kXvidKeyPath, QStringLiteral("mode")), 0);
    EXPECT_FALSE(QFileInfo::exists(snapshotPath()));
}

}  // namespace
}  // namespace enc::test
