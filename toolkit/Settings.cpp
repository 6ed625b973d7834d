// The user's preferences through QSettings: read a value, keep a value and check that it was kept,
// and never open a settings file that is not a regular file.
#include "Settings.h"

#include "StringConversion.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringDecoder>
#include <QVariant>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace toolkit {

namespace {

// Where QSettings keeps the native settings of the organisation and application "Palimbo" on
// Linux. Named as a file, so that no other file (the organisation's, the system's) is read too:
// each is one more that could hang the start-up.
std::string usersSettingsFile() {
    static const std::string file = [] {
        QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (folder.isEmpty()) {
            folder = QDir::homePath() + QLatin1String("/.config");
        }
        return QFile::encodeName(folder + QLatin1String("/Palimbo/Palimbo.conf")).toStdString();
    }();
    return file;
}

// Far more than any settings file of the program's holds.
constexpr qint64 largestSettingsFile = qint64{1} << 20;

// Whether `bytes` could be settings written by QSettings or by hand: text in UTF-8, without NUL
// bytes. QSettings itself takes most bytes for some key or other, and would write over them.
bool couldBeSettings(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    return !decoder.hasError() && !text.contains(QChar::Null);
}

// Why QSettings must not open `file`, or nothing when it may (it is a file of settings, or there
// is none yet). Opening a named pipe would wait for a writer, for ever; so would a lock file
// beside it that is one, which QSettings reads when it writes. The file is looked at through a
// descriptor opened without waiting, so nothing here waits either.
std::optional<std::string> reasonNotToOpen(const std::string& file) {
    const int opened = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (opened < 0) {
        if (errno == ENOTDIR) {
            return "its folder is not a folder";
        }
        return std::nullopt; // there is none yet, or QSettings itself reports what it meets
    }
    QFile settings; // closes the descriptor when it goes
    if (!settings.open(opened, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened);
        return "it cannot be read";
    }
    struct stat status {};
    if (::fstat(opened, &status) != 0 || !S_ISREG(status.st_mode)) {
        return "it is not a regular file";
    }
    if (status.st_size > largestSettingsFile ||
        !couldBeSettings(settings.read(largestSettingsFile))) {
        return "it holds something other than settings";
    }
    const std::string lockFile = file + ".lock";
    if (::stat(lockFile.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        return "its lock file is not a regular file";
    }
    return std::nullopt;
}

// What is kept under `key`, or nothing when the file cannot be used or holds no such key.
std::optional<QVariant> valueOf(const QSettings& settings, std::string_view key) {
    if (settings.status() != QSettings::NoError) {
        return std::nullopt;
    }
    const QString name = toQString(key);
    if (!settings.contains(name)) {
        return std::nullopt;
    }
    return settings.value(name);
}

// What a status says of the file: when it was read, or when it was written.
enum class Step { Reading, Writing };

std::string describeStatus(QSettings::Status status, Step step) {
    switch (status) {
    case QSettings::AccessError:
        return step == Step::Reading ? "it cannot be read" : "it cannot be written";
    case QSettings::FormatError:
        return "it holds something other than settings";
    case QSettings::NoError:
        break;
    }
    return "it cannot be used";
}

// A QSettings made for each call: it reads the file when made and writes it on sync(), so a
// value kept by one call is seen by the next, whoever made it. Only for a file reasonNotToOpen
// allows.
std::unique_ptr<QSettings> makeSettings(const std::string& file) {
    return std::make_unique<QSettings>(QFile::decodeName(file.c_str()), QSettings::IniFormat);
}

SettingsError notKept(std::string_view key, const std::string& file, const std::string& reason) {
    return SettingsError("cannot keep the setting " + std::string(key) + " in " + file + ": " +
                         reason);
}

} // namespace

Settings::Settings() : file_(usersSettingsFile()) {}

Settings::Settings(std::string file) : file_(std::move(file)) {}

std::optional<std::int64_t> Settings::integer(std::string_view key) const {
    const std::optional<std::string> kept = text(key);
    if (!kept) {
        return std::nullopt;
    }
    bool isNumber = false;
    const qlonglong number = toQString(*kept).trimmed().toLongLong(&isNumber, 10);
    if (!isNumber) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
}

std::optional<std::string> Settings::text(std::string_view key) const {
    if (reasonNotToOpen(file_)) {
        return std::nullopt;
    }
    const std::unique_ptr<QSettings> settings = makeSettings(file_);
    const std::optional<QVariant> value = valueOf(*settings, key);
    if (!value) {
        return std::nullopt;
    }
    return value->toString().toStdString();
}

void Settings::setInteger(std::string_view key, std::int64_t value) {
    setText(key, std::to_string(value));
}

void Settings::setText(std::string_view key, std::string_view value) {
    if (const std::optional<std::string> reason = reasonNotToOpen(file_)) {
        throw notKept(key, file_, *reason);
    }
    const std::unique_ptr<QSettings> settings = makeSettings(file_);
    // A file that could not be read is not written over: what it holds is the user's, whatever
    // it is. With no value set, QSettings writes nothing when it goes.
    if (settings->status() != QSettings::NoError) {
        throw notKept(key, file_, describeStatus(settings->status(), Step::Reading));
    }
    settings->setValue(toQString(key), toQString(value));
    settings->sync();
    if (settings->status() != QSettings::NoError) {
        throw notKept(key, file_, describeStatus(settings->status(), Step::Writing));
    }
}

std::string Settings::fileName() const {
    return file_;
}

} // namespace toolkit
