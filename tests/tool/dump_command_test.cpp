// kivtool dump: every entry in image order, in each format.

#include <set>

#include "tool/kivtool_run.hpp"

namespace {

using kiv::test::asText;
using kiv::test::distinctProductInfo;
using kiv::test::hexValue;
using kiv::test::kivtool;
using kiv::test::linesOf;
using kiv::test::SifImageBuilder;
using kiv::test::TempFile;
using kiv::test::ToolRun;
using nlohmann::json;

// The default table fits 100 columns whatever the values; --fields, --all
// and the formats choose what is shown.
TEST(KivtoolDump, TableFitsAHundredColumnsAndFormatsChooseTheRest) {
    // The negative limits are the longest text their fields can print: -32768 takes 6 characters
    // and -2147483648 takes 11, one more than the positive limit.
    InstallerProductInfo extreme = distinctProductInfo(1);
    extreme.productIdentifier = -32768;
    extreme.productRevision = -32768;
    // Written as a subtraction because 2147483648 does not fit an int, so -2147483648 would negate
    // a wider type.
    extreme.seatNumber = -2147483647 - 1;
    extreme.expirationType = -32768;
    extreme.expirationValue = -2147483647 - 1;
    SifImageBuilder image;
    for (int i = 0; i < 20000; ++i) {
        // Keys climb from the lowest 32-bit value, and even entries, entry 0 among them, carry the
        // extreme record, so the first printed row already has the widest values.
        image.entry(-2147483647 - 1 + i, i % 2 == 0 ? extreme : distinctProductInfo(i % 50));
    }
    image.entry(2147483647, extreme, 2147483647, false);  // the last entry may claim any length
    const TempFile file(image.bytes());

    const ToolRun table = kivtool({"dump", file.string()});
    ASSERT_EQ(table.status, kivtool::kExitOk) << table.err;
    const std::vector<std::string> lines = linesOf(table.out);
    // One line of labels, the 20000 entries of the loop and the last entry.
    ASSERT_EQ(lines.size(), 20002U);
    // Widths come from the whole image, not from the first row: the last entry starts at 32 +
    // 20000 * 94 = 1880032, so offset is 7 wide, and its claimed length makes that column 10 wide.
    EXPECT_EQ(lines[0], "index  offset     length         key product revision       seats expType    expValue");
    EXPECT_EQ(lines[1], "    0      32         94 -2147483648  -32768   -32768 -2147483648  -32768 -2147483648");
    for (const std::string& line : lines) {
        // ASSERT stops at the first line that is too long instead of reporting thousands of them.
        ASSERT_LE(line.size(), 100U) << line;
    }

    // Columns can be asked for by full field name or by short label: seatNumber is headed seats,
    // and platforms is the field that the records call below names productPlatformsBitmap.
    const ToolRun chosen = kivtool({"dump", "--fields", "key,seatNumber,platforms", file.string()});
    EXPECT_EQ(linesOf(chosen.out)[0], "        key       seats          platforms");
    EXPECT_EQ(linesOf(chosen.out)[1], "-2147483648 -2147483648 " + hexValue(extreme.productPlatformsBitmap));
    const ToolRun all = kivtool({"dump", "--all", file.string()});
    // With --all, size comes between key and product; the first 50 characters are enough to show
    // it, and the search below shows that a later field is there too.
    EXPECT_EQ(linesOf(all.out)[0].substr(0, 50), "index  offset     length         key size product ");
    EXPECT_NE(linesOf(all.out)[0].find(" oemRelease"), std::string::npos);

    const ToolRun records =
        kivtool({"dump", "--format", "records", "--fields", "index,key,productPlatformsBitmap", "-"},
                asText(SifImageBuilder().entry(3, extreme).entry(4, extreme).bytes()));
    std::ostringstream bytes;
    // The bytes are listed in memory order. int{byte} is needed because a uint8_t would print as a
    // character, and setw is repeated because it lasts for one value only.
    for (const std::uint8_t byte : extreme.productPlatformsBitmap) {
        bytes << ' ' << std::hex << std::setw(2) << std::setfill('0') << int{byte};
    }
    const std::string bitmapLine =
        "productPlatformsBitmap: " + hexValue(extreme.productPlatformsBitmap) + "  (bytes" + bytes.str() + ")\n";
    // Values line up at column 24, the length of "productPlatformsBitmap: ", and a blank line
    // stands between records but not after the last.
    EXPECT_EQ(records.out, "index:                  0\nkey:                    3\n" + bitmapLine +
                               "\nindex:                  1\nkey:                    4\n" + bitmapLine);

    const ToolRun csv = kivtool({"dump", "--format", "csv", "-"}, asText(SifImageBuilder().entry(3, extreme).bytes()));
    ASSERT_EQ(linesOf(csv.out).size(), 2U);
    EXPECT_EQ(linesOf(csv.out)[0].rfind("index,offset,length,key,structureSize,productIdentifier,", 0), 0U);
    EXPECT_EQ(linesOf(csv.out)[1].rfind("0,32,94,3,", 0), 0U);
    // An image with a header and no entries is valid and gives an empty array.
    EXPECT_EQ(kivtool({"dump", "--json", "-"}, asText(SifImageBuilder().bytes())).out, "[]\n");
    // This test makes no file named x: the status must be the usage one, so the bad option has to
    // be what is reported.
    EXPECT_EQ(kivtool({"dump", "--format", "xml", "x"}).status, kivtool::kExitUsage);
    EXPECT_EQ(kivtool({"dump", "--all", "--fields", "key", "x"}).status, kivtool::kExitUsage);
    EXPECT_EQ(kivtool({"dump", "--json", "--format", "csv", "x"}).status, kivtool::kExitUsage);
}

// A file is read in chunks, standard input whole: the same image gives the
// same answers both ways, entries across chunk boundaries included.
TEST(KivtoolDump, AFileReadInChunksReadsAsTheWholeImage) {
    SifImageBuilder image;
    for (int i = 0; i < 25000; ++i) {
        // Lengths of 131 among those of 94 keep entries from falling at regular steps, and keys
        // that come round again after 9000 entries give check repeats to report.
        image.entry(i % 9000, distinctProductInfo(i % 90), i % 7 == 0 ? 131 : 94);
    }
    // Cutting 34 of the 94 bytes leaves the 60 that the length claims, so the next entry starts
    // inside the space this one's fields need.
    image.entry(1, distinctProductInfo(2), 60, false).truncateBy(34).entry(2, distinctProductInfo(3));
    // Guards the premise: an image of 2 MiB or less might not exercise the chunked reading.
    ASSERT_GT(image.size(), 1 << 21);
    const TempFile file(image.bytes());
    // Only the first list spells out its type; the bare ones after it take theirs from it.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"dump", "--json"}, {"dump", "--all"}, {"check", "--json"}}) {
        std::vector<std::string> fromFile = command;
        fromFile.push_back(file.string());
        std::vector<std::string> fromInput = command;
        fromInput.push_back("-");
        const ToolRun chunked = kivtool(fromFile);
        const ToolRun whole = kivtool(fromInput, asText(image.bytes()));
        EXPECT_EQ(chunked.status, whole.status) << command[1];
        if (command[0] == "check") {
            json verdict = json::parse(whole.out);
            // The verdict names its input, the one difference allowed between the two runs, so the
            // path is put in before comparing.
            verdict["file"] = file.string();
            EXPECT_EQ(json::parse(chunked.out), verdict);
        } else {
            EXPECT_EQ(chunked.out, whole.out) << command[1];
        }
    }
}

