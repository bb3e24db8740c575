#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <cstdio>

#include "media/ffmpeg.h"
#include "platform/paths.h"
#include "platform/program_info.h"
#include "ui/forms.h"
#include "ui/program_look.h"

namespace {
const char* const kUsage = "usage: encuadrometro [FILM.d2v | FILM.avi | FILM.avs | FILM.vob | VIDEO_TS]\n";
const char* const kHelp =
    "usage: encuadrometro [FILM.d2v | FILM.avi | FILM.avs | FILM.vob | VIDEO_TS]\n"
    "Plans and drives the encoding of a DVD film (a DVD2AVI project) or an AVI into an MPEG-4 AVI\n"
    "with XviD. A film named on the command line is opened at start; MPEG-2 files (.vob, .mpg,\n"
    ".m2v) and a DVD's VIDEO_TS folder are indexed first.\n\n"
    "  --            the word that follows is the film, even when it starts with -\n"
    "  -h, --help    this text\n"
    "  --version     the version\n"
    "Qt's own options (-platform, -style ...) are accepted too. The manual opens with F1.\n";

QStringList argumentsOf(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    return args;
}
}  // namespace

int main(int argc, char** argv) {
    if (const auto status = enc::answerHelpOrVersion(argumentsOf(argc, argv), QStringLiteral("encuadrometro"),
                                                     QString::fromLatin1(kHelp)))
        return *status;

    QApplication app(argc, argv);
    enc::media::quietLog();  // damage in a film is shown by the windows, not as the decoder's lines
    // No display name: the window system would add " — Encuadrometro" to every window's title,
    // which the small windows' title bars cut.
    QApplication::setApplicationName(QStringLiteral("Encuadrometro"));
    QApplication::setApplicationVersion(enc::programVersion());
    QApplication::setDesktopFileName(QStringLiteral("encuadrometro"));
    QApplication::setQuitOnLastWindowClosed(false);

    // Qt has taken its own options out; what is left is at most one film ("--" ends the options).
    QStringList films;
    bool optionsEnded = false;
    for (const QString& arg : app.arguments().mid(1)) {
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg.startsWith(QLatin1Char('-'))) {
            std::fprintf(stderr, "encuadrometro: unknown option %s\n%s", qPrintable(arg), kUsage);
            return 2;
        } else {
            films << arg;
        }
    }
    if (films.size() > 1) {
        std::fprintf(stderr, "encuadrometro: one film at a time\n%s", kUsage);
        return 2;
    }

    enc::ui::setProgramFont();

    // Only now: the first look at the program's files (the windows' languages) seeds the user's
    // data folder, which a refused command line must leave alone.
    const auto forms = enc::createForms();
    QObject::connect(forms->Form1, &TForm1::closed, &app, &QApplication::quit, Qt::QueuedConnection);
    const QString iconFile = enc::programFile(QStringLiteral("encuadrometro.png"));
    forms->Form1->show();
    // The icon comes once the main window is on the screen: finding it in the icon theme and
    // reading it (Qt's image readers are looked up first) would hold the window back.
    QTimer::singleShot(0, &app, [iconFile] {
        QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("encuadrometro"), QIcon(iconFile)));
    });
    // A queue left part way (the program was closed or killed) is offered to be resumed.
    QTimer::singleShot(0, forms->queueWindow, [&forms] { forms->queueWindow->offerResume(); });
    if (!films.isEmpty()) {
        const QString film = films.first();
        QTimer::singleShot(0, forms->Form1, [&forms, film] { forms->Form1->openFilm(film); });
    }
    return app.exec();
}
