// The MSI custom action against an installer session of the test's own: its
// properties, its log and its records are the test's, so that every input
// rule can be tried on both sides of its edges and every property it sets
// read back. The database's fields all differ, so that a property set from
// the wrong field shows.
#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kiveu.h"
#include "support/sif_image_builder.hpp"
#include "support/temp_files.hpp"

extern "C" UINT __stdcall KiveuLookUpProduct(MSIHANDLE install);

namespace {

constexpr MSIHANDLE kSession = 7001;

// The session the action runs in: properties as the installer holds them, the
// lines it logs, and the records it has open.
struct Session {
    std::map<std::wstring, std::wstring> properties;
    std::vector<std::wstring> log;
    std::map<MSIHANDLE, std::wstring> records;  // open records and their field 0
    MSIHANDLE nextRecord = 9000;
    int wrongHandles = 0;                       // calls with a handle that is neither the session nor an open record
};

Session* session = nullptr;

}  // namespace

// The installer's functions, as msi.dll gives them: a property is read with
// the buffer protocol of MsiGetPropertyW (the length in, without the NUL
// out; ERROR_MORE_DATA and what fits when the buffer is too small).
extern "C" {

UINT WINAPI MsiGetPropertyW(MSIHANDLE install, LPCWSTR name, LPWSTR buffer, DWORD* length) {
    if (install != kSession || name == nullptr || length == nullptr) {
        ++session->wrongHandles;
        return ERROR_INVALID_PARAMETER;
    }
    const auto found = session->properties.find(name);
    const std::wstring value = found == session->properties.end() ? L"" : found->second;
    const DWORD room = *length;
    *length = static_cast<DWORD>(value.size());
    if (buffer == nullptr) {
        return ERROR_SUCCESS;
    }
    if (room <= value.size()) {
        if (room > 0) {
            value.copy(buffer, room - 1);
            buffer[room - 1] = L'\0';
        }
        return ERROR_MORE_DATA;
    }
    value.copy(buffer, value.size());
    buffer[value.size()] = L'\0';
    return ERROR_SUCCESS;
}

UINT WINAPI MsiSetPropertyW(MSIHANDLE install, LPCWSTR name, LPCWSTR value) {
    if (install != kSession) {
        ++session->wrongHandles;
        return ERROR_INVALID_HANDLE;
    }
    session->properties[name] = value == nullptr ? L"" : value;
    return ERROR_SUCCESS;
}

MSIHANDLE WINAPI MsiCreateRecord(UINT /*fields*/) {
    const MSIHANDLE record = session->nextRecord++;
    session->records[record] = L"";
    return record;
}

UINT WINAPI MsiRecordSetStringW(MSIHANDLE record, UINT field, LPCWSTR value) {
    if (session->records.count(record) == 0 || field != 0) {
        ++session->wrongHandles;
        return ERROR_INVALID_HANDLE;
    }
    session->records[record] = value;
    return ERROR_SUCCESS;
}

int WINAPI MsiProcessMessage(MSIHANDLE install, INSTALLMESSAGE kind, MSIHANDLE record) {
    if (install != kSession || session->records.count(record) == 0 || kind != INSTALLMESSAGE_INFO) {
        ++session->wrongHandles;
        return -1;
    }
    session->log.push_back(session->records[record]);
    return IDOK;
}

UINT WINAPI MsiCloseHandle(MSIHANDLE handle) {
    if (session->records.erase(handle) == 0) {
        ++session->wrongHandles;
        return ERROR_INVALID_HANDLE;
    }
    return ERROR_SUCCESS;
}

}  // extern "C"

namespace {

using kiv::test::distinctProductInfo;
using kiv::test::SifImageBuilder;

// The keys the database holds, each with fields of its own.
constexpr std::int32_t kKeys[] = {42, 0, 5, 2147483647, -2147483647 - 1};

std::vector<std::uint8_t> database() {
    SifImageBuilder builder;
    int seed = 1;
    for (const std::int32_t key : kKeys) {
        builder.entry(key, distinctProductInfo(seed++));
    }
    return builder.bytes();
}

const wchar_t* const kOutputs[] = {L"KIVEU_PRODUCT_ID",       L"KIVEU_PRODUCT_REVISION", L"KIVEU_SEAT_NUMBER",
                                   L"KIVEU_EXPIRATION_TYPE",  L"KIVEU_EXPIRATION_VALUE", L"KIVEU_CUSTOMER_ID",
                                   L"KIVEU_OEM_ID"};

class MsiAction : public ::testing::Test {
protected:
    MsiAction() : file_(database()) { session = &state_; }
    ~MsiAction() override {
        EXPECT_TRUE(state_.records.empty()) << "a record left open";
        EXPECT_EQ(state_.wrongHandles, 0) << "a call with a handle the installer did not give";
        session = nullptr;
    }

