#pragma once
// The avs2avi run itself, once the command line is parsed, the script renders frames and the codec
// settings are read: output checks, the encode, progress and result lines, the exit status.
#include <QString>
#include <QTextStream>
#include <atomic>
#include <optional>

#include "encode/avs2avi_options.h"
#include "encode/xvid_encoder.h"
#include "xvid/xvid_encode_settings.h"

namespace enc {

// Exit statuses of avs2avi.
inline constexpr int kAvs2AviOk = 0;
inline constexpr int kAvs2AviFailed = 1;    // the encode failed (message on stderr)
inline constexpr int kAvs2AviBadInput = 2;  // bad command line or input (one line on stderr)
inline constexpr int kAvs2AviCancelled = 3;

// The status a step (the passes, the sound) ends the run with when it was CANCELLED or not OK, after
// saying so on ERR ("avs2avi: cancelled", "avs2avi: ERROR"); nullopt when the run goes on.
std::optional<int> avs2aviStepEnd(bool cancelled, bool ok, const QString& error, QTextStream& err);

// Encodes SOURCE as OPTIONS ask with SETTINGS. Progress lines go to OUT (machine form) and, unless
// quiet, to ERR (human form); the last stdout line on success is
//   done frames=N bytes=B seconds=S output=PATH
// Returns one of the statuses above.
int runAvs2Avi(const Avs2AviOptions& options, Yv12FrameSource& source, const XvidEncodeSettings& settings,
               QTextStream& out, QTextStream& err, const std::atomic_bool* cancel = nullptr,
               const QString& workFolder = {});

// Lowers this process's priority for -p 0; the other priorities keep the normal one.
void applyProcessPriority(int priority);

}  // namespace enc
