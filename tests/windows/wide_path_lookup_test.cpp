// The exported wide-path lookup: files whose names the ANSI code page cannot
// spell, paths longer than MAX_PATH through the \\?\ prefix, and the same
// results as the 8-bit entry for what cannot be opened or looked up.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kiveu.h"
#include "support/sif_image_builder.hpp"
#include "support/temp_files.hpp"

namespace {

using kiv::test::distinctProductInfo;
using kiv::test::sameMembers;
using kiv::test::SifImageBuilder;

void writeImage(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> image = SifImageBuilder().entry(4, distinctProductInfo(4)).bytes();
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    ASSERT_TRUE(out.good()) << file.string();
}

TEST(WidePathLookup, FindsFilesOfAnyNameAndAnswersAsThe8BitEntry) {
    const kiv::test::TempDirectory root;
    // Cyrillic and CJK, and a folder deep enough that the whole path passes
    // MAX_PATH (260).
    const std::filesystem::path named = root.path() / L"\u041f\u0440\u043e\u0434\u0443\u043a\u0442\u044b \u88fd\u54c1";
    std::filesystem::path deep = root.path();
    std::filesystem::create_directories(named);
    // Each level made through the prefix: the plain path grows too long.
    while (deep.native().size() < MAX_PATH + 20) {
        deep /= std::wstring(40, L'd');
        ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + deep.make_preferred().native()).c_str(), nullptr))
            << ::GetLastError();
    }
    writeImage(named / L"\u0431\u0430\u0437\u0430.sif");
    {
        // Written through the prefix: the plain path is too long for the C runtime.
        const std::wstring file = L"\\\\?\\" + (deep / L"products.sif").native();
        const std::vector<std::uint8_t> image = SifImageBuilder().entry(4, distinctProductInfo(4)).bytes();
        const HANDLE out =
            ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(out, INVALID_HANDLE_VALUE) << ::GetLastError();
        DWORD written = 0;
        EXPECT_TRUE(::WriteFile(out, image.data(), static_cast<DWORD>(image.size()), &written, nullptr));
        ::CloseHandle(out);
    }

    struct Case {
        const char* what;
        std::wstring path;
        std::int32_t key;
        KivResult expected;
    };
    const Case cases[] = {
        {"a Cyrillic and CJK path", (named / L"\u0431\u0430\u0437\u0430.sif").native(), 4, KIV_OK},
        {"the same, a key not there", (named / L"\u0431\u0430\u0437\u0430.sif").native(), 5, KIV_ERR_NOT_FOUND},
        {"a path past MAX_PATH with \\\\?\\", L"\\\\?\\" + (deep / L"products.sif").native(), 4, KIV_OK},
        {"a file not there", (named / L"absent.sif").native(), 4, KIV_ERR_OPEN},
        {"a folder", named.native(), 4, KIV_ERR_OPEN},
        {"an empty path", L"", 4, KIV_ERR_OPEN},
    };
    for (const Case& c : cases) {
        InstallerProductInfo info = distinctProductInfo(99);
        EXPECT_EQ(kivInst_getKivProductInfoW(c.key, c.path.c_str(), &info), c.expected) << c.what;
        EXPECT_TRUE(sameMembers(info, c.expected == KIV_OK ? distinctProductInfo(4) : distinctProductInfo(99)))
            << c.what << ": the record is written on success only";
    }
    InstallerProductInfo info = distinctProductInfo(99);
    EXPECT_EQ(kivInst_getKivProductInfoW(4, nullptr, &info), KIV_ERR_OPEN);
    EXPECT_EQ(kivInst_getKivProductInfoW(4, named.c_str(), nullptr), KIV_ERR_BAD_ARGUMENT);
    EXPECT_TRUE(sameMembers(info, distinctProductInfo(99)));

    // What the prefix made, the prefix removes.
    ::DeleteFileW((L"\\\\?\\" + (deep / L"products.sif").native()).c_str());
    for (std::filesystem::path folder = deep; folder != root.path(); folder = folder.parent_path()) {
        ::RemoveDirectoryW((L"\\\\?\\" + folder.native()).c_str());
    }
}

}  // namespace
