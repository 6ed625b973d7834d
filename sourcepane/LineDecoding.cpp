// Decoding shown lines: UTF-8 with replacement characters, tab stops, control pictures.
#include "LineDecoding.h"

#include <algorithm>
#include <utility>

namespace sourcepane {

namespace {

constexpr char16_t firstControlPicture = u'\u2400';
constexpr char16_t deletePicture = u'\u2421';

bool isControlCharacter(QChar character) {
    return character.unicode() < 0x20 || character.unicode() == 0x7f;
}

// Tabs and other control characters need a second pass; most lines have neither.
bool needsRewriting(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), isControlCharacter);
}

QChar visibleSymbolOf(QChar control) {
    if (control.unicode() == 0x7f) {
        return QChar(deletePicture);
    }
    return QChar(static_cast<char16_t>(firstControlPicture + control.unicode()));
}

} // namespace

QString decodeShownLine(std::string_view bytes) {
    QString decoded = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (!needsRewriting(decoded)) {
        return decoded;
    }
    QString shown;
    shown.reserve(decoded.size() + tabWidthInColumns);
    int column = 0;
    for (const QChar character : std::as_const(decoded)) {
        if (character == QLatin1Char('\t')) {
            const int spaces = tabWidthInColumns - column % tabWidthInColumns;
            shown.append(QString(spaces, QLatin1Char(' ')));
            column += spaces;
            continue;
        }
        // The second half of a surrogate pair belongs to the column its first half took.
        if (character.isLowSurrogate()) {
            shown.append(character);
            continue;
        }
        shown.append(isControlCharacter(character) ? visibleSymbolOf(character) : character);
        ++column;
    }
    return shown;
}

QString shownText(const ProcedureLines& lines, std::size_t index) {
    return decodeShownLine(lines.text(index));
}

} // namespace sourcepane
