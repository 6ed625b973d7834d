// Checking a layout before the loader sees it, and pointing the files it names at those checked.
#include "LayoutCheck.h"

#include "Quoting.h"
#include "ResourcePath.h"
#include "StringConversion.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

namespace toolkit {

namespace {

namespace fs = std::filesystem;

// How a name is read where it stands, and so how the file checked is written back in its place.
enum class NameSyntax {
    Path,     // the text of a <pixmap> or of an icon's file; a leading ':' makes a Qt resource
    StyleUrl, // url(...) in a widget's style sheet: a path, as for Path
    Url,      // a name in rich text: a URL ("file:", "qrc:", "data:", a web address) or a path
};

// What a name in rich text stands for, which decides whether it may name a file.
enum class NameRole {
    Image,    // shown: a file, a Qt resource or inline data
    Link,     // followed on a click: a web or mail address, or a place in the same text
    Document, // opened as a text browser's document (a <url>, a "source"): a Qt resource only
};

// SVG images may embed images as data: URLs, which may be SVG in turn; checked this deep.
constexpr int deepestEmbeddedImage = 4;
constexpr std::size_t largestSvgBytes = std::size_t{1} << 20;
constexpr int highestResolutionVariant = 9; // Qt looks for "name@2x.png" up to "name@9x.png"

std::string toStd(const QString& text) {
    return text.toStdString();
}

// A name from the layout, quoted for a message, its middle cut out should it be long: a message
// is one line, and a hostile name may be a mebibyte. The end, a path's file name, stays.
std::string quoted(const QString& text) {
    constexpr qsizetype longestShown = 120;
    constexpr qsizetype kept = (longestShown - 3) / 2;
    if (text.size() <= longestShown) {
        return inQuotes(toStd(text));
    }
    return inQuotes(toStd(text.left(kept)) + "..." + toStd(text.right(kept)));
}

// The loader compares element names without regard to case; so does the check.
bool isNamed(QStringView name, const char* expected) {
    return name.compare(QLatin1String(expected), Qt::CaseInsensitive) == 0;
}

bool isAnyOf(QStringView name, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(),
                       [name](const char* expected) { return isNamed(name, expected); });
}

// The elements whose whole text is the path of an image: a pixmap, a legacy icon, and each
// state of an icon.
bool namesAFile(QStringView element) {
    return isAnyOf(element, {"pixmap", "iconset", "normaloff", "normalon", "disabledoff",
                             "disabledon", "activeoff", "activeon", "selectedoff", "selectedon"});
}

bool startsWithScheme(const QString& name, const char* scheme) {
    return name.startsWith(QLatin1String(scheme), Qt::CaseInsensitive);
}

bool isWebOrMailAddress(const QString& name) {
    return startsWithScheme(name, "http:") || startsWithScheme(name, "https:") ||
           startsWithScheme(name, "mailto:");
}

// Where Qt looks for a variant of `path` for a screen of device pixel ratio n: "@nx" before the
// last dot of the whole path (or before a nine-patch's ".9."), or at its end.
QString resolutionVariant(const QString& path, int n) {
    qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot == -1) {
        dot = path.size();
    } else if (dot >= 2 && path[dot - 1] == QLatin1Char('9') && path[dot - 2] == QLatin1Char('.')) {
        dot -= 2;
    }
    QString variant = path;
    variant.insert(dot, QStringLiteral("@%1x").arg(n));
    return variant;
}

// The bytes of a data: URL ("data:[type][;base64],payload"), and whether its type is SVG.
struct InlineData {
    QByteArray bytes;
    bool saysSvg = false;
};

InlineData decodeDataUrl(const QString& url) {
    const qsizetype comma = url.indexOf(QLatin1Char(','));
    const QString header = comma == -1 ? url : url.left(comma);
    const QByteArray payload =
        QByteArray::fromPercentEncoding(comma == -1 ? QByteArray() : url.mid(comma + 1).toUtf8());
    const bool base64 = header.contains(QLatin1String(";base64"), Qt::CaseInsensitive);
    return InlineData{base64 ? QByteArray::fromBase64(payload) : payload,
                      header.contains(QLatin1String("svg"), Qt::CaseInsensitive)};
}

