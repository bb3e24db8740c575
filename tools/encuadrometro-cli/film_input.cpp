#include "film_input.h"

#include <QFileInfo>

#include "media/film_project.h"
#include "platform/terminal_progress.h"

namespace cli {

namespace {
bool isProjectFile(const QString& path) { return QFileInfo(path).suffix().toLower() == QLatin1String("d2v"); }
}  // namespace

bool isDvdFilm(const QString& path) {
    // A folder named like a script or an AVI is refused as that file would be, not searched for VOBs.
    const QFileInfo info(path);
    const bool namedAsFile =
        QStringList{QStringLiteral("avs"), QStringLiteral("avi")}.contains(info.suffix().toLower());
    return isProjectFile(path) || (info.isDir() && !namedAsFile) || enc::media::isMpegFilmFile(path);
}

QString projectFor(const QString& path, QString* why, const std::atomic_bool* stop) {
    if (isProjectFile(path)) return path;
    // The same choice of files as the window's: a folder's main title set, a title set's whole film.
    const QStringList inputs =
        QFileInfo(path).isDir() ? enc::media::mainTitleSetVobs(path, why) : enc::media::filmInputs(path);
    if (inputs.isEmpty()) return {};
    enc::TerminalProgress line;
    const auto result = enc::media::makeFilmProject(
        inputs, enc::media::defaultProjectCacheFolder(), [&](std::int64_t done, std::int64_t total) {
            line.show(QStringLiteral("indexing: %1%").arg(total > 0 ? done * 100 / total : 100, 3));
            return !(stop && *stop);
        });
    line.finish();
    if (result.path.isEmpty()) *why = QStringLiteral("%1: %2").arg(path, result.error);
    return result.path;
}

}  // namespace cli
