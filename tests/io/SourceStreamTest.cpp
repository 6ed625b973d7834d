// Tests of reading source files: what is mapped and what is read, and files that shrink meanwhile.
#include "io/SourceStream.h"
#include "io/FileBytes.h"
#include "io/OsError.h"
#include "io/TruncationGuard.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace io {
namespace {

const std::size_t pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

// A file in a scratch folder of its own, removed with it when the test ends.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& contents)
        : folder_(std::filesystem::temp_directory_path() /
                  ("palimbo-io-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          path_(folder_ / "file.c") {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        write(contents);
    }
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& folder() const { return folder_; }
    // Writes over the file in place (the same inode, as a shell's ">" does).
    void write(const std::string& contents) const {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << contents;
    }
    void truncate(std::uintmax_t size) const { std::filesystem::resize_file(path_, size); }

private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
};

std::string pagesOf(std::size_t pages, char byte) {
    return std::string(pages * pageSize, byte);
}

// --- What is mapped and what is read ----------------------------------------------------------

struct ReadCase {
    const char* title;
    std::string contents; // of the regular file, for the cases that make one
    Storage storage;
};

void PrintTo(const ReadCase& readCase, std::ostream* out) {
    *out << readCase.title;
}

class RegularFileTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RegularFileTest, ReadsItWholeEveryTime) {
    const ScratchFile file(GetParam().contents);
    auto stream = SourceStream::open(file.path().string());
    for (int time = 0; time < 2; ++time) {
        const FileBytes bytes = stream.readAll();
        EXPECT_EQ(bytes.storage(), GetParam().storage);
        EXPECT_EQ(bytes.view(), GetParam().contents);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, RegularFileTest,
    ::testing::Values(
        // Nothing to map: read, and found empty.
        ReadCase{"Empty", "", Storage::Buffer}, ReadCase{"OneByte", "x", Storage::Mapping},
        // Its end is the end of a page: nothing may be read past it.
        ReadCase{"ExactlyAPage", pagesOf(1, 'p'), Storage::Mapping},
        ReadCase{"ThreePagesAndABit", pagesOf(3, 'q') + "tail\n", Storage::Mapping}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(StreamWithoutASize, APipeIsReadIntoABuffer) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string text = "// @proc Piped\nx; // @1\n";
    ASSERT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(ends[1]);
    auto stream = SourceStream::open("/proc/self/fd/" + std::to_string(ends[0]));
    ::close(ends[0]);
    const FileBytes bytes = stream.readAll();
    EXPECT_EQ(bytes.storage(), Storage::Buffer);
    EXPECT_EQ(bytes.view(), text);
}

TEST(StreamWithoutASize, AFileOfProcThatReportsNoSizeIsReadWhole) {
    auto stream = SourceStream::open("/proc/self/status");
    const FileBytes bytes = stream.readAll();
    EXPECT_EQ(bytes.storage(), Storage::Buffer);
    EXPECT_NE(bytes.view().find("Pid:"), std::string_view::npos);
}

TEST(StreamWithoutASize, AnEndlessDeviceIsRefusedAfterTheLimit) {
    auto stream = SourceStream::open("/dev/zero");
    try {
        stream.readAll();
        FAIL() << "read /dev/zero to its end";
    } catch (const OsError& error) {
        EXPECT_EQ(error.errorNumber(), EFBIG);
    }
}

TEST(StreamWithoutASize, ADirectoryFailsToBeRead) {
    auto stream = SourceStream::open(std::filesystem::temp_directory_path().string());
    try {
        stream.readAll();
        FAIL() << "read a directory";
    } catch (const OsError& error) {
        EXPECT_EQ(error.errorNumber(), EISDIR);
    }
}

// Far above what a stream may give, and cheap: the file is one hole.
TEST(LargeFile, ASparseFileAboveTheStreamLimitIsMappedWhole) {
    const ScratchFile file("");
    const std::uintmax_t size = SourceStream::largestStreamSize + pageSize + 3;
    file.truncate(size);
    auto stream = SourceStream::open(file.path().string());
    const FileBytes bytes = stream.readAll();
    EXPECT_EQ(bytes.storage(), Storage::Mapping);
    ASSERT_EQ(bytes.view().size(), size);
    EXPECT_EQ(bytes.view().back(), '\0');
}

// --- Files that shrink while their mapping is read ---------------------------------------------

// Reads every page of `bytes`, the way a parse does.
std::size_t sumOfBytes(std::string_view bytes) {
    std::size_t sum = 0;
    for (std::size_t at = 0; at < bytes.size(); at += 64) {
        sum += static_cast<unsigned char>(bytes[at]);
    }
    return sum;
}

TEST(TruncationGuard, ThePagesAShrunkFileLostReadAsZerosAndTheGuardSaysSo) {
    const ScratchFile file(pagesOf(3, 'a'));
    auto stream = SourceStream::open(file.path().string());
    const FileBytes bytes = stream.readAll();
    ASSERT_EQ(bytes.storage(), Storage::Mapping);
    const TruncationGuard guard(bytes);
    EXPECT_FALSE(guard.fileShrank());

    file.truncate(pageSize + 10);
    const std::string_view view = bytes.view();
    EXPECT_EQ(view[2 * pageSize + 5], '\0') << "a page past the new end";
    EXPECT_TRUE(guard.fileShrank());
    EXPECT_EQ(view[0], 'a') << "the pages the file still holds read as before";
    EXPECT_EQ(view[pageSize + 9], 'a');
}

TEST(TruncationGuard, GuardsReadsOnEveryThread) {
    const ScratchFile file(pagesOf(4, 'b'));
    auto stream = SourceStream::open(file.path().string());
    const FileBytes bytes = stream.readAll();
    const TruncationGuard guard(bytes);
    file.truncate(0);
    std::size_t sum = 1;
    std::thread([&] { sum = sumOfBytes(bytes.view()); }).join();
    EXPECT_EQ(sum, 0u);
    EXPECT_TRUE(guard.fileShrank());
}

TEST(TruncationGuard, AGuardOfABufferDoesNothing) {
    const FileBytes bytes(std::string("in memory"));
    const TruncationGuard guard(bytes);
    EXPECT_EQ(sumOfBytes(bytes.view()), static_cast<unsigned char>('i'));
    EXPECT_FALSE(guard.fileShrank());
}

// What the guard saves the program from, and what it must not swallow.
void ReadAShrunkMappingWithoutAGuard(const ScratchFile& file) {
    auto stream = SourceStream::open(file.path().string());
    const FileBytes bytes = stream.readAll();
    file.truncate(0);
    std::_Exit(static_cast<int>(sumOfBytes(bytes.view()) % 2));
}

// The same with the handler in place, guarding another mapping: a fault it does not guard goes
// on to the default action.
void ReadAShrunkMappingBesideAGuardedOne(const ScratchFile& file) {
    auto stream = SourceStream::open(file.path().string());
    const FileBytes guarded = stream.readAll();
    const TruncationGuard guard(guarded);
    const FileBytes unguarded = stream.readAll();
    file.truncate(0);
    std::_Exit(static_cast<int>(sumOfBytes(unguarded.view()) % 2));
}

void RaiseABusErrorUnderAGuard(const ScratchFile& file) {
    auto stream = SourceStream::open(file.path().string());
    const FileBytes bytes = stream.readAll();
    const TruncationGuard guard(bytes);
    ::raise(SIGBUS);
    std::_Exit(0);
}

// How a bus error ends the program: by the signal, or under a sanitizer by its report, which
// exits with an error of its own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool reportedByASanitizer = true;
#else
constexpr bool reportedByASanitizer = false;
#endif
const char* const busErrorReport = reportedByASanitizer ? "BUS" : "";

bool endedByABusError(int status) {
    if (reportedByASanitizer) {
        return WIFEXITED(status) && WEXITSTATUS(status) != 0;
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS;
}

TEST(TruncationGuardDeathTest, WithoutAGuardTheReadEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ScratchFile file(pagesOf(2, 'c'));
    EXPECT_EXIT(ReadAShrunkMappingWithoutAGuard(file), endedByABusError, busErrorReport);
}

TEST(TruncationGuardDeathTest, AReadOfAMappingNoGuardCoversStillEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ScratchFile file(pagesOf(2, 'c'));
    EXPECT_EXIT(ReadAShrunkMappingBesideAGuardedOne(file), endedByABusError, busErrorReport);
}

TEST(TruncationGuardDeathTest, ABusErrorThatIsNoReadOfTheMappingStillEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ScratchFile file(pagesOf(2, 'd'));
    EXPECT_EXIT(RaiseABusErrorUnderAGuard(file), endedByABusError, busErrorReport);
}

// readWith reads again when the reader found the file shrunk, and keeps only that reading.
TEST(ReadWith, AFileThatShrinksWhileItIsReadIsReadAgain) {
    const ScratchFile file(pagesOf(3, 'e'));
    auto stream = SourceStream::open(file.path().string());
    int runs = 0;
    const std::size_t sum = stream.readWith([&](std::string_view bytes) {
        if (++runs == 1) {
            file.write(pagesOf(1, 'f'));
        }
        return sumOfBytes(bytes);
    });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(sum, pageSize / 64 * static_cast<unsigned char>('f'));
}

TEST(ReadWith, AFileThatShrinksEveryTimeIsGivenUpWithAnError) {
    const ScratchFile file(pagesOf(2, 'g'));
    auto stream = SourceStream::open(file.path().string());
    // Each run's sum is kept, so no compiler may leave out the reading that meets the lost pages.
    std::vector<std::size_t> sums;
    try {
        stream.readWith([&](std::string_view bytes) {
            file.truncate(0);
            sums.push_back(sumOfBytes(bytes));
            file.write(pagesOf(2, 'g'));
            return sums.back();
        });
        FAIL() << "took a reading of a file that shrank under it";
    } catch (const OsError& error) {
        EXPECT_EQ(error.errorNumber(), EIO);
    }
    EXPECT_EQ(sums, std::vector<std::size_t>(SourceStream::readAttempts, 0));
}

// A cut inside the file's last page raises no bus error: the page is still there, and the bytes
// past the new end read as zeros. The readers below make the change themselves, so it falls
// between the read and the check after it, as it would in the race.
constexpr std::size_t cutBytes = 100;
const std::string cutFile = pagesOf(1, 'h') + std::string(1000, 'i');

enum class Cut {
    LeftShorter,
    // Cut, then written back whole: the size is what it was, only the times tell.
    WrittenBack,
};

struct CutCase {
    const char* title;
    Cut cut;
};

void PrintTo(const CutCase& cutCase, std::ostream* out) {
    *out << cutCase.title;
}

std::size_t nulBytesIn(std::string_view bytes) {
    return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\0'));
}

class ReadWithACut : public ::testing::TestWithParam<CutCase> {
protected:
    // Cuts the file inside its last page, then writes it back should the case say so; returns
    // the NUL bytes `bytes` holds after the cut.
    std::size_t cutWhileReading(const ScratchFile& file, std::string_view bytes) const {
        file.truncate(cutFile.size() - cutBytes);
        const std::size_t nulBytes = nulBytesIn(bytes);
        if (GetParam().cut == Cut::WrittenBack) {
            file.write(cutFile);
        }
        return nulBytes;
    }
    // Dates the file `hours` after the clock's epoch, long ago: a change made now gives it other
    // times, however coarse the clock of its file system.
    static void dateLongAgo(const ScratchFile& file, int hours) {
        std::filesystem::last_write_time(
            file.path(), std::filesystem::file_time_type{std::chrono::hours(hours)});
    }
};

TEST_P(ReadWithACut, AFileCutInsideItsLastPageIsReadAgain) {
    const ScratchFile file(cutFile);
    dateLongAgo(file, 0);
    auto stream = SourceStream::open(file.path().string());
    int runs = 0;
    const std::size_t nulBytes = stream.readWith([&](std::string_view bytes) {
        return ++runs == 1 ? cutWhileReading(file, bytes) : nulBytesIn(bytes);
    });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(nulBytes, 0u) << "a reading with the zeros of the cut was kept";
}

TEST_P(ReadWithACut, AFileCutAtEveryReadingIsGivenUpWithAnError) {
    const ScratchFile file(cutFile);
    dateLongAgo(file, 0);
    auto stream = SourceStream::open(file.path().string());
    int runs = 0;
    try {
        stream.readWith([&](std::string_view bytes) {
            const std::size_t nulBytes = cutWhileReading(file, bytes);
            // Each cut dates the file differently, so each is a change, whatever the one before.
            dateLongAgo(file, ++runs);
            return nulBytes;
        });
        FAIL() << "took a reading of a file that was cut under it";
    } catch (const OsError& error) {
        EXPECT_EQ(error.errorNumber(), EIO);
    }
    EXPECT_EQ(runs, SourceStream::readAttempts);
}

INSTANTIATE_TEST_SUITE_P(Cuts, ReadWithACut,
                         ::testing::Values(CutCase{"LeftShorter", Cut::LeftShorter},
                                           CutCase{"WrittenBack", Cut::WrittenBack}),
                         [](const auto& info) { return std::string(info.param.title); });

TEST(ReadWith, AFileThatChangesOnlyAfterwardsIsReadOnce) {
    const ScratchFile file("// @proc P\nx; // @1\n");
    auto stream = SourceStream::open(file.path().string());
    int runs = 0;
    const std::string copy = stream.readWith([&](std::string_view bytes) {
        ++runs;
        return std::string(bytes);
    });
    file.truncate(0);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(copy, "// @proc P\nx; // @1\n");
}

} // namespace
} // namespace io
