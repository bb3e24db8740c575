// Fuzz target: a script package (.avsi) brought by the user, imported by a script that then uses
// it. The input up to its first NUL byte is the package; the rest is appended to the importing
// script (calls of the functions the package defines). File access stays off except for Import of
// files in the scratch folder, so the package may import itself or its neighbour.
#include <QDir>
#include <QFileInfo>
#include <cstddef>
#include <cstdint>
#include <string>

#include "avs/avs.h"
#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 20000) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string package = input.substr(0, split);
    const std::string calls = split == std::string::npos ? std::string() : input.substr(split + 1);
    const QString path = fuzz::scratchFile(QStringLiteral("package.avsi"),
                                           reinterpret_cast<const uint8_t*>(package.data()), package.size());
    const std::string folder = QFileInfo(path).absolutePath().toStdString();
    avs::EnvironmentOptions options;
    options.allowFileAccess = false;
    options.importFolder = folder;
    options.maxEvaluationSteps = 20000;
    const std::string script =
        "p = Import(\"package.avsi\")\n" + calls +
        "\nIsClip(last) ? last : (IsClip(p) ? p : BlankClip(length=4, width=64, height=48))";
    avs::OpenResult r = avs::openScriptText(script, QString::fromStdString(folder), "film.avs", options);
    if (!r.ok()) return 0;
    const avs::VideoInfo& vi = r.script->info();
    if (std::int64_t(vi.width) * vi.height > (1 << 18)) return 0;
    try {
        (void)avs::toRGB32(r.script->frame(0));
    } catch (const avs::Error&) {}
    return 0;
}