// A file or inline image that Qt's SVG reader would take: by its name or type, or by how it
// starts (the reader looks at the first bytes of a file whatever its name).
bool looksLikeSvg(const QByteArray& bytes, bool nameSaysSvg) {
    const QByteArray start = bytes.left(64);
    return nameSaysSvg || start.contains("<?xml") || start.contains("<svg") ||
           start.contains("<!--") || start.contains("<!DOCTYPE");
}

bool isGzip(const QByteArray& bytes) {
    return bytes.startsWith("\x1f\x8b");
}

// The values of every url(...) in `text` that does not point inside the same document.
std::vector<QString> outsideUrls(QStringView text) {
    std::vector<QString> found;
    static const QRegularExpression url(QStringLiteral("url\\(\\s*['\"]?\\s*([^'\")\\s]*)"),
                                        QRegularExpression::CaseInsensitiveOption);
    for (auto match = url.globalMatch(text); match.hasNext();) {
        const QString value = match.next().captured(1);
        if (!value.startsWith(QLatin1Char('#'))) {
            found.push_back(value);
        }
    }
    return found;
}

// --- The files a layout names ----------------------------------------------------------------

// Decides whether a name in a layout may be used, and what to write in its place. Throws
// LayoutError with the reason, to which the caller adds the line.
class NameRules {
public:
    explicit NameRules(fs::path directory) : directory_(std::move(directory)) {
        if (directory_.empty()) {
            return;
        }
        std::error_code error;
        canonicalDirectory_ = fs::canonical(directory_, error);
        if (error) {
            canonicalDirectory_.reset();
        }
    }

    // What to write for `name`, read as `syntax` says, standing for `role`.
    QString replacement(const QString& name, NameSyntax syntax, NameRole role) {
        if (syntax == NameSyntax::Url) {
            return urlReplacement(name, role);
        }
        if (name.startsWith(QLatin1Char(':'))) {
            return name; // a Qt resource, built into a program
        }
        QString path = checkedFile(name, name);
        if (syntax == NameSyntax::StyleUrl && !canStandInAStyleSheet(path)) {
            refuse("it names " + quoted(name) +
                   ", whose path a style sheet cannot hold (it has a quote, a backslash or a "
                   "control character)");
        }
        return path;
    }

private:
    [[noreturn]] static void refuse(const std::string& why) { throw LayoutError(why); }

