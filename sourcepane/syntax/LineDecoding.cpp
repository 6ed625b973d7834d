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

// Control characters need a second pass; most lines have none.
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

QString decodeShownLine(std::string_view bytes, int tabWidth) {
    // Tabs go first, on the bytes, the way every front end expands them.
    const std::string expanded =
        bytes.find('\t') == std::string_view::npos ? std::string() : expandTabs(bytes, tabWidth);
    const std::string_view text = expanded.empty() ? bytes : std::string_view(expanded);
    QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (!needsRewriting(decoded)) {
        return decoded;
    }
    for (QChar& character : decoded) {
        if (isControlCharacter(character)) {
            character = visibleSymbolOf(character);
        }
    }
    return decoded;
}

QString shownText(const ProcedureLines& lines, std::size_t index, int tabWidth) {
    return decodeShownLine(lines.text(index), tabWidth);
}

} // namespace sourcepane
