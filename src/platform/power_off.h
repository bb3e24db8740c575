#pragma once
// Powering the computer off at the end of an encode, and ending the program right after.
#include <QStringList>
#include <functional>

namespace enc {

// The power-off command as program and arguments. It is a setting: the environment variable
// ENCUADROMETRO_POWEROFF, split like a command line (quotes group words; no shell is involved),
// or by default "systemctl poweroff".
QStringList powerOffCommand();

// Runs the power-off command and waits a little for it to be accepted. Failures are not
// reported: the caller ends the program in any case. True when the command ran and exited 0.
bool requestPowerOff();

// Ends the program at once (leaving the event loops; no closing message, nothing saved).
void endProgramNow();
// Replaces what endProgramNow does (tests, which must go on); an empty handler restores it.
void setProgramEndHandler(std::function<void()> handler);

}  // namespace enc