    QString urlReplacement(const QString& name, NameRole role) {
        const QString trimmed = name.trimmed();
        const bool harmless = trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) ||
                              isWebOrMailAddress(trimmed) ||
                              trimmed.startsWith(QLatin1String(":/")) ||
                              startsWithScheme(trimmed, "qrc:");
        if (harmless) {
            return name;
        }
        if (role == NameRole::Document) {
            refuse("it names " + quoted(trimmed) +
                   " as a document to open (a text browser's source); a layout may name images "
                   "only");
        }
        if (startsWithScheme(trimmed, "data:")) {
            if (role == NameRole::Link) {
                refuse("it links to inline data, " + quoted(trimmed) +
                       ", a document to open; a layout may name images only");
            }
            const InlineData data = decodeDataUrl(trimmed);
            checkImage(data.bytes, data.saysSvg, "inline image " + quoted(trimmed), 0);
            return name;
        }
        const QUrl url(trimmed);
        const bool isFile = url.scheme().isEmpty() || url.isLocalFile();
        if (!isFile) {
            refuse("it names " + quoted(trimmed) + ", which is neither a file in " +
                   inQuotes(directory_.string()) + ", a Qt resource nor a web address");
        }
        const QString path = url.isLocalFile() ? url.toLocalFile() : url.path(QUrl::FullyDecoded);
        if (role == NameRole::Link) {
            refuse("it links to " + quoted(trimmed) +
                   ", a document to open; a layout may name images only");
        }
        const QString checked = checkedFile(path, trimmed);
        // Percent-encoded, the URL holds no quote, blank or bracket, so it fits any place a name
        // stood in: an attribute quoted either way or not at all, a CSS url(...), markdown.
        return QStringLiteral("file://") +
               QString::fromLatin1(QUrl::toPercentEncoding(checked, QByteArrayLiteral("/")));
    }

    static bool canStandInAStyleSheet(const QString& path) {
        return std::none_of(path.begin(), path.end(), [](QChar character) {
            return character == QLatin1Char('"') || character == QLatin1Char('\\') ||
                   character.category() == QChar::Other_Control;
        });
    }

    // The canonical absolute path of the file `path` names, once it has passed every rule;
    // `name` is how the layout wrote it, for messages.
    QString checkedFile(const QString& path, const QString& name) {
        if (!canonicalDirectory_) {
            refuse(directory_.empty()
                       ? "it names " + quoted(name) +
                             ", which is not a Qt resource (a built-in layout names no files)"
                       : "it names " + quoted(name) + ", but its directory " +
                             inQuotes(directory_.string()) + " cannot be reached");
        }
        const fs::path named = fs::path(path.toStdString());
        const fs::path candidate = named.is_absolute() ? named : directory_ / named;
        std::error_code error;
        const fs::path canonical = fs::canonical(candidate, error);
        if (error) {
            refuse("it names " + quoted(name) + ", which does not exist in " +
                   inQuotes(directory_.string()));
        }
        if (const auto known = checked_.find(canonical); known != checked_.end()) {
            return known->second;
        }
        checkInsideAndRegular(canonical, name);
        QString absolute = toQString(canonical.string());
        for (int n = 2; n <= highestResolutionVariant; ++n) {
            checkVariant(resolutionVariant(absolute, n), name);
        }
        checkImageFile(canonical, name);
        checked_.emplace(canonical, absolute);
        return absolute;
    }

    bool isInside(const fs::path& canonical) const {
        const fs::path& directory = *canonicalDirectory_;
        const auto [inDirectory, inFile] =
            std::mismatch(directory.begin(), directory.end(), canonical.begin(), canonical.end());
        // The root directory's one component is "/"; every path is inside it.
        return inDirectory == directory.end() && canonical != directory;
    }

    void checkInsideAndRegular(const fs::path& canonical, const QString& name) const {
        if (!isInside(canonical)) {
            refuse("it names " + quoted(name) + ", which is outside its directory " +
                   inQuotes(directory_.string()));
        }
        std::error_code error;
        if (!fs::is_regular_file(fs::status(canonical, error))) {
            // A named pipe would make the reader wait for a writer, a device might never end.
            refuse("it names " + quoted(name) + ", which is not a regular file");
        }
    }

    // Qt takes "name@2x.png" instead of "name.png" on a screen of twice the density when there
    // is one, so such a variant obeys the same rules.
    void checkVariant(const QString& variant, const QString& name) const {
        std::error_code error;
        const fs::path path = fs::path(variant.toStdString());
        if (!fs::exists(fs::status(path, error))) {
            return;
        }
        const fs::path canonical = fs::canonical(path, error);
        const bool usable =
            !error && isInside(canonical) && fs::is_regular_file(fs::status(canonical, error));
        if (!usable) {
            refuse("it names " + quoted(name) + ", whose high-resolution variant " +
                   quoted(variant) + " is not a regular file inside " +
                   inQuotes(directory_.string()));
        }
    }

    void checkImageFile(const fs::path& canonical, const QString& name) const {
        QFile file(toQString(canonical.string()));
        if (!file.open(QIODevice::ReadOnly)) {
            refuse("it names " + quoted(name) + ", which cannot be read");
        }
        const QString suffix = toQString(canonical.extension().string());
        const bool nameSaysSvg = isAnyOf(suffix, {".svg", ".svgz"});
        const QByteArray start = file.peek(64);
        if (!looksLikeSvg(start, nameSaysSvg) && !isGzip(start)) {
            return;
        }
        if (file.size() > static_cast<qint64>(largestSvgBytes)) {
            refuse("it names " + quoted(name) +
                   ", an SVG image larger than 1 MiB, too large to "
                   "check");
        }
        checkImage(file.readAll(), nameSaysSvg, "the image " + quoted(name), 0);
    }

    // An SVG image may refer only to places in itself and to inline data, itself checked; a
    // compressed one cannot be looked into. Other kinds of image name no files.
    static void checkImage(const QByteArray& bytes, bool saysSvg, const std::string& what,
                           int depth) {
        if (isGzip(bytes)) {
            refuse("it names " + what +
                   ", which is compressed, so what it refers to cannot be "
                   "checked");
        }
        if (!looksLikeSvg(bytes, saysSvg)) {
            return;
        }
        if (bytes.size() > static_cast<qsizetype>(largestSvgBytes)) {
            refuse("it names " + what + ", an SVG image larger than 1 MiB, too large to check");
        }
        QXmlStreamReader svg(bytes);
        const auto refuseReference = [&what](const QString& reference) {
            refuse("it names " + what + ", an SVG image that refers to " + quoted(reference) +
                   " outside itself");
        };
        while (!svg.atEnd()) {
            switch (svg.readNext()) {
            case QXmlStreamReader::StartElement:
                for (const QXmlStreamAttribute& attribute : svg.attributes()) {
                    const QString value = attribute.value().toString().trimmed();
                    if (isNamed(attribute.name(), "href") && !value.startsWith(QLatin1Char('#'))) {
                        if (!startsWithScheme(value, "data:") || depth >= deepestEmbeddedImage) {
                            refuseReference(value);
                        }
                        const InlineData data = decodeDataUrl(value);
                        checkImage(data.bytes, data.saysSvg, what, depth + 1);
                    }
                    for (const QString& url : outsideUrls(value)) {
                        refuseReference(url);
                    }
                }
                break;
            case QXmlStreamReader::Characters:
                if (svg.text().contains(QLatin1String("@import"), Qt::CaseInsensitive)) {
                    refuseReference(QStringLiteral("@import"));
                }
                for (const QString& url : outsideUrls(svg.text())) {
                    refuseReference(url);
                }
                break;
            case QXmlStreamReader::ProcessingInstruction:
                if (isNamed(svg.processingInstructionTarget(), "xml-stylesheet")) {
                    refuseReference(svg.processingInstructionData().toString());
                }
                break;
            default:
                break;
            }
        }
        // An SVG that is not well-formed is read as far as its error by Qt's reader too.
    }

    fs::path directory_;
    std::optional<fs::path> canonicalDirectory_;
    std::map<fs::path, QString> checked_; // canonical paths that passed, with their text
};

