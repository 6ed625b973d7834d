// The one conversion of the program's UTF-8 text to Qt's strings.
#pragma once

#include <QString>

#include <string_view>

namespace toolkit {

// `text`, bytes taken as UTF-8, as a QString; a byte that is not part of a valid sequence becomes
// U+FFFD. Embedded NULs are kept. Costs time in proportion to the length. (The other way, Qt's
// own QString::toStdString gives UTF-8.)
inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace toolkit
