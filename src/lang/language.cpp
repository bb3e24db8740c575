// The current language file and message lookup (no widgets here; the translation pass over
// windows is in translate_form.cpp).
#include "lang/language.h"

#include <QDir>

#include "platform/files.h"
#include "platform/paths.h"

namespace enc {

namespace {

std::optional<LanguageFile>& current() {
    static std::optional<LanguageFile> file;
    return file;
}

}  // namespace

QString languageFileFullPath(const QString& relativePath) {
    QString relative = relativePath;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (relative.startsWith(QLatin1Char('/'))) relative.remove(0, 1);
    return programFolder() + relative;
}

std::optional<LanguageFile> openLanguageFile(const QString& relativePath) {
    return LanguageFile::load(languageFileFullPath(relativePath));
}

const LanguageFile* currentLanguageFile() { return current() ? &*current() : nullptr; }
void setCurrentLanguageFile(LanguageFile file) { current() = std::move(file); }
void clearCurrentLanguageFile() { current().reset(); }

QStringList languageFileNames() {
    const QDir folder(programFolder() + languagesFolder);
    // Case-sensitive: a menu item is opened again as stem + ".ini", which must name the same file.
    return folder.entryList({QStringLiteral("*.ini")}, QDir::Files | QDir::CaseSensitive, QDir::Unsorted);
}

QString languagePathFor(const QString& fileName) {
    return QString(languagesFolder) + QLatin1Char('\\') + fileName;
}

namespace {
const QString spanishFile = QStringLiteral("Spanish.ini");
const QString spanishStem = QStringLiteral("Spanish");
const QString spanishCaption = QStringLiteral("Español");

QString withoutExtension(const QString& fileName) {
    return fileName.chopped(qMin<qsizetype>(4, fileName.size()));
}
}  // namespace

QString languageMenuCaption(const QString& fileName) {
    return fileName == spanishFile ? spanishCaption : withoutExtension(fileName);
}

QString languageCaptionForChoice(const QString& fileName) {
    const QString stem = withoutExtension(fileName);
    return stem == spanishStem ? spanishCaption : stem;
}

QString languageFileNameFromCaption(const QString& caption) {
    QString stem = withoutAccelerators(caption);
    if (stem == spanishCaption) stem = spanishStem;
    return stem + QStringLiteral(".ini");
}

QString withoutAccelerators(const QString& caption) {
    QString text;
    text.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) text += caption[++i];
            continue;
        }
        text += caption[i];
    }
    return text;
}

std::optional<QString> readLanguageChoice() {
    bool ok = false;
    const QStringList lines = readTextLines(programFile(QStringLiteral("lang.acl")), &ok);
    if (!ok) return std::nullopt;
    return lines.value(0);
}

bool writeLanguageChoice(const QString& fileName, QString* error) {
    return writeLinesAtomically(programFile(QStringLiteral("lang.acl")), {fileName}, error);
}

QString expandLineBreakMarkers(const QString& value) {
    if (!value.contains(lineBreakMarker)) return value;
    const QString crLf = QStringLiteral("\r\n");
    QString accumulator;
    QString rest = value;
    qsizetype at;
    while ((at = rest.indexOf(lineBreakMarker)) >= 0) {
        const QString piece = rest.left(at);
        // An empty accumulator takes the piece as it is, so empty pieces at the start vanish.
        if (accumulator.isEmpty())
            accumulator = piece;
        else
            accumulator += crLf + piece;
        rest = rest.mid(at + lineBreakMarker.size());
    }
    return accumulator + crLf + rest;
}

QString messageText(const QString& key, const QString& defaultText) {
    const LanguageFile* file = currentLanguageFile();
    if (!file) return defaultText;
    return expandLineBreakMarkers(file->value(messageSection, key));
}

}  // namespace enc
