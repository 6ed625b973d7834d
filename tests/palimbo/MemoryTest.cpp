// Memory and file descriptors over many Reparses: nothing of a replaced pane stays behind.
#include "PalimboTestSupport.h"
#include "TemporaryFolder.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace palimbo {
namespace {

using testing::RunLocked;
using testing::StartUpWith;
using testing::TypescriptText;

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed memory in quarantine for a while, so resident memory grows by
// design; its leak checker watches this build instead.
constexpr const char* residentMemoryIsMeaningless =
    "AddressSanitizer holds freed memory in quarantine; LeakSanitizer checks this build";
#elif defined(__SANITIZE_THREAD__)
constexpr const char* residentMemoryIsMeaningless =
    "ThreadSanitizer's shadow of the heap, several times its size, counts as resident memory";
#else
constexpr const char* residentMemoryIsMeaningless = nullptr;
#endif

// The process's resident memory, from /proc/self/status, in kilobytes; -1 when it cannot be read.
long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// What each open descriptor refers to ("/path/of/file", "pipe:[123]", ...), for failure messages.
std::string DescribeDescriptors() {
    std::string description;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        description += ' ';
        description += std::filesystem::read_symlink(entry.path(), error).string();
    }
    return description;
}

bool IsEventDescriptor(const std::filesystem::path& target) {
    return target.string() == "anon_inode:[eventfd]";
}

// The open descriptors but the event descriptors: Qt's pooled drawing threads each own one for
// their wake-ups, and come and go on their own.
std::size_t OpenDescriptorCount() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        count += IsEventDescriptor(std::filesystem::read_symlink(entry.path(), error)) ? 0 : 1;
    }
    return count;
}

// What the event loop would do between two presses of a button: queued widget updates, painting
// of the windows shown, and deferred deletes. Never called with uiLock held.
void LetTheEventLoopRun() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The open descriptors once the panes' background work (syntax colouring, which reads its
// language files on its own thread) has had time to finish: the first count at or below
// `atMost`, or the last one after a few seconds.
std::size_t SettledDescriptorCount(std::size_t atMost) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::size_t count = OpenDescriptorCount();
    while (count > atMost && std::chrono::steady_clock::now() < deadline) {
        LetTheEventLoopRun();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        count = OpenDescriptorCount();
    }
    return count;
}

// The count once it has stayed the same for a tenth of a second (or after a few seconds).
std::size_t QuietDescriptorCount() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::size_t previous = OpenDescriptorCount();
    for (;;) {
        LetTheEventLoopRun();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::size_t count = OpenDescriptorCount();
        if (count == previous || std::chrono::steady_clock::now() > deadline) {
            return std::min(count, previous);
        }
        previous = count;
    }
}

// A file with the two procedures every file of the test has, so the name check writes nothing,
// and enough lines (some fifteen kilobytes) that a pane kept by mistake shows in the figures.
std::string SourceText(const std::string& flavour) {
    std::ostringstream text;
    for (const char* procedure : {"Partition", "Swap"}) {
        text << "/* @proc " << procedure << " */\n";
        for (int line = 0; line < 250; ++line) {
            text << "    int " << flavour << line << " = " << line << "; // @" << line % 7 << "\n";
        }
        text << "/* @endproc */\n";
    }
    return text.str();
}

class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a.c", "b.c", "c.c", "d.c"}) {
            files_.push_back((directory_ / name).string());
            std::ofstream(files_.back(), std::ios::binary) << SourceText(name);
        }
        ASSERT_EQ(StartUpWith(files_), StartUpOutcome::WindowsShown);
        ASSERT_EQ(State().views.size(), 4u);
        LetTheEventLoopRun();
    }
    void TearDown() override { ReleaseState(); }

    // One round of use: a Reparse, which refills the browser and enters the picked procedure in
    // every fresh pane, then a Step that highlights a region in each. Every other round the last
    // file is away, so its reload fails and its old pane stays.
    void useOnce(int round) {
        const std::string& away = files_.back();
        if (round % 2 == 1) {
            std::filesystem::rename(away, away + ".away");
        }
        RunLocked(ReparseAction);
        if (round % 2 == 1) {
            std::filesystem::rename(away + ".away", away);
        }
        RunLocked(StepAction);
        LetTheEventLoopRun();
    }

    testsupport::TemporaryFolder directory_{"memory"};
    std::vector<std::string> files_;
};

