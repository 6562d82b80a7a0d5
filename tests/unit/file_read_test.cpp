// The file lookup where the file changes or fails under it: replaced or
// removed between its status and its open, ending early, failing to read.
// The faults come from the test build's hooks; the files are real.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "common/fault_injection.hpp"
#include "kiveu.h"
#include "product_info/product_info_lookup.hpp"
#include "support/open_descriptors.hpp"
#include "support/sif_image_builder.hpp"
#include "support/temp_files.hpp"

namespace {

namespace faults = kiv::fault_injection;
using kiv::test::defaultProductInfo;
using kiv::test::distinctProductInfo;
using kiv::test::openDescriptorCount;
using kiv::test::sameMembers;
using kiv::test::SifImageBuilder;
using kiv::test::TempFile;

class FileRead : public ::testing::Test {
protected:
    void TearDown() override { faults::reset(); }
};

// What the hook between status and open does to the path.
std::filesystem::path replacement;  // renamed over the path when not empty

void removeThePath(const char* path) {
    std::filesystem::remove(path);
}

void renameTheReplacementOverThePath(const char* path) {
    std::filesystem::rename(replacement, path);
}

#if !defined(_WIN32)
void putAFifoAtThePath(const char* path) {
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path, 0600), 0);
}
#endif

// Another program appends to the file once it is open: the lookup reads
// the size the file's status gave and not a byte more, whatever the size of
// its reads, and answers for the file as it was.
std::vector<std::uint8_t> appended;

void appendToThePath(const char* path) {
    std::ofstream(path, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(appended.data()), static_cast<std::streamsize>(appended.size()));
}

TEST_F(FileRead, AFileThatGrowsWhileReadIsReadToItsSizeAlone) {
    SifImageBuilder image;
    for (std::int32_t key = 1; key <= 30; ++key) {
        image.entry(key, distinctProductInfo(key), key % 4 == 0 ? 131 : 94);
    }
    const auto size = static_cast<std::size_t>(image.size());
    appended = SifImageBuilder().entry(99, distinctProductInfo(99)).bytes();
    appended.erase(appended.begin(), appended.begin() + 32);  // an entry, without a header
    for (const std::int32_t chunk : {0, 7, 100, 1000}) {
        for (const std::int32_t key : {30, 99}) {
            SCOPED_TRACE(testing::Message() << "chunk " << chunk << ", key " << key);
            const TempFile file(image.bytes());
            faults::reset();
            faults::setReadChunk(chunk);
            faults::setWhileOpen(appendToThePath);
            InstallerProductInfo info = defaultProductInfo();
            EXPECT_EQ(kivInst_getKivProductInfo(key, file.string().c_str(), &info),
                      key == 30 ? KIV_OK : KIV_ERR_NOT_FOUND);
            EXPECT_EQ(faults::bytesReadSinceReset(), static_cast<std::int64_t>(size));
            EXPECT_EQ(std::filesystem::file_size(file.path()), size + appended.size()) << "the file grew";
        }
    }
}

TEST_F(FileRead, FileGoneBetweenStatusAndOpenCannotBeOpened) {
    const TempFile file(SifImageBuilder().entry(1, distinctProductInfo(1)).bytes());
    faults::setBetweenStatusAndOpen(removeThePath);
    InstallerProductInfo info = defaultProductInfo();
    EXPECT_EQ(kivInst_getKivProductInfo(1, file.string().c_str(), &info), KIV_ERR_OPEN);
    EXPECT_TRUE(sameMembers(info, defaultProductInfo()));
}

#if !defined(_WIN32)
void putADirectoryAtThePath(const char* path) {
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
}

void putADeviceAtThePath(const char* path) {
    std::filesystem::remove(path);
    std::filesystem::create_symlink("/dev/null", path);
}

