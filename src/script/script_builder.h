#pragma once
// The main AviSynth script: the save window's filter choices and the main window's values turned
// into script lines (source, crop, deinterlacing, cleaning, resize with the credits handled apart,
// subtitles, monitor, colour space), and the preview script "prv.avs" made from them.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace enc {

enum class Denoiser { FluxSmooth, Convolution3D };

// The save window's choices; the defaults are the window's own at creation. List positions are
// the indexes of the window's lists (a position without a meaning writes nothing).
struct ScriptChoices {
    bool cleaningFilters = false;              // "Usar filtros de limpieza de imagen"
    Denoiser denoiser = Denoiser::FluxSmooth;  // "FluxSmooth" / "Convolution 3D"
    int fluxSmoothStrength = 1;                // 0 "Suave", 1 "Normal", 2 "Agresivo"
    int convolutionPreset = 0;                 // 0 video HQ, 1 video LQ, 2 anime HQ, 3 anime LQ
    bool lumaFilter = false;
    bool undot = false;
    bool unfilter = false;
    bool deinterlace = false;
    int deinterlaceMethod = 0;  // 0 SeparateFields, 1 Bob, 2 ReduceBy2, 3 TomsMoComp
    bool resize = true;
    int resizeFilter = 4;  // 0 Bilinear, 1-3 Bicubic soft/normal/strong, 4 Lanczos, 5 Simple
    bool subtitles = false;
    QString subtitlePath;            // the subtitle box, written as it stands
    QString subtitleDialogFile;      // the subtitle dialog's file name; its extension picks VobSub
    bool monitor = false;            // "Previsualizar Video durante la compresion"
    bool classicVirtualDub = false;  // "Virtualdub Clasico (YUV2)": ends with ConvertToYUY2()
};

// The main window's values the script reads.
struct ScriptSourceValues {
    QString sourcePath;        // the opened film; a path that no longer exists is written empty
    bool sourceIsD2v = false;  // a DVD2AVI project; otherwise an .avi or .avs opened as AVI
    QString width;             // result width and height boxes, copied as text
    QString height;
    std::int64_t cropLeft = 0, cropTop = 0, cropRight = 0, cropBottom = 0;
    // Credits boxes (first and last frame of the start and of the end credits), "0" when not
    // marked; compared as text with "0".
    QString startCreditsFirst = QStringLiteral("0");
    QString startCreditsLast = QStringLiteral("0");
    QString endCreditsFirst = QStringLiteral("0");
    QString endCreditsLast = QStringLiteral("0");
};

struct ScriptBuild {
    QStringList lines;  // complete on success; the lines made before the failure otherwise
    QString error;      // names the credits value that holds no integer; empty on success
    bool ok() const { return error.isEmpty(); }
};

// Builds the script lines. PREVIEWMODE (the save window's flag) gives the AVI source line its
// preview form ("\", false)") and is cleared by that line. PLUGINFOLDER is where the plug-ins
// are loaded from, with a trailing slash; empty means programFolder().
ScriptBuild crearscript(const ScriptChoices& choices, const ScriptSourceValues& source, bool& previewMode,
                        const QString& pluginFolder = QString());

// The resize call of a list position ("LanczosResize(640,272)"); empty for an unknown position.
QString resizeCall(int resizeFilter, const QString& width, const QString& height);

// The preview script's lines from a preview build: the monitor line removed, "converttorgb32"
// appended.
QStringList previewLines(const QStringList& built, const ScriptChoices& choices);

struct PreviewScript {
    ScriptBuild build;    // the preview build as the save window keeps it (no "converttorgb32")
    QString previewPath;  // programFolder() + "prv.avs" once written
    QString writeError;   // the file could not be written
    bool ok() const { return build.ok() && writeError.isEmpty(); }
};

// Makes the preview script: a preview build, written as programFolder() + "prv.avs". Nothing is
// written when the build fails.
PreviewScript makePreviewScript(const ScriptChoices& choices, const ScriptSourceValues& source,
                                bool& previewMode, const QString& pluginFolder = QString());

// A saved script's name: ".avs" appended unless the lower-cased extension is ".avs" already.
QString withAvsExtension(const QString& fileName);

// --- Pieces the other script builders share --------------------------------------------------

// A script string for TEXT: "TEXT", or """TEXT""" when TEXT holds a double quote (a file name
// may), since the script language has no escapes.
QString scriptString(const QString& text);
// "LoadPlugin(\"" + FOLDER + FILE + "\")".
QString loadPluginLine(const QString& folder, const QString& file);
// The main script's LoadPlugin lines for the save window's choices, loaded from FOLDER.
void appendMainPluginLines(const ScriptChoices& choices, const QString& folder, QStringList& lines);
// The main script's crop line "Crop(l,t,-r,-b,align=true)"; empty when all four are 0.
QString mainCropLine(const ScriptSourceValues& source);
// The deinterlacer lines of the save window's choices, and the denoiser line.
void appendDeinterlaceLines(const ScriptChoices& choices, QStringList& lines);
void appendDenoiserLine(const ScriptChoices& choices, QStringList& lines);
// Deinterlacing, UnFilter, Undot and the denoiser of the save window's choices, in this order.
void appendFilterLines(const ScriptChoices& choices, QStringList& lines);
// The resize block with the credits treated apart (a, b, c trims and the join line), for the
// resize list position RESIZEFILTER. False with ERROR set when a credits box that has to be
// converted holds no integer; the lines before it stay.
bool appendResizeBlock(int resizeFilter, const ScriptSourceValues& source, QStringList& lines,
                       QString& error);
// The subtitle line: VobSub for a dialog file ending in ".idx" (any case), TextSub otherwise;
// nothing when SUBTITLES is off or PATH is empty.
void appendSubtitleLine(bool subtitles, const QString& path, const QString& dialogFile, QStringList& lines);
// The crop line written by the windows that always crop: "Crop(l,t,-r,-b)" even when all are 0.
QString plainCropLine(const ScriptSourceValues& source);
// The source line with the capital-S "AviSource(...,false)" for anything but a project.
QString plainSourceLine(const ScriptSourceValues& source);

}  // namespace enc
