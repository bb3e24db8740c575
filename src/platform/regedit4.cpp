#include "platform/regedit4.h"

#include <QFile>

#include "platform/files.h"

namespace enc {

namespace {

// ---------------------------------------------------------------- writing

QString hexByte(char byte) {
    return QStringLiteral("%1").arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0')).toUpper();
}

QString escaped(const QString& text, Regedit4Style style) {
    QString out = DuplicarBarras(text);
    if (style == Regedit4Style::Store) out.replace(QLatin1Char('"'), QLatin1String("\\\""));
    out.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    out.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return out;
}

QString quoted(const QString& text, Regedit4Style style) {
    return QLatin1Char('"') + escaped(text, style) + QLatin1Char('"');
}

// FIRST (the name part and the type tag) followed by the bytes; after the comma that follows the
// byte with index 25, 50, 75 ... the line ends with a backslash and the next byte starts a new
// line without indentation.
void appendHexLines(QString first, const QByteArray& bytes, QStringList& lines) {
    QString line = std::move(first);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        line += hexByte(bytes[i]);
        if (i == bytes.size() - 1) break;
        line += QLatin1Char(',');
        if (i > 0 && i % 25 == 0) {
            lines << line + QLatin1Char('\\');
            line.clear();
        }
    }
    lines << line;
}

QByteArray stringBytes(const QString& text) { return text.toUtf8() + '\0'; }

QByteArray multiStringBytes(const QStringList& strings) {
    QByteArray bytes;
    for (const QString& s : strings) bytes += stringBytes(s);
    return bytes + '\0';
}

void appendValueLines(const QString& name, const RegValue& value, Regedit4Style style, QStringList& lines) {
    const QString head = (name.isEmpty() ? QStringLiteral("@") : quoted(name, style)) + QLatin1Char('=');
    const bool keepTypes = style == Regedit4Style::Store;
    switch (value.kind()) {
    case RegType::String: lines << head + quoted(value.text, style); return;
    case RegType::ExpandString:
        if (keepTypes)
            appendHexLines(head + QStringLiteral("hex(2):"), stringBytes(value.text), lines);
        else
            lines << head + quoted(value.text, style);
        return;
    case RegType::Dword:
        lines << head + QStringLiteral("dword:") +
                     QStringLiteral("%1").arg(value.dword, 8, 16, QLatin1Char('0')).toUpper();
        return;
    case RegType::Binary: appendHexLines(head + QStringLiteral("hex:"), value.bytes, lines); return;
    case RegType::MultiString:
        if (keepTypes) {
            appendHexLines(head + QStringLiteral("hex(7):"), multiStringBytes(value.strings), lines);
            return;
        }
        break;
    default:
        if (keepTypes) {
            appendHexLines(head + QStringLiteral("hex(%1):").arg(value.type, 0, 16), value.bytes, lines);
            return;
        }
        break;
    }
    lines << head + QStringLiteral("\"\"");
}

void appendKeySection(const RegKey& key, const QString& header, Regedit4Style style, QStringList& lines) {
    lines << QString() << QLatin1Char('[') + header + QLatin1Char(']');
    for (const QString& name : key.valueNames()) appendValueLines(name, *key.value(name), style, lines);
    for (const QString& sub : key.subkeyNames())
        appendKeySection(*key.subkey(sub), header + QLatin1Char('\\') + sub, style, lines);
}

// ---------------------------------------------------------------- reading

bool isBlankOrComment(QStringView rest) {
    const QStringView t = rest.trimmed();
    return t.isEmpty() || t.startsWith(QLatin1Char(';'));
}

QStringView skipBlanks(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))) ++i;
    return text.mid(i);
}

// Reads an escaped quoted text starting after its opening quote. The closing quote is the first
// unescaped quote for which CLOSES(rest after it) holds; other quotes belong to the text (the
// export writes quotes inside strings unchanged). Returns false when no quote closes it.
template <typename Closes>
bool readQuoted(QStringView text, QString& out, qsizetype& end, Closes closes) {
    out.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar n = text[i + 1];
            if (n == QLatin1Char('\\') || n == QLatin1Char('"'))
                out += n;
            else if (n == QLatin1Char('n'))
                out += QLatin1Char('\n');
            else if (n == QLatin1Char('r'))
                out += QLatin1Char('\r');
            else
                out += QString(c) + n;
            ++i;
        } else if (c == QLatin1Char('"') && closes(text.mid(i + 1))) {
            end = i + 1;
            return true;
        } else {
            out += c;
        }
    }
    return false;
}

