#pragma once
// What the script editor hands on: the text made into the preview work script, the clean-up
// before an encode, and the scripts handed to the optimizer.
#include <QString>
#include <QStringList>

namespace enc {

// The editor's lines with the colour conversion the preview needs appended.
QStringList editorPreviewLines(const QStringList& editorLines);

// Removes every line that reads exactly "ConvertToYUV2()" (a misspelt conversion that no engine
// knows); REMOVED counts them.
QStringList withoutMisspeltConversion(const QStringList& lines, int* removed = nullptr);

// The classic optimizer's base script: every line but the last, then one empty line.
QStringList classicOptimizerScript(const QStringList& editorLines);

struct NewOptimizerInputs {
    QString pluginFolder;             // with its trailing slash
    bool saveWindowUnfilter = false;  // the save window's Unfilter box
    bool saveWindowCleaning = false;  // its cleaning-filters box
    QString startCreditsLast;         // the main window's credits boxes, "0" when not marked
    QString endCreditsLast;
    QStringList profileLines;  // the profile editor's list; its first ten lines are C0 ... C9
};

// The new optimizer's final-script skeleton: the plug-ins it needs, the editor's script without
// the resize and credits lines the script builder wrote at its end (one line without credits,
// four with both, three with one of them), then "clip=last" and the ten class lines.
QStringList newOptimizerScript(const QStringList& editorLines, const NewOptimizerInputs& inputs);

}  // namespace enc
