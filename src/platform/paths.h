#pragma once
#include <QString>

namespace enc {

// The folder that holds the program's resources and every work file ("openavi.avs", "prv.avs",
// "lang.acl", "encoders.acl", "temp.xvs" ...), with a trailing '/'.
// It is the executable's folder when that folder holds languages/ and is writable (the build tree,
// a portable copy); otherwise $XDG_DATA_HOME/encuadrometro/, seeded on first use from the installed
// resources. ENCUADROMETRO_HOME overrides both (tests use it).
QString programFolder();

// Path of a file inside programFolder().
QString programFile(const QString& name);

// Canonical absolute path of an existing file; empty when the file does not exist. Stands where
// the classic program asked for a short path name.
QString existingPath(const QString& path);

// Overrides programFolder() for this process (tests, tools); an empty folder restores the rule.
void setProgramFolder(const QString& folder);

}  // namespace enc
