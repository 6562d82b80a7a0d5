// Loads kiveu.dll the way a native installer does, by LoadLibrary, resolves
// every export by its plain name with GetProcAddress and calls each through a
// pointer of the calling convention it is documented with. This program does
// not link the library.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "kiveu.h"
#include "support/sif_image_builder.hpp"
#include "support/temp_files.hpp"

namespace {

using kiv::test::distinctProductInfo;
using kiv::test::sameMembers;
using kiv::test::SifImageBuilder;

class LoadedDll : public ::testing::Test {
protected:
    static void SetUpTestSuite() { module_ = ::LoadLibraryA("kiveu.dll"); }
    static void TearDownTestSuite() {
        if (module_ != nullptr) {
            ::FreeLibrary(module_);
        }
    }
    void SetUp() override { ASSERT_NE(module_, nullptr) << "LoadLibrary failed: " << ::GetLastError(); }

    template <typename Function>
    static Function resolve(const char* name) {
        // A function pointer from GetProcAddress's FARPROC needs a cast through void*.
        FARPROC address = ::GetProcAddress(module_, name);
        EXPECT_NE(address, nullptr) << name << " is not exported";
        void* untyped = nullptr;
        std::memcpy(&untyped, &address, sizeof untyped);
        return reinterpret_cast<Function>(untyped);
    }

    template <typename Member>
    static Member member(const char* name) {
        struct {
            FARPROC address;
            std::ptrdiff_t adjustment;
        } const raw{::GetProcAddress(module_, name), 0};
        EXPECT_NE(raw.address, nullptr) << name << " is not exported";
        static_assert(sizeof(Member) == sizeof raw);
        Member pointer{};
        std::memcpy(&pointer, &raw, sizeof pointer);
        return raw.address == nullptr ? nullptr : pointer;
    }