// --- Names inside text -------------------------------------------------------------------------

// How much of a text a found name takes: the name alone, or the whole CSS url(...) around it.
enum class NameSpan { Bare, CssCall };

// A name found in a text, to be replaced there: [begin, end) as `span` says.
struct FoundName {
    qsizetype begin;
    qsizetype end;
    NameSyntax syntax;
    NameRole role;
    NameSpan span = NameSpan::Bare;
};

// Every url(...) of a style sheet: the whole call, for it is written anew.
void findStyleUrls(const QString& text, NameSyntax syntax, std::vector<FoundName>& found) {
    static const QRegularExpression url(QStringLiteral("url\\("),
                                        QRegularExpression::CaseInsensitiveOption);
    // The next ')' from where the last search began, so that a text of many url( and no ')'
    // costs one search, not one per call.
    qsizetype bracket = -2;
    for (auto match = url.globalMatch(text); match.hasNext();) {
        const qsizetype start = match.next().capturedStart();
        qsizetype index = start + 4;
        while (index < text.size() && text[index].isSpace()) {
            ++index;
        }
        qsizetype end = index;
        if (index < text.size() &&
            (text[index] == QLatin1Char('"') || text[index] == QLatin1Char('\''))) {
            const qsizetype closing = text.indexOf(text[index], index + 1);
            end = closing == -1 ? text.size() : closing + 1;
        }
        if (bracket != -1 && bracket < end) {
            bracket = text.indexOf(QLatin1Char(')'), end);
        }
        const qsizetype callEnd = bracket == -1 ? text.size() : bracket + 1;
        found.push_back({start, callEnd, syntax, NameRole::Image, NameSpan::CssCall});
    }
}

// The value of a url(...) call found by findStyleUrls: without the quotes and blanks.
QString styleUrlValue(QStringView call) {
    QString inside = call.mid(4).toString();
    if (inside.endsWith(QLatin1Char(')'))) {
        inside.chop(1);
    }
    inside = inside.trimmed();
    if (inside.size() >= 1 &&
        (inside.front() == QLatin1Char('"') || inside.front() == QLatin1Char('\''))) {
        const QChar quote = inside.front();
        inside.remove(0, 1);
        if (inside.endsWith(quote)) {
            inside.chop(1);
        }
    }
    return inside;
}

