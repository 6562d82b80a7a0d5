// The DLL's version resource, read back as Windows tools and installers read
// it, against the record GetKivVersion reports: both come from one source.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiveu.h"

namespace {

// GetModuleFileNameA returns the count of characters without the closing NUL, so the resize cuts
// the buffer to the path itself. On failure it returns 0 and the result is an empty string, which
// SetUp checks for.
std::string modulePath(HMODULE module) {
    std::string path(MAX_PATH, '\0');
    const DWORD length = ::GetModuleFileNameA(module, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return path;
}

// Holds both sides of the comparison: the raw resource block in block_ and the record from
// GetKivVersion in record_. GoogleTest makes a new fixture for each test, so both are read afresh
// every time.
class VersionResource : public ::testing::Test {
protected:
    void SetUp() override {
        // GetModuleHandleA finds only a module already loaded in this process and adds no
        // reference, so there is nothing to free.
        const std::string path = modulePath(::GetModuleHandleA("kiveu.dll"));
        ASSERT_FALSE(path.empty());
        DWORD ignored = 0;
        const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &ignored);
        ASSERT_GT(size, 0U) << "no version resource in " << path;
        block_.resize(size);
        ASSERT_TRUE(::GetFileVersionInfoA(path.c_str(), 0, size, block_.data()));
        ASSERT_EQ(GetKivVersion(&record_), KIV_OK);
    }

    std::string text(const char* name) {
        // The key joins language 0409 and code page 04B0, which is 1200 in decimal, the same pair
        // the translation test checks.
        const std::string query = std::string("\\StringFileInfo\\040904B0\\") + name;
        void* value = nullptr;
        UINT length = 0;
        if (!::VerQueryValueA(block_.data(), query.c_str(), &value, &length) || value == nullptr) {
            ADD_FAILURE() << name << " is missing from the en-US block";
            return {};
        }
        // The value points into block_ and is not ours to free; the returned string is a copy.
        return static_cast<const char*>(value);
    }

    std::vector<unsigned char> block_;
    KivVersion record_{};
};

TEST_F(VersionResource, FixedPartCarriesTheNumericVersions) {
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueA(block_.data(), "\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDU);
    const auto word = [](DWORD high, DWORD low) {
        return std::vector<DWORD>{HIWORD(high), LOWORD(high), HIWORD(low), LOWORD(low)};
    };
    const std::vector<DWORD> fileVersion = word(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    const std::vector<DWORD> productVersion = word(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(fileVersion[i], static_cast<DWORD>(record_.fileVersion[i])) << i;
        EXPECT_EQ(productVersion[i], static_cast<DWORD>(record_.productVersion[i])) << i;
    }
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

TEST_F(VersionResource, TextsMatchTheVersionRecord) {
    // The literals catch a change that alters resource and record alike, which comparing the two
    // would miss.
    EXPECT_EQ(text("FileVersion"), "1.6.0.2");
    EXPECT_EQ(text("ProductVersion"), "1.6.0.2");
    EXPECT_EQ(text("OriginalFilename"), "KIV.DLL");
    EXPECT_EQ(text("ProductName"), record_.productName);
    EXPECT_EQ(text("OriginalFilename"), record_.originalFileName);
    EXPECT_EQ(text("InternalName"), record_.internalName);
    EXPECT_EQ(text("CompanyName"), record_.companyName);
    EXPECT_EQ(text("FileDescription"), record_.description);
    EXPECT_EQ(text("LegalCopyright"), record_.copyright);
}

TEST_F(VersionResource, TranslationIsEnglishUnitedStatesUnicode) {
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueA(block_.data(), "\\VarFileInfo\\Translation", &value, &length));
    // Four bytes are a single pair of language and code page, so the resource declares just one
    // translation.
    ASSERT_EQ(length, 4U);
    const auto* words = static_cast<const WORD*>(value);
    EXPECT_EQ(words[0], 0x0409);
    EXPECT_EQ(words[1], 1200);
}

}  // namespace