    static inline HMODULE module_ = nullptr;
};

TEST_F(LoadedDll, ProductInfoFunctions) {
    const auto construct =
        resolve<decltype(&kivInst_InstallerProductInfo_constructor)>("kivInst_InstallerProductInfo_constructor");
    const auto inMemory = resolve<decltype(&kivInst_getKivProductInfoInMem)>("kivInst_getKivProductInfoInMem");
    const auto inFile = resolve<decltype(&kivInst_getKivProductInfo)>("kivInst_getKivProductInfo");
    ASSERT_TRUE(construct && inMemory && inFile);

    InstallerProductInfo info;
    std::memset(&info, 0xA5, sizeof info);
    EXPECT_EQ(construct(&info), &info);
    EXPECT_EQ(info.structureSize, 92);

    const InstallerProductInfo stored = distinctProductInfo(3);
    SifImageBuilder image;
    image.entry(7, distinctProductInfo(1)).entry(42, stored);

    InstallerProductInfo fromMemory{};
    EXPECT_EQ(inMemory(42, image.bytes().data(), image.size(), &fromMemory), KIV_OK);
    EXPECT_TRUE(sameMembers(fromMemory, stored));
    EXPECT_EQ(inMemory(43, image.bytes().data(), image.size(), &fromMemory), KIV_ERR_NOT_FOUND);

    const kiv::test::TempFile file(image.bytes());
    InstallerProductInfo fromFile{};
    EXPECT_EQ(inFile(42, file.string().c_str(), &fromFile), KIV_OK);
    EXPECT_TRUE(sameMembers(fromFile, stored));
}

TEST_F(LoadedDll, VersionAndHandleFunctions) {
    const auto getVersion = resolve<decltype(&GetKivVersion)>("GetKivVersion");
    const auto init = resolve<decltype(&kiv_init)>("kiv_init");
    const auto info = resolve<decltype(&kiv_info)>("kiv_info");
    const auto exit = resolve<decltype(&kiv_exit)>("kiv_exit");
    const auto resultName = resolve<decltype(&kiv_result_name)>("kiv_result_name");
    ASSERT_TRUE(getVersion && init && info && exit && resultName);
    EXPECT_STREQ(resultName(KIV_ERR_BAD_ARGUMENT), "KIV_ERR_BAD_ARGUMENT");

    KivVersion version{};
    ASSERT_EQ(getVersion(&version), KIV_OK);
    EXPECT_STREQ(version.originalFileName, "KIV.DLL");
    EXPECT_EQ(version.fileVersion[0], 1);
    EXPECT_EQ(version.fileVersion[3], 2);

    KivHandle handle = nullptr;
    ASSERT_EQ(init(0, &handle), KIV_OK);
    ASSERT_NE(handle, nullptr);
    char digits[] = "0123";
    KivInfoRequest request{};
    request.kind = KIV_INFO_ENCRYPT;
    request.payload.digits.digits = digits;
    request.payload.digits.count = 4;
    EXPECT_EQ(info(handle, &request), KIV_OK);
    EXPECT_STREQ(digits, "7215");
    EXPECT_EQ(exit(handle), KIV_OK);
}

TEST_F(LoadedDll, HandleClassMembers) {
    // The members are called through pointers to members, so that the
    // compiler's own member-call convention (thiscall) is the one used; the
    // Itanium C++ ABI that mingw-w64 follows makes a pointer to a non-virtual
    // member the pair {address, this adjustment}.
    using Constructor = void (KivDll::*)();
    using Assignment = KivDll& (KivDll::*)(const KivDll&);
    const auto completeConstructor = member<Constructor>("_ZN6KivDllC1Ev");
    const auto baseConstructor = member<Constructor>("_ZN6KivDllC2Ev");
    const auto assign = member<Assignment>("_ZN6KivDllaSERKS_");
    const auto dllMain = resolve<decltype(&KivDll::dllMain)>("_ZN6KivDll7dllMainEPvmS0_");
    ASSERT_TRUE(completeConstructor && baseConstructor && assign && dllMain);

    // A call through a pointer to member has a virtual path that reads a
    // vtable pointer; room for one keeps the compiler's bounds analysis quiet.
    // The members never touch the object.
    struct alignas(KivDll) Storage {
        unsigned char bytes[sizeof(void*) + sizeof(KivDll)];
    } first{}, second{};
    auto* a = reinterpret_cast<KivDll*>(&first);
    auto* b = reinterpret_cast<KivDll*>(&second);
    (a->*completeConstructor)();
    (b->*baseConstructor)();
    EXPECT_EQ(&(a->*assign)(*b), a);
    EXPECT_EQ(dllMain(module_, DLL_THREAD_ATTACH, nullptr), 1);
    EXPECT_EQ(dllMain(module_, DLL_THREAD_DETACH, nullptr), 1);
}

TEST_F(LoadedDll, JavaMethodsAreFoundByUndecoratedNames) {
    // What a 32-bit JVM resolves: stdcall functions under names without @N.
    // Each is called with arguments it refuses before it touches the JNI
    // environment, which is therefore not needed.
    using Env = void*;
    using Object = void*;
    const auto init =
        resolve<std::int32_t(__stdcall*)(Env, Object, std::int32_t, Object)>("Java_dev_kiveu_KivEndUser_init");
    const auto exit = resolve<std::int32_t(__stdcall*)(Env, Object, std::int64_t)>("Java_dev_kiveu_KivEndUser_exit");
    const auto encrypt =
        resolve<std::int32_t(__stdcall*)(Env, Object, std::int64_t, Object)>("Java_dev_kiveu_KivEndUser_doEncrypt");
    const auto decrypt =
        resolve<std::int32_t(__stdcall*)(Env, Object, std::int64_t, Object)>("Java_dev_kiveu_KivEndUser_doDecrypt");
    const auto getVersion =
        resolve<std::int32_t(__stdcall*)(Env, Object, Object)>("Java_dev_kiveu_KivEndUser_getVersion");
    const auto lookup = resolve<std::int32_t(__stdcall*)(Env, Object, std::int32_t, Object, Object)>(
        "Java_dev_kiveu_KivEndUser_getKivProductInfo");
    ASSERT_TRUE(init && exit && encrypt && decrypt && getVersion && lookup);

    EXPECT_EQ(init(nullptr, nullptr, 0, nullptr), KIV_ERR_BAD_ARGUMENT);
    EXPECT_EQ(exit(nullptr, nullptr, 0), KIV_ERR_BAD_ARGUMENT);
    EXPECT_EQ(encrypt(nullptr, nullptr, 0, nullptr), KIV_ERR_BAD_ARGUMENT);
    EXPECT_EQ(decrypt(nullptr, nullptr, 0, nullptr), KIV_ERR_BAD_ARGUMENT);
    EXPECT_EQ(getVersion(nullptr, nullptr, nullptr), KIV_ERR_BAD_ARGUMENT);
    // A null record is refused before a null path.
    EXPECT_EQ(lookup(nullptr, nullptr, 1, nullptr, nullptr), KIV_ERR_BAD_ARGUMENT);
}

}  // namespace
