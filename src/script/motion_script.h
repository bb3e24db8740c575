#pragma once
// The motion-adaptive script: the save window's script with three extra filter chains, one for
// slow, one for medium and one for fast scenes, written as script functions that the shipped
// qmf.avs chooses between frame by frame.
#include <QString>
#include <QStringList>
#include <array>

#include "script/script_builder.h"

namespace enc {

// One group of the motion-adaptive window; the boxes are copied as their texts stand.
struct MotionFilterGroup {
    bool denoise = true;     // "Filtros Denoise"
    bool fluxSmooth = true;  // "Fluxsmooth" selected; otherwise "Convolution3D"
    QString temporal, spatial;
    QString preset = QStringLiteral("MovieHQ");  // the selected item as the list shows it
    bool unfilter = true;
    QString hSharp, vSharp;
    bool undot = false;
};

// Slow, medium and fast scenes, in this order.
using MotionFilterGroups = std::array<MotionFilterGroup, 3>;

// The window's defaults (Temporal/Espacial 8/0, 7/7, 0/8; HSharp/VSharp -3, -7, -10).
MotionFilterGroups defaultMotionFilterGroups();

// The five-line banner at the top of the generated optimizer and motion-adaptive scripts.
QStringList scriptBanner();

// The three function definitions (Low_, Medium_, High_Motion_Filter), each followed by an empty
// line.
QStringList anadirvalores(const MotionFilterGroups& groups);

// The whole script. Fails only as the resize block does (a credits box that holds no integer).
ScriptBuild motionAdaptiveScript(const ScriptChoices& save, const ScriptSourceValues& source,
                                 const MotionFilterGroups& groups, const QString& pluginFolder = QString());

}  // namespace enc