// `text` with the character references rich text decodes that can spell ASCII: "&amp;", "&lt;",
// "&gt;", "&quot;", "&apos;", "&#N;" and "&#xN;" (Qt's other named ones are letters beyond
// ASCII). A name spelt with others stays as written here, and so names no file that exists.
QString decodeCharacterReferences(const QString& text) {
    if (!text.contains(QLatin1Char('&'))) {
        return text;
    }
    static const QRegularExpression reference(
        QStringLiteral("&(amp|lt|gt|quot|apos|#[0-9]{1,8}|#[xX][0-9a-fA-F]{1,7});"));
    QString decoded;
    qsizetype copied = 0;
    for (auto match = reference.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch next = match.next();
        decoded += QStringView(text).mid(copied, next.capturedStart() - copied);
        const QString name = next.captured(1);
        if (name == QLatin1String("amp")) {
            decoded += QLatin1Char('&');
        } else if (name == QLatin1String("lt")) {
            decoded += QLatin1Char('<');
        } else if (name == QLatin1String("gt")) {
            decoded += QLatin1Char('>');
        } else if (name == QLatin1String("quot")) {
            decoded += QLatin1Char('"');
        } else if (name == QLatin1String("apos")) {
            decoded += QLatin1Char('\'');
        } else {
            const bool hexadecimal =
                name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'));
            const uint code = name.mid(hexadecimal ? 2 : 1).toUInt(nullptr, hexadecimal ? 16 : 10);
            const char32_t character = code;
            decoded += QString::fromUcs4(&character, 1);
        }
        copied = next.capturedEnd();
    }
    decoded += QStringView(text).mid(copied);
    return decoded;
}

// Reads a word the way Qt's rich-text parser reads a tag name, an attribute's name or its value:
// quoted with '"' or '\'' (where "\'" does not end it), or running to a blank, '<', '=', '>'
// or "/>". Returns [begin, end) of the word's characters, quotes excluded, and moves `index`
// past it.
std::pair<qsizetype, qsizetype> readHtmlWord(const QString& text, qsizetype& index) {
    const qsizetype size = text.size();
    if (index < size && (text[index] == QLatin1Char('"') || text[index] == QLatin1Char('\''))) {
        const QChar quote = text[index];
        const qsizetype begin = ++index;
        const auto endsWord = [&] {
            const bool escaped =
                quote == QLatin1Char('\'') && index > begin && text[index - 1] == QLatin1Char('\\');
            return text[index] == quote && !escaped;
        };
        while (index < size && !endsWord()) {
            ++index;
        }
        const qsizetype end = index;
        index = std::min(index + 1, size);
        return {begin, end};
    }
    const qsizetype begin = index;
    while (index < size) {
        const QChar character = text[index];
        const bool endsWord = character == QLatin1Char('>') || character == QLatin1Char('<') ||
                              character == QLatin1Char('=') || character.isSpace() ||
                              (character == QLatin1Char('/') && index + 1 < size &&
                               text[index + 1] == QLatin1Char('>'));
        if (endsWord) {
            break;
        }
        ++index;
    }
    return {begin, index};
}

void skipBlanks(const QString& text, qsizetype& index) {
    while (index < text.size() && text[index].isSpace()) {
        ++index;
    }
}

// The src, background and href attributes of every tag of rich text. Every '<' is taken for a
// tag, as Qt's parser takes it, so nothing it would read as a tag is passed over.
void findHtmlNames(const QString& text, std::vector<FoundName>& found) {
    for (qsizetype at = text.indexOf(QLatin1Char('<')); at != -1;
         at = text.indexOf(QLatin1Char('<'), at + 1)) {
        qsizetype index = at + 1;
        skipBlanks(text, index);
        if (index < text.size() && text[index] == QLatin1Char('/')) {
            continue;
        }
        readHtmlWord(text, index); // the tag's name
        while (index < text.size()) {
            skipBlanks(text, index);
            if (index >= text.size() || text[index] == QLatin1Char('>') ||
                text[index] == QLatin1Char('<')) {
                break;
            }
            if (text[index] == QLatin1Char('/')) {
                ++index;
                continue;
            }
            const auto [keyBegin, keyEnd] = readHtmlWord(text, index);
            if (keyEnd == keyBegin) {
                ++index; // a stray '=', say
                continue;
            }
            skipBlanks(text, index);
            if (index >= text.size() || text[index] != QLatin1Char('=')) {
                continue;
            }
            ++index;
            skipBlanks(text, index);
            const auto [valueBegin, valueEnd] = readHtmlWord(text, index);
            // Qt decodes character references in names too: "s&#114;c" is "src".
            const QString key = decodeCharacterReferences(text.mid(keyBegin, keyEnd - keyBegin));
            if (isAnyOf(key, {"src", "background"})) {
                found.push_back({valueBegin, valueEnd, NameSyntax::Url, NameRole::Image});
            } else if (isNamed(key, "href")) {
                found.push_back({valueBegin, valueEnd, NameSyntax::Url, NameRole::Link});
            }
        }
    }
}