bool isHexDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Comma-separated bytes of one or two hex digits; a trailing comma is allowed.
bool parseHexBytes(QStringView text, QByteArray& bytes) {
    bytes.clear();
    const QStringView t = text.trimmed();
    if (t.isEmpty()) return true;
    const auto pieces = t.split(QLatin1Char(','));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QStringView piece = pieces[i].trimmed();
        if (piece.isEmpty() && i == pieces.size() - 1 && i > 0) break;
        if (piece.isEmpty() || piece.size() > 2 || !isHexDigit(piece[0]) ||
            (piece.size() == 2 && !isHexDigit(piece[1])))
            return false;
        bytes += static_cast<char>(piece.toUInt(nullptr, 16));
    }
    return true;
}

QString textUpToNul(const QByteArray& bytes) {
    const qsizetype nul = bytes.indexOf('\0');
    return decodeOutsideText(nul < 0 ? bytes : bytes.left(nul));
}

std::optional<RegValue> valueFromHex(std::uint32_t type, const QByteArray& bytes) {
    switch (static_cast<RegType>(type)) {
    case RegType::Binary: return RegValue::fromBinary(bytes);
    case RegType::String: return RegValue::fromString(textUpToNul(bytes));
    case RegType::ExpandString: return RegValue::fromExpandString(textUpToNul(bytes));
    case RegType::MultiString: {
        QStringList strings;
        for (const QByteArray& piece : bytes.split('\0')) {
            if (piece.isEmpty()) break;
            strings << decodeOutsideText(piece);
        }
        return RegValue::fromMultiString(strings);
    }
    case RegType::Dword:
        if (bytes.size() != 4) return std::nullopt;
        return RegValue::fromDword(static_cast<unsigned char>(bytes[0]) |
                                   static_cast<unsigned char>(bytes[1]) << 8 |
                                   static_cast<unsigned char>(bytes[2]) << 16 |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[3])) << 24);
    default: return RegValue::fromRaw(type, bytes);
    }
}

constexpr int kMaxKeyDepth = 512;

class Parser {
public:
    Parser(const QStringList& lines, Regedit4Reading reading) : lines_(lines), reading_(reading) {}

    Regedit4Parse run() {
        if (lines_.isEmpty() || lines_.first().trimmed() != QLatin1String("REGEDIT4")) {
            result_.errorLine = 1;
            result_.error = QStringLiteral("the first line is not REGEDIT4");
            return result_;
        }
        for (index_ = 1; index_ < lines_.size(); ++index_) {
            const QStringView line = skipBlanks(lines_[index_]);
            const int number = static_cast<int>(index_) + 1;
            QString problem;
            if (isBlankOrComment(line)) continue;
            if (line.startsWith(QLatin1Char('[')))
                problem = header(line);
            else if (line.startsWith(QLatin1Char('"')) || line.startsWith(QLatin1Char('@')))
                problem = valueLine(line);
            else
                problem = QStringLiteral("a line that is neither a key nor a value");
            if (!problem.isEmpty() && reading_ == Regedit4Reading::Strict) {
                result_.errorLine = number;
                result_.error = problem;
                result_.changes.clear();
                return result_;
            }
        }
        result_.ok = true;
        return result_;
    }

private:
    QString header(QStringView line) {
        haveKey_ = false;
        const QStringView t = line.trimmed();
        if (!t.endsWith(QLatin1Char(']'))) return QStringLiteral("a key header without its closing bracket");
        QStringView inner = t.mid(1, t.size() - 2);
        const bool deleting = inner.startsWith(QLatin1Char('-'));
        if (deleting) inner = inner.mid(1);
        // The registry nests at most 512 levels; deeper paths are refused rather than recursed into.
        if (inner.count(QLatin1Char('\\')) > kMaxKeyDepth) return QStringLiteral("a key nested too deeply");
        const qsizetype slash = inner.indexOf(QLatin1Char('\\'));
        const QString rootText = (slash < 0 ? inner : inner.left(slash)).toString();
        const std::optional<RegRoot> root = rootFromName(rootText);
        if (!root) return QStringLiteral("an unknown root \"%1\"").arg(rootText);
        Regedit4Change change;
        change.kind = deleting ? Regedit4Change::Kind::DeleteKey : Regedit4Change::Kind::CreateKey;
        change.root = *root;
        change.path = slash < 0 ? QString() : inner.mid(slash + 1).toString();
        result_.changes.push_back(change);
        if (!deleting) {
            haveKey_ = true;
            root_ = *root;
            path_ = change.path;
        }
        return {};
    }