TEST_F(MemoryTest, AThousandReparsesLeaveResidentMemoryAndDescriptorsFlat) {
    if (residentMemoryIsMeaningless != nullptr) {
        GTEST_SKIP() << "resident memory means nothing here: " << residentMemoryIsMeaningless;
    }
    constexpr int warmUpRounds = 50;
    constexpr int measuredRounds = 1000;
    for (int round = 0; round < warmUpRounds; ++round) {
        useOnce(round);
    }
    const long residentBefore = ResidentKilobytes();
    const std::size_t descriptorsBefore = QuietDescriptorCount();
    const std::string descriptorsBeforeDescribed = DescribeDescriptors();
    for (int round = 0; round < measuredRounds; ++round) {
        useOnce(round);
    }
    const long residentAfter = ResidentKilobytes();
    const std::size_t descriptorsAfter = SettledDescriptorCount(descriptorsBefore);

    // Every round was a real Reparse of all four files, one failing every other round.
    const std::string typescript = TypescriptText();
    EXPECT_NE(typescript.find("*** OSError.E on file " + files_.back() + "\n"), std::string::npos);
    EXPECT_EQ(State().views.size(), 4u);
    EXPECT_EQ(descriptorsAfter, descriptorsBefore)
        << "before:" << descriptorsBeforeDescribed << "\nafter:" << DescribeDescriptors();

    ASSERT_GT(residentBefore, 0) << "cannot read VmRSS from /proc/self/status";
    const long growth = residentAfter - residentBefore;
    std::cout << "resident memory: " << residentBefore << " kB after " << warmUpRounds
              << " Reparses, " << residentAfter << " kB after " << measuredRounds
              << " more (growth " << growth << " kB)\n";
    RecordProperty("ResidentGrowthKilobytes", static_cast<int>(growth));
    // Four replaced panes per round of fifteen kilobytes of text each would be some sixty
    // megabytes; the typescript itself gains some four lines a round.
    EXPECT_LT(growth, 20 * 1024) << "kB of resident memory gained over " << measuredRounds
                                 << " Reparses";
}

// Also in the sanitizer builds, where LeakSanitizer then looks for whatever was lost.
TEST_F(MemoryTest, EveryReplacedPaneAndItsWidgetAreReleased) {
    const std::size_t descriptorsBefore = QuietDescriptorCount();
    for (int round = 0; round < 20; ++round) {
        std::vector<std::weak_ptr<sourcepane::SourcePane>> oldPanes;
        std::vector<QPointer<QWidget>> oldWidgets;
        for (const auto& view : State().views) {
            oldPanes.push_back(view.pane);
            oldWidgets.emplace_back(view.pane->widget());
        }

        useOnce(round);

        for (std::size_t index = 0; index < oldPanes.size(); ++index) {
            const View& view = State().views[index];
            // The last file is away every other round; then its pane stays.
            if (index == 0 && round % 2 == 1) {
                EXPECT_EQ(oldPanes[index].lock(), view.pane) << "round " << round;
                continue;
            }
            EXPECT_TRUE(oldPanes[index].expired())
                << "round " << round << ": the old pane of " << view.name << " is still held";
            EXPECT_TRUE(oldWidgets[index].isNull())
                << "round " << round << ": the old widget of " << view.name << " still exists";
            EXPECT_NE(view.pane->widget(), nullptr);
        }
    }
    EXPECT_EQ(SettledDescriptorCount(descriptorsBefore), descriptorsBefore)
        << "now open:" << DescribeDescriptors();
}

TEST_F(MemoryTest, APaneWhoseFileCannotBeReadAgainIsKeptAndNothingElse) {
    const std::weak_ptr<sourcepane::SourcePane> kept = State().views[0].pane;
    const std::weak_ptr<sourcepane::SourcePane> replaced = State().views[1].pane;
    std::filesystem::remove(files_[3]);

    RunLocked(ReparseAction);
    LetTheEventLoopRun();

    EXPECT_EQ(kept.lock(), State().views[0].pane);
    EXPECT_NE(State().views[0].pane->widget(), nullptr);
    EXPECT_TRUE(replaced.expired());
}

} // namespace
} // namespace palimbo