// The status said a regular file; what opened is a FIFO nobody writes, a
// directory or a device. It is refused at once (a FIFO without blocking in
// open or read), and what was opened is closed again.
TEST_F(FileRead, OtherThanAFileSwappedInAfterTheStatusIsRefusedAndClosed) {
    for (const faults::PathHook swap : {putAFifoAtThePath, putADirectoryAtThePath, putADeviceAtThePath}) {
        const TempFile file(SifImageBuilder().entry(1, distinctProductInfo(1)).bytes());
        faults::setBetweenStatusAndOpen(swap);
        const auto descriptors = openDescriptorCount();
        InstallerProductInfo info = defaultProductInfo();
        EXPECT_EQ(kivInst_getKivProductInfo(1, file.string().c_str(), &info), KIV_ERR_OPEN);
        EXPECT_TRUE(sameMembers(info, defaultProductInfo()));
        EXPECT_EQ(openDescriptorCount(), descriptors);
    }
}

// Refused by its status: nothing is opened at all.
TEST_F(FileRead, OtherThanAFileAtThePathIsRefusedWithNothingLeftOpen) {
    const kiv::test::TempDirectory folder;
    for (const std::string& path : {folder.path().string(), std::string("/dev/null"), std::string("/dev/zero"),
                                    (folder / "absent.sif").string()}) {
        const auto descriptors = openDescriptorCount();
        InstallerProductInfo info = defaultProductInfo();
        EXPECT_EQ(kivInst_getKivProductInfo(1, path.c_str(), &info), KIV_ERR_OPEN) << path;
        EXPECT_EQ(openDescriptorCount(), descriptors) << path;
    }
}
#endif

// A writer replaces the file by rename after its status was read: the file
// opened is read whole, by its own size, not the status's.
TEST_F(FileRead, FileReplacedByRenameIsReadByItsOwnSize) {
    const TempFile file(SifImageBuilder().entry(1, distinctProductInfo(1)).bytes());
    SifImageBuilder larger;
    for (std::int32_t key = 1; key <= 50; ++key) {
        larger.entry(key, distinctProductInfo(key + 10));
    }
    const TempFile next(larger.bytes());
    replacement = next.path();
    faults::setBetweenStatusAndOpen(renameTheReplacementOverThePath);
    InstallerProductInfo info = defaultProductInfo();
    EXPECT_EQ(kivInst_getKivProductInfo(50, file.string().c_str(), &info), KIV_OK);
    EXPECT_TRUE(sameMembers(info, distinctProductInfo(60)));
}

// A file that ends before its size (cut short while read) or whose read
// fails is a read error, wherever the walk stopped: before the match, after
// it, or at a fault in the image found before the bad read.
TEST_F(FileRead, FileThatCannotBeReadToItsSizeIsAReadError) {
    const InstallerProductInfo p = distinctProductInfo(1);
    SifImageBuilder sound;
    for (std::int32_t key = 1; key <= 20; ++key) {
        sound.entry(key, p);
    }
    const TempFile soundFile(sound.bytes());
    const TempFile faultyFile(SifImageBuilder().entry(1, p).entry(2, p, 0).entry(3, p).entry(4, p).bytes());
    struct Case {
        const char* name;
        const TempFile& file;
        std::int32_t key;
        std::int64_t readable;  // bytes read before the reads end
    };
    const Case cases[] = {
        {"InTheHeader", soundFile, 1, 10},
        {"BeforeTheMatch", soundFile, 20, 32 + 5 * 94 + 17},
        {"AfterTheMatch", soundFile, 1, 32 + 5 * 94},
        {"OneByteShort", soundFile, 20, 32 + 20 * 94 - 1},
        {"AfterAFaultInTheImage", faultyFile, 1, 32 + 2 * 94 + 4},
    };
    for (const std::int32_t chunk : {0, 7}) {
        for (const std::int32_t outcome : {0, -1}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << c.name << ", chunk " << chunk << ", outcome " << outcome);
                faults::setReadChunk(chunk);
                faults::endReadsAfter(c.readable, outcome);
                const auto descriptors = openDescriptorCount();
                InstallerProductInfo info = defaultProductInfo();
                EXPECT_EQ(kivInst_getKivProductInfo(c.key, c.file.string().c_str(), &info), KIV_ERR_READ);
                EXPECT_TRUE(sameMembers(info, defaultProductInfo()));
                EXPECT_EQ(openDescriptorCount(), descriptors) << "the file is closed";
            }
        }
    }
    faults::reset();
    InstallerProductInfo info = defaultProductInfo();
    EXPECT_EQ(kivInst_getKivProductInfo(1, faultyFile.string().c_str(), &info), KIV_ERR_BUFFER);
    EXPECT_EQ(kivInst_getKivProductInfo(20, soundFile.string().c_str(), &info), KIV_OK);
}