    // Runs the action with the three properties it reads.
    UINT run(const std::wstring& key, const std::wstring& sif, const std::wstring& optional = L"") {
        state_.properties[L"KIVEU_KEY"] = key;
        state_.properties[L"KIVEU_SIF"] = sif;
        state_.properties[L"KIVEU_OPTIONAL"] = optional;
        return KiveuLookUpProduct(kSession);
    }

    [[nodiscard]] std::wstring property(const wchar_t* name) const {
        const auto found = state_.properties.find(name);
        return found == state_.properties.end() ? L"(not set)" : found->second;
    }

    [[nodiscard]] std::wstring onlyLogLine() const {
        EXPECT_EQ(state_.log.size(), 1U);
        return state_.log.empty() ? L"" : state_.log.back();
    }

    [[nodiscard]] std::wstring databasePath() const { return file_.path().native(); }

    Session state_;
    kiv::test::TempFile file_;
};

// Each property the action sets, from its own field, in decimal.
TEST_F(MsiAction, AFoundKeySetsEveryPropertyFromItsField) {
    ASSERT_EQ(run(L"42", databasePath()), static_cast<UINT>(ERROR_SUCCESS));
    const InstallerProductInfo p = distinctProductInfo(1);
    const std::map<std::wstring, long> expected = {
        {L"KIVEU_RESULT", 0},
        {L"KIVEU_PRODUCT_ID", p.productIdentifier},
        {L"KIVEU_PRODUCT_REVISION", p.productRevision},
        {L"KIVEU_SEAT_NUMBER", p.seatNumber},
        {L"KIVEU_EXPIRATION_TYPE", p.expirationType},
        {L"KIVEU_EXPIRATION_VALUE", p.expirationValue},
        {L"KIVEU_CUSTOMER_ID", p.customerIdentifier},
        {L"KIVEU_OEM_ID", p.oemIdentifier},
    };
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(property(name.c_str()), std::to_wstring(value)) << std::wstring(name);
    }
    EXPECT_EQ(onlyLogLine(), L"kiveu: key=42 path=" + databasePath() + L" result=0 KIV_OK");
}

// The key: a decimal int32 with an optional sign and nothing else, tried on
// both sides of each edge. A key that is not one fails the installation,
// optional or not, with 18.
TEST_F(MsiAction, TheKeyIsADecimalInt32AndNothingElse) {
    struct Case {
        const wchar_t* key;
        const wchar_t* keyInLog;  // null: refused
        int seed;                 // the entry found, or 0 for none
    };
    const Case cases[] = {
        {L"42", L"42", 1},
        {L"+42", L"42", 1},
        {L"0", L"0", 2},
        {L"-0", L"0", 2},
        {L"005", L"5", 3},
        {L"2147483647", L"2147483647", 4},
        {L"-2147483648", L"-2147483648", 5},
        {L"7", L"7", 0},
        {L"2147483648", nullptr, 0},
        {L"-2147483649", nullptr, 0},
        {L"99999999999999999999999", nullptr, 0},
        {L"", nullptr, 0},
        {L"+", nullptr, 0},
        {L"-", nullptr, 0},
        {L"4a", nullptr, 0},
        {L" 42", nullptr, 0},
        {L"42 ", nullptr, 0},
        {L"0x2A", nullptr, 0},
        {L"--1", nullptr, 0},
        {L"\uff14\uff12", nullptr, 0},  // full-width digits are not decimal digits here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.key)));
        state_ = Session{};
        for (const wchar_t* optional : {L"", L"1"}) {
            state_.log.clear();
            const UINT status = run(c.key, databasePath(), optional);
            if (c.keyInLog == nullptr) {
                EXPECT_EQ(status, static_cast<UINT>(ERROR_INSTALL_FAILURE));
                EXPECT_EQ(property(L"KIVEU_RESULT"), L"18");
                const std::wstring said = c.key[0] == 0 ? L"not set" : L"\"" + std::wstring(c.key) + L"\"";
                EXPECT_EQ(onlyLogLine(), L"kiveu: KIVEU_KEY is " + said + L": it must be a decimal integer");
                continue;
            }
            const std::wstring line = onlyLogLine();
            EXPECT_EQ(line.rfind(L"kiveu: key=" + std::wstring(c.keyInLog) + L" path=", 0), 0U) << line;
            if (c.seed != 0) {
                EXPECT_EQ(status, static_cast<UINT>(ERROR_SUCCESS));
                EXPECT_EQ(property(L"KIVEU_SEAT_NUMBER"), std::to_wstring(distinctProductInfo(c.seed).seatNumber));
            } else {
                EXPECT_EQ(property(L"KIVEU_RESULT"), L"16");
            }
        }
    }
}

