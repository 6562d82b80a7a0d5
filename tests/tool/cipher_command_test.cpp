// kivtool encrypt and decrypt: the library's digit cipher.

#include "tool/kivtool_run.hpp"

namespace {

using kiv::test::kivtool;
using kiv::test::ToolRun;

TEST(KivtoolCipher, EncryptsAndDecryptsThroughTheLibrary) {
    const ToolRun encrypted = kivtool({"encrypt", "0123456789"});
    EXPECT_EQ(encrypted.status, 0);
    EXPECT_EQ(encrypted.out, "7215904420\n");
    const ToolRun decrypted = kivtool({"decrypt", "7215904420"});
    EXPECT_EQ(decrypted.out, "0123456789\n");

    // Refused before the library is asked, as a usage error that names the
    // argument and says what is wrong: the first non-digit, or the length.
    struct Refused {
        const char* digits;
        const char* says;
    };
    const Refused refused[] = {
        {"12a4",
         "kivtool: error: DIGITS: must be decimal digits: character 3 is not a digit (kivtool encrypt --help tells "
         "more)\n"},
        {"-12",
         "kivtool: error: DIGITS: must be decimal digits: character 1 is not a digit (kivtool encrypt --help tells "
         "more)\n"},
        {"1234567890123456789012345",
         "kivtool: error: DIGITS: holds 25 characters, more than the 24 digits the cipher takes (kivtool encrypt "
         "--help tells more)\n"},
        {"123456789012345678901234x",  // too long, whatever follows the 24th
         "kivtool: error: DIGITS: holds 25 characters, more than the 24 digits the cipher takes (kivtool encrypt "
         "--help tells more)\n"},
        {"12345678901234567890123x",
         "kivtool: error: DIGITS: must be decimal digits: character 24 is not a digit (kivtool encrypt --help tells "
         "more)\n"},
    };
    for (const Refused& c : refused) {
        const ToolRun run = kivtool({"encrypt", "--", c.digits});
        EXPECT_EQ(run.status, kivtool::kExitUsage) << c.digits;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), c.says) << c.digits;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(kivtool({"encrypt", "123456789012345678901234"}).status, kivtool::kExitOk);
    EXPECT_EQ(kivtool({"encrypt", ""}).out, "\n");
}

}  // namespace
