#pragma once
#include <QImage>
#include <QMainWindow>
#include <QStringList>
#include <array>
#include <exception>
#include <functional>
#include <memory>

#include "plan/plan.h"
#include "source/frame_source.h"
#include "source/preview_geometry.h"
#include "ui/updown.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;

namespace enc {
class UpDown;
class FileDialogSpec;
struct Forms;

// Thrown by error/excep: ends the event being handled without a word.
struct SilentAbort : std::exception {
    const char* what() const noexcept override { return "silent abort"; }
};

}  // namespace enc

// The main window: planning inputs, results, the open source and the menus.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(enc::Forms& forms);

    // --- controls, named as other windows address them ---------------------------------
    QTabWidget* PageControl1;
    QWidget* TabSheet1;  // "Datos"
    QWidget* TabSheet5;  // "Preview"
    QGroupBox* framevideo;
    QTabWidget* pest;
    QWidget* pest1;
    QWidget* pest2;
    QLineEdit *Edit1, *Edit2, *Edit3;
    QComboBox *ComboBox1, *ComboBox2;
    QLineEdit *Edit4, *Edit5, *Edit6, *Edit7, *Edit8;
    QPushButton* Button1;
    QRadioButton *RadioButton1, *RadioButton2;
    QLabel *Label26, *Label27;
    QTabWidget* PageControl3;  // "Audio 1" / "Audio 2"
    QTabWidget* Pestaud;
    QTabWidget* pestaud2;
    QLineEdit *Edit15, *Edit27, *Edit9, *Edit28;
    QComboBox *ComboBox3, *ComboBox6;
    QPushButton *Button2, *Button12;
    QRadioButton *RadioButton3, *RadioButton4;
    QComboBox *ComboBox5, *ComboBox7, *ComboBox4;
    QLineEdit* Edit10;
    QPushButton* BitBtn1;
    QTabWidget* PageControl2;
    QWidget *TabSheet3, *TabSheet4, *TabSheet2, *TabSheet6, *TabSheet15;
    QLineEdit *Edit11, *Edit12, *Edit13;
    enc::UpDown* flechares;
    QLineEdit *Edit14, *Edit16, *Edit17, *Edit18;
    QPushButton* Button11;
    QLineEdit *Edit19, *Edit20, *Edit21;
    QLineEdit *Edit23, *Edit24, *Edit25, *Edit26;
    QLineEdit *Edit39, *Edit40, *Edit41;
    enc::UpDown* UpDown3;
    QGroupBox* GroupBox5;   // credits box "Realizado por:"
    QGroupBox* GroupBox17;  // advanced data box
    QTabWidget* PageControl4;
    QLineEdit *Edit29, *Edit30, *Edit32, *Edit37, *Edit35, *Edit38, *Edit36;
    QLineEdit *Edit33, *Edit34, *Edit31;
    enc::UpDown *UpDown1, *UpDown2;
    QComboBox *ComboBox8, *ComboBox9;
    QPlainTextEdit* lang;    // line buffer for lang.acl
    QPlainTextEdit* aviavs;  // line buffer for openavi.avs
    // Preview page
    QLabel* Image2;
    QSlider* TrackBar1;
    QPushButton *Button4, *Button3, *Button6, *Button5;
    QLineEdit* Edit22;
    QPushButton* Button7;
    QLabel* Label25;
    QPushButton *Button8, *Button10;
    // Menus
    QMenu *Arch, *Edicion1, *Idioma1, *Ayuda1;
    QAction *Guardarcomoavs, *Avs2avi1, *Salir, *restval, *Manual1, *Acercade1;
    QMenu* Popup;
    QAction *Marcarinicio1, *Marcarfin1, *Marcarinicio2, *Marcarfin2, *ConfigXviD1;
    // File dialogs
    enc::FileDialogSpec* OpenDialog;
    enc::FileDialogSpec* OpenDialog2;

    // --- state ----------------------------------------------------------------------
    bool sourceOpen = false;
    bool sourceIsD2v = false;
    bool planComputed = false;
    bool advancedHidden = true;
    bool advancedSizeHeld = false;
    bool languagePending = true;
    QString languageFile;
    QString languagePath;
    int sourceWidth = 0, sourceHeight = 0, frameCount = 0;
    double sourceFps = 0, sourceSeconds = 0;
    int cropTop = 0, cropBottom = 0, cropLeft = 0, cropRight = 0;
    std::array<double, 17> aspectTable{};
    std::array<double, 5> fpsTable{};
    std::array<int, 11> mp3RateTable{};
    std::array<int, 8> widthCandidates{};
    std::array<int, 20> savedComboIndexes{};
    // The open film and the preview
    std::unique_ptr<enc::FrameSource> source;
    QImage frameBitmap;
    double previewScale = 1.0;
    bool previewResizePending = false;
    bool cropOverlayShown = false;

    // --- operations -----------------------------------------------------------------
    void calcular();
    void restvalue(int reset);
    [[noreturn]] void error(int reset);
    [[noreturn]] void excep(int reset);
    void leer_combos();
    void set_combos();
    void ponerlenguaje(const QString& path);
    QString leerlenguaje();
    void clickmenu(QAction* item);
    void closeSource();
    void Button1Click();
    bool openMPEG2(const QString& path);
    void clearmpeg2videoinfo();
    void cerraravi();
    void cambiaraspect(int kind);
    void poneraspectavi();
    void PaintVideo();
    void PaintVideocrop(int left, int right, int top, int bottom);
    void PaintVideores();
    void actcrop();

    // --- encoders (main_window_encoders.cpp) ------------------------------------------
    // Start VirtualDubMod / SpanishDub (the save window's first path) or classic VirtualDub (its
    // second path) on SCRIPT, detached; show the avs2avi launcher; show the script editor.
    void abrirvdmod(const QString& script);
    void abrirvd(const QString& script);
    void abriravs2avi();
    void veravs();
    // The last external encoder command line, as shown and logged.
    QString encoderCommandLine;

    // --- automatic crop detection (main_window_autocrop.cpp) ------------------------------
    // Finds the film's dark borders on seven samples and writes the crop integers, even, with
    // top + bottom a multiple of 4.
    void DoAutoCrop();
    // The sampling run: moves the track bar to each sample, paints it and measures it. Leaves the
    // crop with its margin (before the even rounding) in TOP, BOTTOM, LEFT, RIGHT.
    bool AutoCrop(int& top, int& bottom, int& left, int& right);
    // Folds the frame in frameBitmap into the working values: the first picture row, the last
    // picture row, the first picture column and the last picture column, in this order.
    void CheckFrameCrop(int& top, int& bottom, int& left, int& right);

    // --- event handlers -------------------------------------------------------------
    void FormShow();
    void BitBtn1Click();
    void pestChange();
    void ComboBox4Change();
    void RadioButton3Click();
    void RadioButton4Click();
    void Edit10Change();
    void Button2Click();
    void Button12Click();
    void GuardarcomoavsClick();
    void Avs2avi1Click();
    void restvalClick();
    void Manual1Click();
    void Acercade1Click();
    void ConfigXviD1Click();
    void TrackBar1Change();
    void RadioButton1Click();
    void RadioButton2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button10Click();
    void Button11Click();

    // --- aspect ratio, resolution and modulo tuning; compressibility estimate ---------
    // (main_window_aspect.cpp)
    void fijaravanzado();
    void fijaravanzado2();
    void actualizaravanzado();
    void estadoavanzado();
    void flecharesClick(enc::UpDown::Direction direction);
    void UpDown1Click();
    void UpDown2Click();
    void UpDown3Click(enc::UpDown::Direction direction);
    void ComboBox8Change();
    void ComboBox9Change();
    void Edit12Change();
    void Edit13Change();
    void Edit39Change();
    void Edit40Change();
    void calcular_compresibilidad();

    // Runs HANDLER as one event: a silent abort ends it quietly; any other failure shows the
    // general error box with the failure's own text. The program goes on either way.
    void runEvent(const std::function<void()>& handler);

    // The combo boxes whose selections survive a language switch, in saved order.
    QList<QComboBox*> savedCombos() const;

signals:
    // The main window has closed: the program ends.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void buildDataPage();
    void buildPreviewPage();
    void buildMenus();
    void connectHandlers();
    void FormCreate();
    void FormCloseQuery();
    void checkRadio(QRadioButton* button);
    void rebuildLanguageMenu();
    void chooseAudioFile(QLineEdit* sizeBox);
    bool compressibilityTestDone() const;
    void keepSizesInStep();
    double audioKbFromInputs(std::int64_t seconds);
    void fetchCurrentFrame();
    void commonCloseSteps();
    void failedOpen();
    void closeFromButton();
    void openChosenFile(const QString& path);
    void frameShapeChosen(int kind);
    void clearSurface(int width, int height);
    void placePreviewBox(const enc::PreviewBox& box);
    void showSurface();
    void repaintPreview();
    void stepFrames(int delta);
    // aspect tuning's own wiring and error box (main_window_aspect.cpp)
    void connectAspectHandlers();
    void showAspectError(double errorPercent);

    enc::Forms& forms_;
    QImage surface_;  // the preview's drawing surface, 601 x 369
    QColor surfaceBrush_ = Qt::white;
    QColor surfacePen_ = Qt::black;
    bool shownOnce_ = false;
    QList<QAction*> languageItems_;
};