// For each ']' of `text`, whether the '[' it closes follows a '!', as an image's text does in
// markdown. One pass, whatever the brackets.
std::vector<bool> closesAnImage(const QString& text) {
    std::vector<bool> image(static_cast<std::size_t>(text.size()), false);
    std::vector<qsizetype> opened;
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (text[index] == QLatin1Char('[')) {
            opened.push_back(index);
        } else if (text[index] == QLatin1Char(']') && !opened.empty()) {
            const qsizetype open = opened.back();
            opened.pop_back();
            image[static_cast<std::size_t>(index)] = open > 0 && text[open - 1] == QLatin1Char('!');
        }
    }
    return image;
}

// Markdown destinations: "](dest)" after the text of an image or a link, and "[label]: dest"
// definitions. One that cannot be told to belong to an image ("![...]") counts as a link.
void findMarkdownNames(const QString& text, std::vector<FoundName>& found) {
    static const QRegularExpression inlineDestination(
        QStringLiteral("\\]\\(\\s*(<[^>]*>|[^\\s)]*)"));
    static const QRegularExpression definition(
        QStringLiteral("\\[(?:[^\\]\\\\]|\\\\.)*\\]:\\s*(<[^>]*>|\\S*)"));
    const auto add = [&](const QRegularExpressionMatch& match, NameRole role) {
        qsizetype begin = match.capturedStart(1);
        qsizetype end = match.capturedEnd(1);
        if (end > begin && text[begin] == QLatin1Char('<')) {
            ++begin;
            --end;
        }
        found.push_back({begin, end, NameSyntax::Url, role});
    };
    const std::vector<bool> images = closesAnImage(text);
    for (auto match = inlineDestination.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch next = match.next();
        add(next, images[static_cast<std::size_t>(next.capturedStart())] ? NameRole::Image
                                                                         : NameRole::Link);
    }
    for (auto match = definition.globalMatch(text); match.hasNext();) {
        add(match.next(), NameRole::Link);
    }
}

// --- The layout as a stream of XML ---------------------------------------------------------------

class LayoutRewriter {
public:
    LayoutRewriter(std::string_view text, const fs::path& directory)
        : input_(text.data(), static_cast<qsizetype>(text.size())), reader_(input_),
          writer_(&output_), rules_(directory) {}

    std::string run() {
        while (!reader_.atEnd()) {
            switch (reader_.readNext()) {
            case QXmlStreamReader::StartDocument:
                writer_.writeStartDocument();
                break;
            case QXmlStreamReader::DTD:
                refuse("it declares a document type (<!DOCTYPE>), which a layout never needs");
            case QXmlStreamReader::StartElement:
                startElement();
                break;
            case QXmlStreamReader::Characters:
                takeText(reader_.text().toString());
                break;
            case QXmlStreamReader::EndElement:
                endElement();
                break;
            case QXmlStreamReader::EndDocument:
                writer_.writeEndDocument();
                break;
            default:
                break; // comments and processing instructions: the loader reads none of them
            }
        }
        if (reader_.hasError()) {
            refuse(toStd(reader_.errorString()));
        }
        return output_.toStdString();
    }

private:
    struct OpenElement {
        QString name;
        QString property; // the name given to a <property> or <attribute>, else empty
        QString pathText; // the text of an element that names a file, kept until its end
    };

    [[noreturn]] void refuse(const std::string& why) const {
        throw LayoutError("line " + std::to_string(reader_.lineNumber()) + ": " + why);
    }

