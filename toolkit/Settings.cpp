// The user's preferences through QSettings: read a value, keep a value and check that it was kept.
#include "Settings.h"

#include "StringConversion.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <utility>

namespace toolkit {

namespace {

constexpr const char* organisationName = "Palimbo";
constexpr const char* applicationName = "Palimbo";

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

std::string describeStatus(QSettings::Status status) {
    switch (status) {
    case QSettings::AccessError:
        return "it cannot be written";
    case QSettings::FormatError:
        return "it holds something other than settings";
    case QSettings::NoError:
        break;
    }
    return "it cannot be used";
}

// A QSettings made for each call: it reads the file when made and writes it on sync(), so a
// value kept by one call is seen by the next, whoever made it.
std::unique_ptr<QSettings> openSettings(const std::optional<std::string>& file) {
    if (file) {
        return std::make_unique<QSettings>(toQString(*file), QSettings::IniFormat);
    }
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromLatin1(organisationName),
                                       QString::fromLatin1(applicationName));
}

} // namespace

Settings::Settings() = default;

Settings::Settings(std::string file) : file_(std::move(file)) {}

std::optional<std::int64_t> Settings::integer(std::string_view key) const {
    const std::unique_ptr<QSettings> settings = openSettings(file_);
    const std::optional<QVariant> value = valueOf(*settings, key);
    if (!value) {
        return std::nullopt;
    }
    bool isNumber = false;
    const qlonglong number = value->toString().trimmed().toLongLong(&isNumber, 10);
    if (!isNumber) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
}

std::optional<std::string> Settings::text(std::string_view key) const {
    const std::unique_ptr<QSettings> settings = openSettings(file_);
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
    const std::unique_ptr<QSettings> settings = openSettings(file_);
    settings->setValue(toQString(key), toQString(value));
    settings->sync();
    if (settings->status() != QSettings::NoError) {
        throw SettingsError("cannot keep the setting " + std::string(key) + " in " +
                            settings->fileName().toStdString() + ": " +
                            describeStatus(settings->status()));
    }
}

std::string Settings::fileName() const {
    return openSettings(file_)->fileName().toStdString();
}

} // namespace toolkit