// One entry of the widest values: every column is as wide as its value.
TEST(KivtoolDumpEdges, TableOfOneEntryIsAsWideAsItsWidestValue) {
    InstallerProductInfo p = distinctProductInfo(8);
    p.productIdentifier = -32768;
    p.productRevision = -2147483647 - 1;
    p.seatNumber = -2147483647 - 1;
    p.expirationType = -32768;
    p.expirationValue = -2147483647 - 1;
    const TempFile file(SifImageBuilder().entry(-2147483647 - 1, p, 2147483647, false).bytes());
    const ToolRun run = kivtool({"dump", file.string()});
    EXPECT_EQ(run.status, kivtool::kExitOk) << run.err;
    // A single offset of 32 is narrower than its label, so that column is 6 wide, while the others
    // from length on, except product and expType, take the width of their value.
    EXPECT_EQ(run.out,
              "index offset     length         key product    revision       seats expType    expValue\n"
              "    0     32 2147483647 -2147483648  -32768 -2147483648 -2147483648  -32768 -2147483648\n");

    InstallerProductInfo small = distinctProductInfo(9);
    small.productIdentifier = 1;
    small.productRevision = 2;
    small.seatNumber = 3;
    small.expirationType = 4;
    small.expirationValue = 5;
    const TempFile narrow(SifImageBuilder().entry(6, small).bytes());
    // Now the labels are wider than the values and set the widths: key 6 is padded to 3
    // characters.
    EXPECT_EQ(kivtool({"dump", narrow.string()}).out,
              "index offset length key product revision seats expType expValue\n"
              "    0     32     94   6       1        2     3       4        5\n");
}

// A header no lookup accepts is said before anything is printed, in every
// format: not even a table's labels or JSON's opening bracket.
TEST(KivtoolDump, AFaultyHeaderIsSaidBeforeAnythingIsPrinted) {
    // Entries start at byte 32, so taking 8 bytes off an empty image leaves 24 bytes of header.
    const TempFile shortHeader(SifImageBuilder().truncateBy(8).bytes());
    // This header has its full length and a good entry after it, so only its contents are at
    // fault.
    const TempFile wrongWords(
        SifImageBuilder(std::string("Tarvo KIV SIF   ", 16), {1, 0, 1, 0}).entry(1, distinctProductInfo(1)).bytes());
    for (const TempFile* file : {&shortHeader, &wrongWords}) {
        for (const char* format : {"table", "json", "csv", "records"}) {
            const ToolRun run = kivtool({"dump", "--format", format, file->string()});
            EXPECT_EQ(run.status, kivtool::kExitFailed) << format;
            EXPECT_EQ(run.out, "") << format;
            // Only the start of the message is compared, since the byte and the reason depend on
            // the fault.
            EXPECT_EQ(run.err.rfind("kivtool: error: " + file->string() + ": byte ", 0), 0U) << run.err;
        }
    }
}

}  // namespace
