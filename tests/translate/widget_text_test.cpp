#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/dialogs.h"
#include "ui/widget_text.h"

namespace {

using namespace enc;

TEST(WidgetText, CaptionsOfEveryKindOfComponent) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel("label");
    auto* button = new QPushButton("button");
    auto* check = new QCheckBox("check");
    auto* radio = new QRadioButton("radio");
    auto* group = new QGroupBox("group");
    auto* tabs = new QTabWidget;
    auto* page = new QWidget;
    tabs->addTab(page, "page");
    auto* edit = new QLineEdit("edit");
    for (QWidget* w :
         {static_cast<QWidget*>(label), static_cast<QWidget*>(button), static_cast<QWidget*>(check),
          static_cast<QWidget*>(radio), static_cast<QWidget*>(group), static_cast<QWidget*>(tabs),
          static_cast<QWidget*>(edit)})
        layout->addWidget(w);
    auto* menu = new QMenu("menu", &window);
    auto* action = menu->addAction("action");
    window.setWindowTitle("window");

    const QList<QObject*> withCaption{label, button, check, radio, group, page, menu, action, &window};
    for (QObject* object : withCaption) {
        ASSERT_TRUE(hasCaption(object)) << object->metaObject()->className();
        setCaption(object, QStringLiteral("new ") + caption(object));
    }
    EXPECT_EQ(label->text(), "new label");
    EXPECT_EQ(button->text(), "new button");
    EXPECT_EQ(check->text(), "new check");
    EXPECT_EQ(radio->text(), "new radio");
    EXPECT_EQ(group->title(), "new group");
    EXPECT_EQ(tabs->tabText(0), "new page");
    EXPECT_EQ(menu->title(), "new menu");
    EXPECT_EQ(action->text(), "new action");
    EXPECT_EQ(window.windowTitle(), "new window");

    EXPECT_FALSE(hasCaption(edit));
    EXPECT_FALSE(hasCaption(tabs));
    setCaption(edit, "ignored");
    EXPECT_EQ(edit->text(), "edit");

    setHint(button, "tip");
    setHint(action, "action tip");
    EXPECT_EQ(button->toolTip(), "tip");
    EXPECT_EQ(hint(action), "action tip");
    EXPECT_TRUE(hasHint(edit));
}

TEST(WidgetText, MemoLinesAreTheTextsLines) {
    QPlainTextEdit memo;
    EXPECT_EQ(memoLineCount(&memo), 0);
    memo.setPlainText("one\ntwo\n");
    EXPECT_EQ(memoLines(&memo), QStringList({"one", "two"}));
    setMemoLine(&memo, 0, "");
    setMemoLine(&memo, 5, "out of range");
    EXPECT_EQ(memoLines(&memo), QStringList({"", "two"}));
    EXPECT_EQ(memoLine(&memo, 1), "two");
    // As in the classic memo, an empty last line is not counted.
    setMemoLine(&memo, 1, "");
    EXPECT_EQ(memoLines(&memo), QStringList({""}));
    setMemoLines(&memo, {"a", "b", "c"});
    EXPECT_EQ(memo.toPlainText(), "a\nb\nc");
}

TEST(WidgetText, ReplacingAComboItemDropsTheSelection) {
    QComboBox box;
    box.addItems({"1.33", "1.78", "2.35"});
    box.setCurrentIndex(2);
    QSignalSpy activated(&box, &QComboBox::activated);
    setComboItem(&box, 1, "16:9");
    EXPECT_EQ(comboItems(&box), QStringList({"1.33", "16:9", "2.35"}));
    EXPECT_EQ(box.currentIndex(), -1);
    box.setCurrentIndex(0);
    setComboItem(&box, 0, "1.33");  // even when the text does not change
    EXPECT_EQ(box.currentIndex(), -1);
    setComboItem(&box, 3, "out of range");
    EXPECT_EQ(box.count(), 3);
    EXPECT_EQ(activated.count(), 0);
}

TEST(WidgetText, ComboTextSelectsAMatchingItemOrShowsAPlaceholder) {
    QComboBox box;
    box.addItems({"96", "128", "192"});
    QSignalSpy activated(&box, &QComboBox::activated);
    setComboText(&box, "128");
    EXPECT_EQ(box.currentIndex(), 1);
    EXPECT_EQ(comboText(&box), "128");
    setComboText(&box, "Elija uno");
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(box.placeholderText(), "Elija uno");
    EXPECT_EQ(comboText(&box), "Elija uno");
    setComboText(&box, "19");  // only an exact match selects
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(activated.count(), 0);

    QComboBox editable;
    editable.setEditable(true);
    editable.addItems({"a", "b"});
    setComboText(&editable, "typed");
    EXPECT_EQ(editable.currentIndex(), -1);
    EXPECT_EQ(comboText(&editable), "typed");
    setComboText(&editable, "b");
    EXPECT_EQ(editable.currentIndex(), 1);
}

TEST(WidgetText, TabPagesCanBeHiddenShownAndActivated) {
    QTabWidget tabs;
    auto* first = new QWidget;
    auto* second = new QWidget;
    tabs.addTab(first, "Resolucion");
    tabs.addTab(second, "Compresibilidad");
    QWidget notAPage;
    EXPECT_EQ(tabWidgetOf(second), &tabs);
    EXPECT_EQ(tabWidgetOf(&notAPage), nullptr);

    setTabPageVisible(second, false);
    EXPECT_FALSE(isTabPageVisible(second));
    EXPECT_TRUE(isTabPageVisible(first));
    EXPECT_FALSE(isTabPageVisible(&notAPage));
    setTabPageVisible(second, true);
    showTabPage(second);
    EXPECT_TRUE(isTabPageVisible(second));
    EXPECT_EQ(tabs.currentWidget(), second);
    showTabPage(first);
    EXPECT_EQ(tabs.currentIndex(), 0);
}

TEST(WidgetText, FileDialogSpecOpensWithTheFilterInQtForm) {
    QObject owner;
    FileDialogSpec dialog("OpenDialog", &owner);
    dialog.setFilter("Archivos de Dvd2avi (*.d2v)|*.d2v|Audio|*.mp3;*.wav");
    dialog.setTitle("Abrir");
    QString askedFilter, askedCaption;
    QStringList answers{"/films/a.d2v", ""};
    setFileDialogHandler([&](FileDialogKind, const QString& caption, const QString& filter) {
        askedCaption = caption;
        askedFilter = filter;
        return answers.takeFirst();
    });
    EXPECT_TRUE(dialog.execOpen(nullptr));
    EXPECT_EQ(dialog.fileName(), "/films/a.d2v");
    EXPECT_EQ(askedCaption, "Abrir");
    EXPECT_EQ(askedFilter, "Archivos de Dvd2avi (*.d2v);;Audio (*.mp3 *.wav)");
    EXPECT_FALSE(dialog.execSave(nullptr));  // cancelled: the file name stays
    EXPECT_EQ(dialog.fileName(), "/films/a.d2v");
    setFileDialogHandler({});
    EXPECT_EQ(owner.findChild<FileDialogSpec*>("OpenDialog"), &dialog);
}

}  // namespace
