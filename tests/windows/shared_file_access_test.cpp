// The file lookup reads a database that another program holds open for
// writing, as an installer's own updater may, and leaves that program's
// handle working.
#include <windows.h>

#include <gtest/gtest.h>

#include <share.h>
#include <cstdio>

#include "kiveu.h"
#include "support/sif_image_builder.hpp"
#include "support/temp_files.hpp"

namespace {

using kiv::test::distinctProductInfo;
using kiv::test::sameMembers;
using kiv::test::SifImageBuilder;

// A handle open for writing that lets others read and write too.
class WriterHandle {
public:
    explicit WriterHandle(const std::string& path)
        : handle_(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    WriterHandle(const WriterHandle&) = delete;
    WriterHandle& operator=(const WriterHandle&) = delete;
    ~WriterHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);
        }
    }
    [[nodiscard]] bool open() const { return handle_ != INVALID_HANDLE_VALUE; }
    [[nodiscard]] bool append(const std::vector<std::uint8_t>& bytes) const {
        DWORD written = 0;
        return ::SetFilePointer(handle_, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
               ::WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size();
    }

private:
    HANDLE handle_;
};

TEST(SharedFileAccess, LookupReadsAFileHeldOpenForWriting) {
    const InstallerProductInfo stored = distinctProductInfo(5);
    SifImageBuilder image;
    image.entry(11, stored);
    const kiv::test::TempFile file(image.bytes());

    const WriterHandle writer(file.string());
    ASSERT_TRUE(writer.open()) << ::GetLastError();
    // The writer's handle is real: a reader that denies writers is turned away.
    std::FILE* denyingWriters = ::_fsopen(file.string().c_str(), "rb", _SH_DENYWR);
    EXPECT_EQ(denyingWriters, nullptr);
    if (denyingWriters != nullptr) {
        std::fclose(denyingWriters);
    }

    InstallerProductInfo info{};
    ASSERT_EQ(kivInst_getKivProductInfo(11, file.string().c_str(), &info), KIV_OK);
    EXPECT_TRUE(sameMembers(info, stored));

    // The writer still writes, and the next lookup sees what it wrote.
    SifImageBuilder more;
    more.entry(12, distinctProductInfo(6));
    const std::vector<std::uint8_t> entry(more.bytes().begin() + 32, more.bytes().end());
    ASSERT_TRUE(writer.append(entry));
    ASSERT_EQ(kivInst_getKivProductInfo(12, file.string().c_str(), &info), KIV_OK);
    EXPECT_TRUE(sameMembers(info, distinctProductInfo(6)));
}

}  // namespace