    void startElement() {
        writePendingText();
        if (!reader_.namespaceUri().isEmpty() || !reader_.namespaceDeclarations().isEmpty() ||
            !reader_.prefix().isEmpty()) {
            refuse("it uses XML namespaces, which a layout never needs");
        }
        if (static_cast<int>(open_.size()) >= deepestLayoutNesting) {
            refuse("its elements are nested more than " + std::to_string(deepestLayoutNesting) +
                   " deep");
        }
        const QString name = reader_.name().toString();
        if (isNamed(name, "widget") && ++widgets_ > mostLayoutWidgets) {
            refuse("it holds more than " + std::to_string(mostLayoutWidgets) + " widgets");
        }
        const QXmlStreamAttributes attributes = reader_.attributes();
        OpenElement element{name, {}, {}};
        if (isAnyOf(name, {"property", "attribute"})) {
            element.property = attributes.value(QLatin1String("name")).toString();
        }
        if (isNamed(name, "iconset")) {
            const QString theme = attributes.value(QLatin1String("theme")).toString();
            if (theme.contains(QLatin1Char('/'))) {
                refuse("it names the icon-theme entry " + quoted(theme) +
                       ", which holds a \"/\" and so reaches outside the theme");
            }
        }
        open_.push_back(element);
        writer_.writeStartElement(name);
        for (const QXmlStreamAttribute& attribute : attributes) {
            writer_.writeAttribute(attribute.qualifiedName().toString(),
                                   attribute.value().toString());
        }
    }

    void endElement() {
        writePendingText();
        OpenElement& element = open_.back();
        if (namesAFile(element.name)) {
            writeText(pathReplacement(element.pathText));
        }
        writer_.writeEndElement();
        open_.pop_back();
    }

    // The text of an element that names a file is all its own text, read as one path however
    // its children split it; other text is checked and written a piece at a time.
    void takeText(const QString& text) {
        if (!open_.empty() && namesAFile(open_.back().name)) {
            open_.back().pathText += text;
            return;
        }
        pending_ += text;
    }

    void writePendingText() {
        if (pending_.isEmpty()) {
            return;
        }
        const QString text = std::exchange(pending_, QString());
        if (inside("url") || inProperty("source")) {
            writeText(replaced(text, {{0, text.size(), NameSyntax::Url, NameRole::Document}}));
        } else if (inStyleSheet()) {
            writeText(styleSheetReplacement(text));
        } else {
            writeText(richTextReplacement(text));
        }
    }

    void writeText(const QString& text) {
        if (!text.isEmpty()) {
            writer_.writeCharacters(text);
        }
    }

    bool inside(const char* element) const {
        return std::any_of(open_.begin(), open_.end(), [element](const OpenElement& open) {
            return isNamed(open.name, element);
        });
    }

    // Whether the innermost <property> or <attribute> around the text is `name`.
    bool inProperty(const char* name) const {
        for (auto open = open_.rbegin(); open != open_.rend(); ++open) {
            if (!open->property.isEmpty()) {
                return isNamed(open->property, name);
            }
        }
        return false;
    }

    bool inStyleSheet() const { return inProperty("styleSheet"); }

    QString pathReplacement(const QString& text) {
        // Blank text names nothing; written empty, it cannot name a file called " " either.
        if (text.trimmed().isEmpty()) {
            return QString();
        }
        return checked(text, NameSyntax::Path, NameRole::Image);
    }

    QString styleSheetReplacement(const QString& text) {
        // Qt decodes a style sheet's escapes before it reads it, so an escape could spell a
        // url( that is not there to see.
        if (text.contains(QLatin1Char('\\'))) {
            refuse("its style sheet holds a backslash, which could hide what it names");
        }
        if (text.contains(QLatin1String("qproperty-"), Qt::CaseInsensitive)) {
            refuse("its style sheet sets properties (qproperty-...), which a layout's style "
                   "sheet may not");
        }
        refuseImports(text);
        std::vector<FoundName> found;
        findStyleUrls(text, NameSyntax::StyleUrl, found);
        return replaced(text, found);
    }

