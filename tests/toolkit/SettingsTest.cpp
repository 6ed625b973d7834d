// Tests of the settings kept between runs: where they live, what reads back, what cannot be kept.
#include "TemporaryFolder.h"

#include "toolkit/Settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

namespace toolkit {
namespace {

using ::testing::HasSubstr;

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Every test binary runs with a settings folder of its own in XDG_CONFIG_HOME, so this writes
// nothing of the user's.
TEST(SettingsTest, TheUsersSettingsAreKeptInTheConfigurationFolderAndReadBack) {
    const char* folder = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(folder, nullptr);
    const std::filesystem::path file = std::filesystem::path(folder) / "Palimbo" / "Palimbo.conf";
    EXPECT_EQ(Settings().fileName(), file.string());

    Settings().setInteger("test/period", 800);
    Settings().setText("test/arrangement", "side by side");
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_EQ(Settings().integer("test/period"), 800);
    EXPECT_EQ(Settings().text("test/arrangement"), "side by side");
    EXPECT_EQ(Settings().integer("test/none"), std::nullopt);
    // Written through a temporary file and a rename: nothing else is left in the folder.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(file.parent_path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

// What a settings file that a user or another version wrote reads as.
struct ReadCase {
    const char* title;
    std::optional<std::string> fileText; // nothing: no file at all
    std::optional<std::int64_t> integer;
    std::optional<std::string> text;
};

void PrintTo(const ReadCase& input, std::ostream* output) {
    *output << input.title;
}

class SettingsReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SettingsReadTest, GivesTheValueOrNothing) {
    const testsupport::TemporaryFolder folder("settings");
    const std::filesystem::path file = folder / "Palimbo.conf";
    if (GetParam().fileText) {
        WriteFile(file, *GetParam().fileText);
    }
    const Settings settings(file.string());
    EXPECT_EQ(settings.integer("run/period"), GetParam().integer);
    EXPECT_EQ(settings.text("run/period"), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsReadTest,
    ::testing::Values(ReadCase{"NoFile", std::nullopt, std::nullopt, std::nullopt},
                      ReadCase{"EmptyFile", "", std::nullopt, std::nullopt},
                      ReadCase{"AnInteger", "[run]\nperiod=1600\n", 1600, "1600"},
                      ReadCase{"ANegativeInteger", "[run]\nperiod=-5\n", -5, "-5"},
                      ReadCase{"NotANumber", "[run]\nperiod=fast\n", std::nullopt, "fast"},
                      ReadCase{"ANumberAndMore", "[run]\nperiod=400ms\n", std::nullopt, "400ms"},
                      ReadCase{"TooLargeANumber", "[run]\nperiod=99999999999999999999\n",
                               std::nullopt, "99999999999999999999"},
                      ReadCase{"AnotherGroup", "[other]\nperiod=400\n", std::nullopt, std::nullopt},
                      ReadCase{"NotSettingsAtAll",
                               std::string("\x7f"
                                           "ELF\0\0\0",
                                           7),
                               std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(SettingsTest, KeepingAValueLeavesTheOthersInTheFile) {
    const testsupport::TemporaryFolder folder("settings");
    const std::string file = (folder / "Palimbo.conf").string();
    WriteFile(file, "[view]\narrangement=stacked\n");
    Settings(file).setInteger("run/period", 3200);
    EXPECT_EQ(Settings(file).text("view/arrangement"), "stacked");
    EXPECT_EQ(Settings(file).integer("run/period"), 3200);
}

// The folder of the file is a file itself, so nothing can be written there, by root either.
TEST(SettingsTest, AValueThatCannotBeKeptIsAnErrorNamingTheFile) {
    const testsupport::TemporaryFolder folder("settings");
    WriteFile(folder / "blocked", "a file where the settings' folder should be");
    const std::string file = (folder / "blocked" / "Palimbo.conf").string();
    try {
        Settings(file).setInteger("run/period", 800);
        FAIL() << "the setting was said to be kept";
    } catch (const SettingsError& error) {
        EXPECT_THAT(error.what(), HasSubstr(file));
        EXPECT_THAT(error.what(), HasSubstr("run/period"));
    }
    EXPECT_EQ(Settings(file).integer("run/period"), std::nullopt);
}

} // namespace
} // namespace toolkit
