#pragma once
// REGEDIT4 text: the registry export format, written and read in-process.
//
// Two ways of writing:
//  - Export: the snapshot format. Upper-case hex, "dword:" with 8 digits, binary wrapped after
//    the bytes with index 25, 50, 75 ... (no indentation), backslashes doubled, expandable
//    strings as plain strings, any other type as "" (the type is not kept).
//  - Store: the settings file. The same, except that every type is kept (hex(2): expandable,
//    hex(7): multi-string, hex(N): others) and quotes are escaped, so the file reads back exactly.
// Both escape line breaks in names and strings as \r and \n so a value never splits a line.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

#include "platform/registry.h"

namespace enc {

enum class Regedit4Style { Export, Store };

// Every backslash doubled.
QString DuplicarBarras(const QString& text);

// The lines of one key's section (an empty line, the header, its values) followed by the
// sections of its subkeys, depth first. KEYPATH is written in the headers as given. A key that
// does not exist gives its header alone.
void EscribirClave(const Registry& registry, RegRoot root, const QString& keyPath, QStringList& lines,
                   Regedit4Style style = Regedit4Style::Export);

// "REGEDIT4" and the sections of the key and its subkeys (a trailing backslash of KEYPATH is
// dropped). Every line is to be ended by CR LF, the last one included.
QStringList exportKeyLines(const Registry& registry, RegRoot root, const QString& keyPath,
                           Regedit4Style style = Regedit4Style::Export);

// Writes the export of the key to FILENAME, replacing it atomically. False when the file cannot
// be written (nothing is written then).
bool ExportarClave(const Registry& registry, RegRoot root, const QString& keyPath, const QString& fileName,
                   QString* error = nullptr);

// The whole store (every root) in the Store style.
QByteArray storeFileText(const RegKey& top);

// One change an import makes, in file order.
struct Regedit4Change {
    enum class Kind { CreateKey, DeleteKey, SetValue, DeleteValue };
    Kind kind = Kind::CreateKey;
    RegRoot root = RegRoot::CurrentUser;
    QString path;
    QString name;
    RegValue value;
};

enum class Regedit4Reading {
    Lenient,  // as the registry editor: lines it does not understand are skipped
    Strict,   // the program's own settings file: any such line makes the file unreadable
};

struct Regedit4Parse {
    std::vector<Regedit4Change> changes;
    bool ok = false;
    int errorLine = 0;  // 1-based line of the first problem (Strict), 0 when the header is wrong
    QString error;
};

// Parses REGEDIT4 text: the "REGEDIT4" first line, [key] and [-key] headers, "name"= and @=
// values of the forms "text", dword:, hex: and hex(N): (with continuation lines ending in a
// backslash), "name"=- deletions, ; comments. Never throws; bad input gives ok == false.
Regedit4Parse parseRegedit4(const QByteArray& bytes, Regedit4Reading reading = Regedit4Reading::Lenient);
// What made the parse fail, with its line: "line 4: a bad dword".
QString regedit4Problem(const Regedit4Parse& parsed);

// Applies the changes to the registry (saved once at the end).
void applyRegedit4(Registry& registry, const std::vector<Regedit4Change>& changes);
// Applies them to a bare key tree whose subkeys are the roots (the store's loader uses this).
void applyRegedit4(RegKey& top, const std::vector<Regedit4Change>& changes);

// Reads FILE and imports it; finished when it returns. False with ERROR set when the file cannot
// be read or is not REGEDIT4 text, or (Strict) holds a line that cannot be read, named by its
// number; nothing is changed then.
bool importRegedit4File(Registry& registry, const QString& file, QString* error = nullptr,
                        Regedit4Reading reading = Regedit4Reading::Lenient);

}  // namespace enc