// An empty file holds no image (4); there is nothing to read, so nothing is
// allocated and a failing allocator cannot turn that into 17.
TEST_F(FileRead, EmptyFileAsksForNoMemory) {
    const TempFile empty(std::vector<std::uint8_t>{});
    faults::failNthAllocation(1);
    InstallerProductInfo info = defaultProductInfo();
    EXPECT_EQ(kivInst_getKivProductInfo(1, empty.string().c_str(), &info), KIV_ERR_BUFFER);
    EXPECT_EQ(faults::allocationsSinceArmed(), 0U);
}

#if defined(_WIN32)
// What another program did to the file while the lookup held it open.
DWORD otherProgramStatus = ~DWORD{0};

// Another process renames the file and deletes it under its new name, while
// the lookup has it open and has read nothing yet.
void renameAndDeleteFromAnotherProcess(const char* path) {
    const std::string moved = std::string(path) + ".moved";
    std::string command =
        "cmd.exe /c move /y \"" + std::string(path) + "\" \"" + moved + "\" >nul && del \"" + moved + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process) ==
        0) {
        return;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::GetExitCodeProcess(process.hProcess, &otherProgramStatus);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
}

// The lookup shares its file for deleting too (an updater may rename and
// remove a database a lookup is reading); the lookup reads on and answers.
TEST_F(FileRead, AnotherProcessRenamesAndDeletesTheFileWhileItIsRead) {
    SifImageBuilder image;
    for (std::int32_t key = 1; key <= 40; ++key) {
        image.entry(key, distinctProductInfo(key));
    }
    const TempFile file(image.bytes());
    faults::setReadChunk(500);  // several reads after the other program is done
    faults::setWhileOpen(renameAndDeleteFromAnotherProcess);
    otherProgramStatus = ~DWORD{0};
    InstallerProductInfo info = defaultProductInfo();
    EXPECT_EQ(kivInst_getKivProductInfo(40, file.string().c_str(), &info), KIV_OK);
    EXPECT_TRUE(sameMembers(info, distinctProductInfo(40)));
    EXPECT_EQ(otherProgramStatus, 0U) << "the other process could not rename and delete the file";
    EXPECT_FALSE(std::filesystem::exists(file.path()));
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".moved"));
}

// The Java bridge's paths on Windows: a file named by its UTF-16 characters,
// in folders whose names the ANSI code page holds (José) and cannot hold.
TEST_F(FileRead, WidePathsReachFilesOfAnyName) {
    const kiv::test::TempDirectory root;
    for (const wchar_t* name : {L"Jos\u00e9", L"\u041f\u0440\u0438\u0432\u0435\u0442 \u65e5\u672c"}) {
        const std::filesystem::path folder = root.path() / name;
        std::filesystem::create_directories(folder);
        const std::filesystem::path file = folder / L"products.sif";
        {
            const std::vector<std::uint8_t> image = SifImageBuilder().entry(4, distinctProductInfo(4)).bytes();
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        }
        InstallerProductInfo info = defaultProductInfo();
        EXPECT_EQ(kiv::lookUpInFile(4, file.c_str(), info), KIV_OK);
        EXPECT_TRUE(sameMembers(info, distinctProductInfo(4)));
        EXPECT_EQ(kiv::lookUpInFile(5, file.c_str(), info), KIV_ERR_NOT_FOUND);
        EXPECT_EQ(kiv::lookUpInFile(4, (folder / L"absent.sif").c_str(), info), KIV_ERR_OPEN);
        EXPECT_EQ(kiv::lookUpInFile(4, folder.c_str(), info), KIV_ERR_OPEN);
    }
}
#endif

}  // namespace
