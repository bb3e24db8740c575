#pragma once
#include <QString>

class QWidget;

namespace enc {
struct Forms;
struct MainControls;
struct OpenFilm;
class PreviewPage;

// Opens and closes the main window's film: a DVD2AVI project through our decoder, anything else
// through the script engine by way of the work script "openavi.avs". Fills the source boxes and
// works out the source aspect.
class FilmLoader {
public:
    FilmLoader(MainControls& ui, OpenFilm& film, PreviewPage& preview, Forms& forms, QWidget* window);

    // Opens PATH; a failure leaves the window as with no film and says why.
    void open(const QString& path);
    void closeSource();
    // The source aspect into "AR": a project's from its frame shape (1 = 4:3, 2 = 16:9) and
    // height, any other film's from its cropped pixels.
    void cambiaraspect(int kind);
    void poneraspectavi();

private:
    bool openMPEG2(const QString& path);
    bool openScript(const QString& path);
    // Leaves the window as with no film; with a message key, says why.
    void failedOpen(const QString& messageKey = {}, const QString& reason = {});
    void clearmpeg2videoinfo();
    void cerraravi();
    void commonCloseSteps();

    MainControls& ui_;
    OpenFilm& film_;
    PreviewPage& preview_;
    Forms& forms_;
    QWidget* window_;
};

}  // namespace enc
