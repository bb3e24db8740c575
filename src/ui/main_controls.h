#pragma once
// The main window's own controls (the "Datos" page, the menus, the file dialogs), named as the
// language files address them. The window holds them as a base, the way uic's classes are held.
class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QObject;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

namespace enc {
class AudioTrackChoice;
class FileDialogSpec;
class UpDown;

struct MainControls {
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;  // "Datos"
    QGroupBox* framevideo = nullptr;
    QTabWidget* pest = nullptr;
    QWidget* pest1 = nullptr;
    QWidget* pest2 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr;
    QComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr;
    QLineEdit *Edit4 = nullptr, *Edit5 = nullptr, *Edit6 = nullptr, *Edit7 = nullptr, *Edit8 = nullptr;
    QPushButton* Button1 = nullptr;
    QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr;
    QLabel *Label26 = nullptr, *Label27 = nullptr;
    QTabWidget* PageControl3 = nullptr;  // "Audio 1" / "Audio 2"
    QTabWidget* Pestaud = nullptr;
    QTabWidget* pestaud2 = nullptr;
    QLineEdit *Edit15 = nullptr, *Edit27 = nullptr, *Edit9 = nullptr, *Edit28 = nullptr;
    QComboBox *ComboBox3 = nullptr, *ComboBox6 = nullptr;
    QPushButton *Button2 = nullptr, *Button12 = nullptr;
    // A DVD film's demuxed tracks, offered above the Audio 1 / Audio 2 size tabs.
    AudioTrackChoice *audioTrack1 = nullptr, *audioTrack2 = nullptr;
    QRadioButton *RadioButton3 = nullptr, *RadioButton4 = nullptr;
    QComboBox *ComboBox5 = nullptr, *ComboBox7 = nullptr, *ComboBox4 = nullptr;
    QLineEdit* Edit10 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QTabWidget* PageControl2 = nullptr;
    QWidget *TabSheet3 = nullptr, *TabSheet4 = nullptr, *TabSheet2 = nullptr, *TabSheet6 = nullptr,
            *TabSheet15 = nullptr;
    QLineEdit *Edit11 = nullptr, *Edit12 = nullptr, *Edit13 = nullptr;
    UpDown* flechares = nullptr;
    QLineEdit *Edit14 = nullptr, *Edit16 = nullptr, *Edit17 = nullptr, *Edit18 = nullptr;
    QPushButton* Button11 = nullptr;
    QLineEdit *Edit19 = nullptr, *Edit20 = nullptr, *Edit21 = nullptr;
    QLineEdit *Edit23 = nullptr, *Edit24 = nullptr, *Edit25 = nullptr, *Edit26 = nullptr;
    QLineEdit *Edit39 = nullptr, *Edit40 = nullptr, *Edit41 = nullptr;
    UpDown* UpDown3 = nullptr;
    QGroupBox* GroupBox5 = nullptr;    // credits box "Realizado por:"
    QPlainTextEdit* lang = nullptr;    // line buffer for lang.acl
    QPlainTextEdit* aviavs = nullptr;  // line buffer for openavi.avs
    QMenu *Arch = nullptr, *Edicion1 = nullptr, *Idioma1 = nullptr, *Ayuda1 = nullptr;
    QAction* CodecXvid1 = nullptr;    // the XviD codec settings
    QAction* AbrirVideoTs = nullptr;  // opens a DVD folder's main title set
    QAction* Cola1 = nullptr;         // the encode queue's window
    QAction *Guardarcomoavs = nullptr, *Avs2avi1 = nullptr, *Salir = nullptr, *restval = nullptr,
            *Manual1 = nullptr, *Acercade1 = nullptr;
    FileDialogSpec* OpenDialog = nullptr;
    FileDialogSpec* OpenDialog2 = nullptr;

    // The "Datos" page on P; clicks on the shape labels go to LABEL_CLICKS' event filter.
    void buildDataPage(QWidget* p, QObject* labelClicks);
    void buildMenus(QMainWindow* window);
    // The hidden line buffers and the two file dialogs.
    void buildFileBoxes(QWidget* central, QObject* dialogParent);
};

}  // namespace enc