// A key longer than the log line keeps to its first 40 characters there.
TEST_F(MsiAction, ARefusedKeyIsQuotedInTheLogUpToItsFirst40Characters) {
    const std::wstring key(200, L'x');
    EXPECT_EQ(run(key, databasePath()), static_cast<UINT>(ERROR_INSTALL_FAILURE));
    EXPECT_EQ(onlyLogLine(), L"kiveu: KIVEU_KEY is \"" + key.substr(0, 40) + L"\": it must be a decimal integer");
}

// Absolute: a drive letter and a colon, or a leading slash or backslash.
// Anything else is taken from the folder of the package being installed
// (OriginalDatabase, up to its last slash or backslash).
TEST_F(MsiAction, ARelativeDatabaseIsTakenFromThePackagesFolder) {
    struct Case {
        const wchar_t* given;
        const wchar_t* package;
        const wchar_t* used;
    };
    const Case cases[] = {
        {L"C:\\db\\p.sif", L"D:\\pkg\\setup.msi", L"C:\\db\\p.sif"},
        {L"z:p.sif", L"D:\\pkg\\setup.msi", L"z:p.sif"},
        {L"A:/p.sif", L"D:\\pkg\\setup.msi", L"A:/p.sif"},
        {L"Z:/p.sif", L"D:\\pkg\\setup.msi", L"Z:/p.sif"},
        {L"a:/p.sif", L"D:\\pkg\\setup.msi", L"a:/p.sif"},
        {L"\\\\server\\share\\p.sif", L"D:\\pkg\\setup.msi", L"\\\\server\\share\\p.sif"},
        {L"/db/p.sif", L"D:\\pkg\\setup.msi", L"/db/p.sif"},
        {L"p.sif", L"D:\\pkg\\setup.msi", L"D:\\pkg\\p.sif"},
        {L"sub\\p.sif", L"D:/pkg/setup.msi", L"D:/pkg/sub\\p.sif"},
        {L"p.sif", L"setup.msi", L"p.sif"},
        {L"p.sif", L"", L"p.sif"},
        {L"1:\\p.sif", L"D:\\pkg\\setup.msi", L"D:\\pkg\\1:\\p.sif"},  // a digit is no drive
        {L"@:p.sif", L"D:\\pkg\\setup.msi", L"D:\\pkg\\@:p.sif"},      // just below 'A'
        {L"[:p.sif", L"D:\\pkg\\setup.msi", L"D:\\pkg\\[\\[]:p.sif"},  // just above 'Z', escaped in the log
        {L"`:p.sif", L"D:\\pkg\\setup.msi", L"D:\\pkg\\`:p.sif"},      // just below 'a'
        {L"{:p.sif", L"D:\\pkg\\setup.msi", L"D:\\pkg\\[\\{]:p.sif"},  // just above 'z'
        {L"C", L"D:\\pkg\\setup.msi", L"D:\\pkg\\C"},
        {L"", L"D:\\pkg\\setup.msi", L""},  // no database named: nothing to join
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.given)));
        state_ = Session{};
        state_.properties[L"OriginalDatabase"] = c.package;
        EXPECT_EQ(run(L"42", c.given), static_cast<UINT>(ERROR_INSTALL_FAILURE));
        EXPECT_EQ(onlyLogLine(), L"kiveu: key=42 path=" + std::wstring(c.used) +
                                     L" result=12 KIV_ERR_OPEN: the database cannot be opened");
    }
    // A relative name that is there, found beside the package.
    state_ = Session{};
    const std::wstring folder = file_.path().parent_path().native();
    state_.properties[L"OriginalDatabase"] = folder + L"\\setup.msi";
    EXPECT_EQ(run(L"42", file_.path().filename().native()), static_cast<UINT>(ERROR_SUCCESS));
    EXPECT_EQ(property(L"KIVEU_SEAT_NUMBER"), std::to_wstring(distinctProductInfo(1).seatNumber));
}