    QString valueLine(QStringView line) {
        QString name;
        qsizetype pos = 1;
        if (line.startsWith(QLatin1Char('"'))) {
            qsizetype end = 0;
            const bool closed = readQuoted(line.mid(1), name, end, [](QStringView rest) {
                return skipBlanks(rest).startsWith(QLatin1Char('='));
            });
            if (!closed) return QStringLiteral("a value name without its closing quote and \"=\"");
            pos = 1 + end;
        }
        QStringView rest = skipBlanks(line.mid(pos));
        if (!rest.startsWith(QLatin1Char('='))) return QStringLiteral("a value without \"=\"");
        rest = skipBlanks(rest.mid(1));

        Regedit4Change change;
        change.kind = Regedit4Change::Kind::SetValue;
        change.name = name;
        QString problem = valueData(rest, change);
        if (!problem.isEmpty()) return problem;
        if (!haveKey_) return QStringLiteral("a value outside any key");
        change.root = root_;
        change.path = path_;
        result_.changes.push_back(change);
        return {};
    }

    QString valueData(QStringView data, Regedit4Change& change) {
        if (data.startsWith(QLatin1Char('-')) && isBlankOrComment(data.mid(1))) {
            change.kind = Regedit4Change::Kind::DeleteValue;
            return {};
        }
        if (data.startsWith(QLatin1Char('"'))) {
            QString text;
            qsizetype end = 0;
            if (!readQuoted(data.mid(1), text, end,
                            [](QStringView after) { return isBlankOrComment(after); }))
                return QStringLiteral("a string without its closing quote");
            change.value = RegValue::fromString(text);
            return {};
        }
        if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            const QStringView digits = data.mid(6);
            qsizetype n = 0;
            while (n < digits.size() && isHexDigit(digits[n])) ++n;
            if (n == 0 || n > 8 || !isBlankOrComment(digits.mid(n))) return QStringLiteral("a bad dword");
            change.value = RegValue::fromDword(digits.left(n).toUInt(nullptr, 16));
            return {};
        }
        if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) return hexData(data.mid(3), change);
        return QStringLiteral("value data of an unknown form");
    }

    // After "hex": either ":" (binary) or "(N):"; the bytes may continue on the following lines.
    QString hexData(QStringView data, Regedit4Change& change) {
        std::uint32_t type = static_cast<std::uint32_t>(RegType::Binary);
        if (data.startsWith(QLatin1Char('('))) {
            const qsizetype close = data.indexOf(QLatin1Char(')'));
            const QStringView number = close < 0 ? QStringView() : data.mid(1, close - 1);
            bool ok = number.size() <= 8;
            for (QChar c : number) ok = ok && isHexDigit(c);
            if (close < 0 || number.isEmpty() || !ok) return QStringLiteral("a bad hex(type)");
            type = number.toUInt(nullptr, 16);
            data = data.mid(close + 1);
        }
        if (!data.startsWith(QLatin1Char(':'))) return QStringLiteral("hex data without \":\"");
        QString text = withoutComment(data.mid(1));
        while (text.trimmed().endsWith(QLatin1Char('\\'))) {
            text = text.trimmed();
            text.chop(1);
            if (!nextContinuationLine()) break;
            text += withoutComment(skipBlanks(lines_[index_]));
        }
        QByteArray bytes;
        if (!parseHexBytes(text, bytes)) return QStringLiteral("bad hex bytes");
        const std::optional<RegValue> value = valueFromHex(type, bytes);
        if (!value) return QStringLiteral("a hex(4) value that is not four bytes");
        change.value = *value;
        return {};
    }

    static QString withoutComment(QStringView text) {
        const qsizetype semicolon = text.indexOf(QLatin1Char(';'));
        return (semicolon < 0 ? text : text.left(semicolon)).toString();
    }

    // Moves to the next line that carries data, skipping blank and comment lines.
    bool nextContinuationLine() {
        while (index_ + 1 < lines_.size()) {
            ++index_;
            if (!isBlankOrComment(lines_[index_])) return true;
        }
        return false;
    }

    const QStringList& lines_;
    Regedit4Reading reading_;
    Regedit4Parse result_;
    qsizetype index_ = 0;
    bool haveKey_ = false;
    RegRoot root_ = RegRoot::CurrentUser;
    QString path_;
};

QStringList splitLines(const QString& text) {
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

RegKey* walk(RegKey& top, RegRoot root, const QString& path, bool create) {
    const QString rootText = rootName(root);
    RegKey* key = create ? &top.createSubkey(rootText) : top.subkey(rootText);
    for (const QString& level : keyPathLevels(path)) {
        if (!key) return nullptr;
        key = create ? &key->createSubkey(level) : key->subkey(level);
    }
    return key;
}

}  // namespace

