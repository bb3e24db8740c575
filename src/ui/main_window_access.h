#pragma once
// What the other windows may ask of the main window. They hold this interface (Forms::main),
// never the main window's controls or state.
#include <QString>
#include <functional>
#include <vector>

#include "audio/sound_track.h"
#include "script/script_builder.h"
#include "source/autocrop.h"

class QWidget;

namespace enc {

class MainWindowAccess {
public:
    virtual ~MainWindowAccess() = default;

    // The main window itself, to show, hide, place or disable it.
    virtual QWidget* mainWidget() = 0;
    // Runs HANDLER as one event of the main window: a silent abort ends it quietly, any other
    // failure shows the general error box.
    virtual void runEvent(const std::function<void()>& handler) = 0;

    // --- the open film and the plan's values a script reads --------------------------------
    virtual bool sourceOpen() const = 0;
    virtual QString sourcePath() const = 0;
    virtual ScriptSourceValues scriptSource() const = 0;

    // --- the crop dialog -----------------------------------------------------------------
    virtual CropEdges crop() const = 0;
    virtual void setCrop(const CropEdges& crop) = 0;
    // Paints the current frame with crop bands (at the result shape once the plan is made).
    virtual void previewCrop(const CropEdges& crop) = 0;
    // Finds the film's dark borders and keeps them as the crop; returns it.
    virtual CropEdges autoCrop() = 0;
    // Keeps CROP, shows it in the result boxes and recomputes the source aspect.
    virtual void applyCrop(const CropEdges& crop) = 0;
    virtual void recalculateIfPlanned() = 0;
    virtual int frameCount() const = 0;
    virtual void showFrame(int n) = 0;
    virtual void showDataPage() = 0;
    // The dialog's "AR Error" group mirrors the advanced size: the user's changes there.
    virtual void setAdvancedWidth(int width) = 0;
    virtual void setAdvancedHeight(int height) = 0;
    virtual void setWidthModulo(int index) = 0;
    virtual void setHeightModulo(int index) = 0;

    // --- the encode figures and the compressibility test ---------------------------------
    // The bitrate (kbit/s) and video size (KB) boxes, as text.
    virtual QString bitrateText() const = 0;
    virtual QString videoSizeText() const = 0;
    // A test's result: into the "Compresibilidad" results page, which becomes visible.
    virtual void showCompressibilityResult(const QString& result) = 0;
    // Selects the results page "Compresibilidad" when COMPRESSIBILITY, else the first page.
    virtual void showResultsPage(bool compressibility) = 0;

    // --- encoders ------------------------------------------------------------------------
    // Start VirtualDubMod / SpanishDub (the save window's first path) or classic VirtualDub (its
    // second path) on SCRIPT, detached. (The avs2avi launcher and the script editor take a script
    // through their own methods.)
    virtual void abrirvdmod(const QString& script) = 0;
    virtual void abrirvd(const QString& script) = 0;
    // The sound tracks chosen in Audio 1 / Audio 2, in that order, for an encode of SCRIPT; none
    // when no film is open or SCRIPT does not read the open film (another film's script).
    virtual std::vector<audio::SoundTrackRequest> soundTracksFor(const QString& script) const = 0;
};

}  // namespace enc