// Only "1" makes a failed lookup optional; a found key succeeds whatever the
// property says. A failure sets KIVEU_RESULT and none of the outputs.
TEST_F(MsiAction, OnlyOneMakesAFailedLookupOptional) {
    for (const wchar_t* optional : {L"1", L"", L"0", L"01", L"11", L" 1", L"1 ", L"yes", L"true", L"2"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(optional)));
        state_ = Session{};
        const bool isOptional = std::wstring(optional) == L"1";
        EXPECT_EQ(run(L"7", databasePath(), optional),
                  static_cast<UINT>(isOptional ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE));
        EXPECT_EQ(property(L"KIVEU_RESULT"), L"16");
        for (const wchar_t* output : kOutputs) {
            EXPECT_EQ(property(output), L"(not set)") << std::wstring(output);
        }
        state_ = Session{};
        EXPECT_EQ(run(L"42", databasePath(), optional), static_cast<UINT>(ERROR_SUCCESS));
    }
}

// The log line names each result and what it means; the text of a path is
// escaped so that the installer shows it as it is, and cut at 900
// characters.
TEST_F(MsiAction, TheLogLineNamesTheResultAndKeepsThePathAsItIs) {
    const kiv::test::TempDirectory folder;
    auto write = [&](const wchar_t* name, const std::vector<std::uint8_t>& bytes) {
        const std::filesystem::path path = folder.path() / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.native();
    };
    std::vector<std::uint8_t> cut = database();
    cut.resize(cut.size() - 10);
    std::vector<std::uint8_t> notSif = database();
    notSif[0] = 'X';
    std::vector<std::uint8_t> laterFormat = database();
    laterFormat[16] = 2;
    struct Case {
        std::wstring path;
        const wchar_t* result;
    };
    const Case cases[] = {
        {write(L"[a]{b}.sif", database()), L"result=0 KIV_OK"},
        {write(L"cut.sif", cut), L"result=4 KIV_ERR_BUFFER: the database ends inside its header or an entry"},
        {(folder.path() / L"none.sif").native(), L"result=12 KIV_ERR_OPEN: the database cannot be opened"},
        {write(L"not.sif", notSif), L"result=14 KIV_ERR_MAGIC: the file is not a SIF database"},
        {write(L"later.sif", laterFormat),
         L"result=15 KIV_ERR_VERSION: the database's format words are not 1, 0, 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.path));
        state_ = Session{};
        run(L"42", c.path);
        std::wstring escaped;
        for (const wchar_t ch : c.path) {
            if (ch == L'[' || ch == L']' || ch == L'{' || ch == L'}') {
                escaped += std::wstring(L"[\\") + ch + L"]";
            } else {
                escaped += ch;
            }
        }
        EXPECT_EQ(onlyLogLine(), L"kiveu: key=42 path=" + escaped + L" " + c.result);
        EXPECT_EQ(property(L"KIVEU_RESULT"), std::wstring(c.result).substr(7, std::wstring(c.result).find(L' ') - 7));
    }
    // A name longer than any buffer the action holds is read whole, and
    // shown up to its first 900 characters.
    state_ = Session{};
    const std::wstring longName = L"D:\\" + std::wstring(1500, L'n');
    run(L"42", longName);
    EXPECT_EQ(onlyLogLine(), L"kiveu: key=42 path=" + longName.substr(0, 900) +
                                 L" result=12 KIV_ERR_OPEN: the database cannot be opened");
}

}  // namespace
