/*
 * Exercises the request interface: a handle from kiv_init goes to kiv_info with a request whose
 * kind selects the version record, encryption or decryption, and kiv_exit ends it. A cipher
 * request points at the caller's digits and is worked in place, so the tests read the outcome from
 * their own string. Several refused calls are checked by comparing the request or the text with
 * its state before the call. The last case calls the DLL entry class directly and needs no handle.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "kiveu.h"

namespace {

// Ties one library handle to a test's scope. Copying is deleted because two owners would pass the
// same handle to kiv_exit twice. A failed kiv_init is recorded but does not stop the test, since a
// constructor cannot use the fatal ASSERT form.
class Handle {
public:
    Handle() { EXPECT_EQ(kiv_init(0, &handle_), KIV_OK); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { EXPECT_EQ(kiv_exit(handle_), KIV_OK); }
    [[nodiscard]] KivHandle get() const { return handle_; }

private:
    KivHandle handle_ = nullptr;
};

// The request keeps a pointer into the text, so the string must outlive the request and must not
// be reallocated meanwhile. The count is separate and is not checked against the string's size.
KivInfoRequest digitRequest(std::int32_t kind, std::string& text, std::int32_t count) {
    KivInfoRequest request;
    // Gives the unused part of the payload a known value too, before whole requests are compared
    // byte by byte.
    std::memset(&request, 0, sizeof request);
    request.kind = kind;
    request.payload.digits.digits = text.data();
    request.payload.digits.count = count;
    return request;
}

TEST(KivInit, NullHandleOutIsRefused) {
    EXPECT_EQ(kiv_init(0, nullptr), KIV_ERR_BAD_ARGUMENT);
}

TEST(KivExit, NullHandleIsRefused) {
    EXPECT_EQ(kiv_exit(nullptr), KIV_ERR_BAD_ARGUMENT);
}

TEST(KivInfo, MissingHandleOrRequestIsRefusedAndNothingIsWritten) {
    const Handle handle;
    std::string text = "0123";
    KivInfoRequest request = digitRequest(KIV_INFO_ENCRYPT, text, 4);
    const KivInfoRequest before = request;
    EXPECT_EQ(kiv_info(handle.get(), nullptr), KIV_ERR_BAD_ARGUMENT);
    EXPECT_EQ(kiv_info(nullptr, &request), KIV_ERR_BAD_ARGUMENT);
    EXPECT_EQ(kiv_info(nullptr, nullptr), KIV_ERR_BAD_ARGUMENT);
    EXPECT_EQ(text, "0123");
    EXPECT_EQ(std::memcmp(&request, &before, sizeof request), 0);
}

TEST(KivInfo, KindsNotServedLeaveThePayloadAlone) {
    const Handle handle;
    for (const std::int32_t kind : {0, -1, 2, 5, INT_MAX, INT_MIN}) {
        KivInfoRequest request;
        // Under this fill the payload's digit pointer is meaningless, so an unserved kind has to
        // be refused before the payload is used.
        std::memset(&request, 0x5A, sizeof request);
        request.kind = kind;
        const KivInfoRequest before = request;
        EXPECT_EQ(kiv_info(handle.get(), &request), KIV_ERR_BAD_ARGUMENT) << "kind " << kind;
        EXPECT_EQ(std::memcmp(&request, &before, sizeof request), 0) << "kind " << kind;
    }
}

TEST(KivInfo, VersionRequestFillsThePayloadWhateverTheReservedWord) {
    const Handle handle;
    KivVersion expected;
    ASSERT_EQ(GetKivVersion(&expected), KIV_OK);
    for (const std::int32_t reserved : {0, -1, 0x12345678}) {
        KivInfoRequest request;
        // The fill has to come first, as it would overwrite the reserved word and the kind.
        std::memset(&request, 0xFF, sizeof request);
        request.reserved = reserved;
        request.kind = KIV_INFO_VERSION;
        ASSERT_EQ(kiv_info(handle.get(), &request), KIV_OK);
        EXPECT_EQ(std::memcmp(&request.payload.version, &expected, sizeof expected), 0);
        EXPECT_EQ(request.reserved, reserved);
        EXPECT_EQ(request.kind, KIV_INFO_VERSION);
    }
}

TEST(KivInfo, EncryptThenDecryptRestoresTheDigits) {
    const Handle handle;
    std::string text = "0123";
    KivInfoRequest encrypt = digitRequest(KIV_INFO_ENCRYPT, text, 4);
    ASSERT_EQ(kiv_info(handle.get(), &encrypt), KIV_OK);
    // Four digits stay four digits, so the same buffer can serve as the input of the decryption.
    EXPECT_EQ(text, "7215");
    KivInfoRequest decrypt = digitRequest(KIV_INFO_DECRYPT, text, 4);
    ASSERT_EQ(kiv_info(handle.get(), &decrypt), KIV_OK);
    EXPECT_EQ(text, "0123");
}

TEST(KivInfo, CipherRejectionsLeaveTheDigits) {
    const Handle handle;
    for (const std::int32_t kind : {KIV_INFO_ENCRYPT, KIV_INFO_DECRYPT}) {
        // One digit more than the 24 that the C test sends successfully.
        std::string text(25, '3');
        KivInfoRequest tooLong = digitRequest(kind, text, 25);
        EXPECT_EQ(kiv_info(handle.get(), &tooLong), KIV_ERR_BAD_ARGUMENT);
        EXPECT_EQ(text, std::string(25, '3'));

        KivInfoRequest nullDigits = digitRequest(kind, text, 4);
        nullDigits.payload.digits.digits = nullptr;
        EXPECT_EQ(kiv_info(handle.get(), &nullDigits), KIV_ERR_BAD_ARGUMENT);
    }
}

TEST(KivInfo, CountOfZeroDoesNotReadTheCharacters) {
    const Handle handle;
    std::string unused;
    KivInfoRequest request = digitRequest(KIV_INFO_ENCRYPT, unused, 0);
    // A null pointer is refused with a count of 4 but accepted here: with nothing to process, the
    // pointer does not matter.
    request.payload.digits.digits = nullptr;
    EXPECT_EQ(kiv_info(handle.get(), &request), KIV_OK);
}

TEST(KivInfo, HandlesAreIndependent) {
    KivHandle first = nullptr;
    KivHandle second = nullptr;
    ASSERT_EQ(kiv_init(0, &first), KIV_OK);
    ASSERT_EQ(kiv_init(-1, &second), KIV_OK);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first, second);
    std::string text = "99";
    KivInfoRequest request = digitRequest(KIV_INFO_ENCRYPT, text, 2);
    EXPECT_EQ(kiv_info(first, &request), KIV_OK);
    // The first handle is closed before the second is used, so the second must not depend on it.
    // The text encrypted through the first is decrypted through the second, which also shows that
    // both apply the same substitution.
    EXPECT_EQ(kiv_exit(first), KIV_OK);
    request.kind = KIV_INFO_DECRYPT;
    EXPECT_EQ(kiv_info(second, &request), KIV_OK);
    EXPECT_EQ(text, "99");
    EXPECT_EQ(kiv_exit(second), KIV_OK);
}

TEST(KivDllClass, AnswersOneForEveryLoadReason) {
    int module = 0;
    // Windows passes the reasons 0 to 3 to a DLL entry point; 99 is none of them. Each is tried
    // with either pointer null, so neither argument may change the answer.
    for (const unsigned long reason : {0UL, 1UL, 2UL, 3UL, 99UL}) {
        EXPECT_EQ(KivDll::dllMain(&module, reason, nullptr), 1);
        EXPECT_EQ(KivDll::dllMain(nullptr, reason, &module), 1);
    }
    KivDll a;
    const KivDll b;
    EXPECT_EQ(&(a = b), &a);
}

}  // namespace
