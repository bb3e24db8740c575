#pragma once
#include <QString>
#include <memory>

#include "encode/xvid_encoder.h"

namespace avs2avi {

// The script rendered by the engine as YV12 frames for the encoder; null with ERROR set (file,
// line and what is wrong) when it cannot be opened.
std::unique_ptr<enc::Yv12FrameSource> openScriptForEncoding(const QString& path, QString& error);

}  // namespace avs2avi