    QString richTextReplacement(const QString& text) {
        const bool mayHoldNames = text.contains(QLatin1Char('<')) ||
                                  text.contains(QLatin1String("url("), Qt::CaseInsensitive) ||
                                  text.contains(QLatin1Char(']'));
        if (!mayHoldNames) {
            return text;
        }
        // Qt decodes character references in attributes and then escapes in CSS: either could
        // spell a url( or an @import that the text does not show.
        const QString decoded = decodeCharacterReferences(text);
        if (decoded.contains(QLatin1Char('\\')) &&
            decoded.contains(QLatin1String("style"), Qt::CaseInsensitive)) {
            refuse("its rich text has a style and a backslash, which could hide what it names");
        }
        const QLatin1String url("url(");
        if (decoded.count(url, Qt::CaseInsensitive) != text.count(url, Qt::CaseInsensitive)) {
            refuse("its rich text spells url( with character references, which could hide what "
                   "it names");
        }
        refuseImports(decoded);
        std::vector<FoundName> found;
        findHtmlNames(text, found);
        findStyleUrls(text, NameSyntax::Url, found);
        findMarkdownNames(text, found);
        return replaced(text, found);
    }

    void refuseImports(const QString& text) const {
        if (text.contains(QLatin1String("@import"), Qt::CaseInsensitive)) {
            refuse("it imports a style sheet (@import), a file whose own names cannot be checked");
        }
    }

    // `text` with each name found replaced, built in one pass. Where two finds overlap (a url(
    // inside an attribute's value, say), the one that starts first is replaced, and the other,
    // inside it, goes with it.
    QString replaced(const QString& text, std::vector<FoundName> found) {
        std::stable_sort(
            found.begin(), found.end(),
            [](const FoundName& left, const FoundName& right) { return left.begin < right.begin; });
        QString result;
        result.reserve(text.size());
        qsizetype copied = 0;
        for (const FoundName& name : found) {
            if (name.begin < copied) {
                continue;
            }
            result += QStringView(text).mid(copied, name.begin - copied);
            result += replacementFor(text.mid(name.begin, name.end - name.begin), name);
            copied = name.end;
        }
        result += QStringView(text).mid(copied);
        return result;
    }

    // What to write in place of `written`; `written` itself when it may stay as it is.
    QString replacementFor(const QString& written, const FoundName& name) {
        if (name.span == NameSpan::Bare) {
            // Rich text decodes character references in names; a path keeps them as written.
            const QString value =
                name.syntax == NameSyntax::Url ? decodeCharacterReferences(written) : written;
            const QString replacement = checked(value, name.syntax, name.role);
            return replacement == value ? written : replacement;
        }
        const QString value = name.syntax == NameSyntax::Url
                                  ? decodeCharacterReferences(styleUrlValue(written))
                                  : styleUrlValue(written);
        const QString replacement = checked(value, name.syntax, name.role);
        if (replacement == value) {
            return written;
        }
        // A style sheet's url() takes a path, quoted (it was checked to fit between quotes);
        // rich text's takes the percent-encoded URL, which needs no quotes.
        return name.syntax == NameSyntax::StyleUrl
                   ? QStringLiteral("url(\"") + replacement + QStringLiteral("\")")
                   : QStringLiteral("url(") + replacement + QLatin1Char(')');
    }

    // The replacement of `name`, worked out once for each way a name is read.
    QString checked(const QString& name, NameSyntax syntax, NameRole role) {
        const auto key = std::make_tuple(name, syntax, role);
        if (const auto known = replacements_.find(key); known != replacements_.end()) {
            return known->second;
        }
        try {
            return replacements_.emplace(key, rules_.replacement(name, syntax, role)).first->second;
        } catch (const LayoutError& error) {
            refuse(error.what());
        }
    }

    QByteArray input_;
    QXmlStreamReader reader_;
    QByteArray output_;
    QXmlStreamWriter writer_;
    NameRules rules_;
    std::map<std::tuple<QString, NameSyntax, NameRole>, QString> replacements_;
    std::vector<OpenElement> open_;
    QString pending_;
    int widgets_ = 0;
};

} // namespace

std::string checkLayout(std::string_view text, const std::filesystem::path& directory) {
    if (text.size() > largestLayoutBytes) {
        throw LayoutError("it is larger than 1 MiB");
    }
    return LayoutRewriter(text, directory).run();
}

} // namespace toolkit