QString DuplicarBarras(const QString& text) {
    QString out = text;
    // From the last character to the first, so the inserted backslashes are not met again.
    for (qsizetype i = out.size() - 1; i >= 0; --i)
        if (out[i] == QLatin1Char('\\')) out.insert(i, QLatin1Char('\\'));
    return out;
}

void EscribirClave(const Registry& registry, RegRoot root, const QString& keyPath, QStringList& lines,
                   Regedit4Style style) {
    const QString header = rootName(root) + QLatin1Char('\\') + keyPath;
    if (const RegKey* key = registry.key(root, keyPath)) {
        appendKeySection(*key, header, style, lines);
    } else {
        lines << QString() << QLatin1Char('[') + header + QLatin1Char(']');
    }
}

QStringList exportKeyLines(const Registry& registry, RegRoot root, const QString& keyPath,
                           Regedit4Style style) {
    QString path = keyPath;
    if (path.endsWith(QLatin1Char('\\'))) path.chop(1);
    QStringList lines{QStringLiteral("REGEDIT4")};
    EscribirClave(registry, root, path, lines, style);
    return lines;
}

bool ExportarClave(const Registry& registry, RegRoot root, const QString& keyPath, const QString& fileName,
                   QString* error) {
    return writeLinesAtomically(fileName, exportKeyLines(registry, root, keyPath), error);
}

QByteArray storeFileText(const RegKey& top) {
    QStringList lines{QStringLiteral("REGEDIT4")};
    for (const QString& rootText : top.subkeyNames()) {
        const RegKey& rootKey = *top.subkey(rootText);
        if (!rootKey.valueNames().isEmpty()) {
            lines << QString() << QLatin1Char('[') + rootText + QLatin1Char(']');
            for (const QString& name : rootKey.valueNames())
                appendValueLines(name, *rootKey.value(name), Regedit4Style::Store, lines);
        }
        for (const QString& sub : rootKey.subkeyNames())
            appendKeySection(*rootKey.subkey(sub), rootText + QLatin1Char('\\') + sub, Regedit4Style::Store,
                             lines);
    }
    return joinLinesCrLf(lines);
}

Regedit4Parse parseRegedit4(const QByteArray& bytes, Regedit4Reading reading) {
    const QStringList lines = splitLines(decodeOutsideText(bytes));
    return Parser(lines, reading).run();
}

QString regedit4Problem(const Regedit4Parse& parsed) {
    return parsed.errorLine > 0 ? QStringLiteral("line %1: %2").arg(parsed.errorLine).arg(parsed.error)
                                : parsed.error;
}

void applyRegedit4(RegKey& top, const std::vector<Regedit4Change>& changes) {
    for (const Regedit4Change& change : changes) {
        switch (change.kind) {
        case Regedit4Change::Kind::CreateKey: walk(top, change.root, change.path, true); break;
        case Regedit4Change::Kind::DeleteKey: {
            QStringList levels = keyPathLevels(change.path);
            if (levels.isEmpty()) break;
            const QString last = levels.takeLast();
            if (RegKey* parent = walk(top, change.root, levels.join(QLatin1Char('\\')), false))
                parent->deleteSubkey(last);
            break;
        }
        case Regedit4Change::Kind::SetValue:
            walk(top, change.root, change.path, true)->setValue(change.name, change.value);
            break;
        case Regedit4Change::Kind::DeleteValue:
            if (RegKey* key = walk(top, change.root, change.path, false)) key->deleteValue(change.name);
            break;
        }
    }
}

void applyRegedit4(Registry& registry, const std::vector<Regedit4Change>& changes) {
    const Registry::Batch batch(registry);
    for (const Regedit4Change& change : changes) {
        switch (change.kind) {
        case Regedit4Change::Kind::CreateKey: registry.createKey(change.root, change.path); break;
        case Regedit4Change::Kind::DeleteKey: registry.deleteKey(change.root, change.path); break;
        case Regedit4Change::Kind::SetValue:
            registry.setValue(change.root, change.path, change.name, change.value);
            break;
        case Regedit4Change::Kind::DeleteValue:
            registry.deleteValue(change.root, change.path, change.name);
            break;
        }
    }
}

bool importRegedit4File(Registry& registry, const QString& file, QString* error, Regedit4Reading reading) {
    QByteArray bytes;
    // A settings file is a few KB; the limit keeps an endless or huge file from being read.
    if (!readRegularFile(file, 64 * kMegabyte, QStringLiteral("settings file"), bytes, error)) return false;
    const Regedit4Parse parsed = parseRegedit4(bytes, reading);
    if (!parsed.ok) {
        if (error) *error = regedit4Problem(parsed);
        return false;
    }
    applyRegedit4(registry, parsed.changes);
    return true;
}

}  // namespace enc
