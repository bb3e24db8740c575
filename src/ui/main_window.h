#pragma once
#include <QMainWindow>
#include <array>
#include <exception>
#include <functional>
#include <memory>

#include "ui/advanced_size_panel.h"
#include "ui/film_loader.h"
#include "ui/main_controls.h"
#include "ui/main_window_access.h"
#include "ui/open_film.h"
#include "ui/preview_page.h"

class QComboBox;
class QRadioButton;

namespace enc {
struct Forms;
class FilmIndexWindow;
class LanguageSwitch;

namespace test {
struct MainWindowProbe;
}

// Thrown by error/excep: ends the event being handled without a word.
struct SilentAbort : std::exception {
    const char* what() const noexcept override { return "silent abort"; }
};

}  // namespace enc

// The main window: planning inputs, results, the open source and the menus. It is made of its
// own controls (the "Datos" page), the advanced data box and the preview page; the other windows
// reach it through MainWindowAccess only.
class TForm1 : public QMainWindow,
               public enc::MainWindowAccess,
               private enc::MainControls,
               private enc::PreviewPage::Host,
               private enc::AdvancedSizePanel::Host {
    Q_OBJECT
public:
    explicit TForm1(enc::Forms& forms);
    // Opens a film named on the command line, as the open button does with a chosen file.
    void openFilm(const QString& path);

    // --- MainWindowAccess ------------------------------------------------------------
    QWidget* mainWidget() override { return this; }
    void runEvent(const std::function<void()>& handler) override;
    bool sourceOpen() const override { return film_.sourceOpen; }
    QString sourcePath() const override;
    enc::ScriptSourceValues scriptSource() const override;
    enc::CropEdges crop() const override;
    void setCrop(const enc::CropEdges& crop) override;
    void previewCrop(const enc::CropEdges& crop) override;
    enc::CropEdges autoCrop() override;
    void applyCrop(const enc::CropEdges& crop) override;
    void recalculateIfPlanned() override;
    int frameCount() const override { return film_.frameCount; }
    void showFrame(int n) override;
    void showDataPage() override;
    void setAdvancedWidth(int width) override { advanced_->setAdvancedWidth(width); }
    void setAdvancedHeight(int height) override { advanced_->setAdvancedHeight(height); }
    void setWidthModulo(int index) override { advanced_->setWidthModulo(index); }
    void setHeightModulo(int index) override { advanced_->setHeightModulo(index); }
    QString bitrateText() const override;
    QString videoSizeText() const override;
    void showCompressibilityResult(const QString& result) override;
    void showResultsPage(bool compressibility) override;
    void abrirvdmod(const QString& script) override;
    void abrirvd(const QString& script) override;
    std::vector<enc::audio::SoundTrackRequest> soundTracksFor(const QString& script) const override;

signals:
    // The main window has closed: the program ends.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend struct enc::test::MainWindowProbe;  // tests read the state behind the controls

    // PreviewPage::Host and AdvancedSizePanel::Host
    bool planComputed() const override { return planComputed_; }
    void plannedPicture(double& aspect, int& width, int& height) const override;
    void paintResult() override { preview_->PaintVideores(); }

    void buildLayout();
    void connectHandlers();
    void FormCreate();
    void FormShow();
    void calcular();
    void restvalue(int reset);
    [[noreturn]] void error(int reset);
    [[noreturn]] void excep(int reset);
    void checkRadio(QRadioButton* button);
    bool compressibilityTestDone() const;
    void keepSizesInStep();
    double audioKbFromInputs(std::int64_t seconds);
    void chooseAudioFile(QLineEdit* sizeBox);
    void actcrop();

    // --- the film -------------------------------------------------------------------------
    void Button1Click();
    // A chosen file: a DVD film's MPEG-2 files are indexed first, anything else opens at once.
    void openChosenFile(const QString& path);
    void connectFilmOpening();
    // True, with the progress window brought forward, while a film is being indexed.
    bool indexRunning();
    void AbrirVideoTsClick();
    // FOLDER's main title set (FOLDER is a VIDEO_TS folder or the disc's top folder).
    void openDvdFolder(const QString& folder);
    void indexFilm(const QStringList& inputs);
    void filmIndexed(const QString& project);
    void closeFromButton();
    void frameShapeChosen(int kind);
    void RadioButton1Click();
    void RadioButton2Click();

    // --- event handlers -------------------------------------------------------------
    void BitBtn1Click();
    void pestChange();
    void ComboBox4Change();
    void RadioButton3Click();
    void RadioButton4Click();
    void Edit10Change();
    void GuardarcomoavsClick();
    void Manual1Click();
    void Button7Click();
    void Button8Click();

    enc::Forms& forms_;
    enc::OpenFilm film_;
    enc::PreviewPage* preview_ = nullptr;
    enc::AdvancedSizePanel* advanced_ = nullptr;
    enc::LanguageSwitch* languages_ = nullptr;
    std::unique_ptr<enc::FilmLoader> loader_;
    enc::FilmIndexWindow* indexWindow_ = nullptr;
    bool planComputed_ = false;
    QString encoderCommandLine_;  // the last external encoder command line, as shown and logged
};
