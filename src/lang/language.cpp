// The current language file and message lookup (no widgets here; the translation pass over
// windows is in translate_form.cpp).
#include "lang/language.h"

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
