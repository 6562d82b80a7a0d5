// kivtool diff: what a lookup of each key would now answer differently.

#include "tool/kivtool_run.hpp"

namespace {

using kiv::test::asText;
using kiv::test::distinctProductInfo;
using kiv::test::hexValue;
using kiv::test::kivtool;
using kiv::test::SifImageBuilder;
using kiv::test::TempFile;
using kiv::test::ToolRun;
using nlohmann::json;

// diff compares what lookups answer: a key's first entry, field by field.
TEST(KivtoolDiff, ReportsWhatChangesForACaller) {
    const InstallerProductInfo p1 = distinctProductInfo(1);
    InstallerProductInfo p1Changed = p1;
    p1Changed.seatNumber = 99;
    p1Changed.productPlatformsBitmap[0] ^= 0x10U;
    const InstallerProductInfo p2 = distinctProductInfo(2);
    const TempFile a(SifImageBuilder().entry(1, p1).entry(2, p2).entry(3, p2).bytes());
    // Same answers: other lengths, and a second entry of key 2 no lookup finds.
    const TempFile sameAnswers(SifImageBuilder().entry(3, p2, 150).entry(1, p1).entry(2, p2).entry(2, p1).bytes());
    const TempFile b(SifImageBuilder().entry(1, p1Changed).entry(2, p2).entry(4, p2).bytes());
    const TempFile faulty(SifImageBuilder().entry(1, p1).truncateBy(1).bytes());

    const ToolRun same = kivtool({"diff", a.string(), sameAnswers.string()});
    EXPECT_EQ(same.status, kivtool::kExitOk) << same.err;
    EXPECT_EQ(same.out, "");

    const ToolRun differ = kivtool({"diff", a.string(), b.string()});
    EXPECT_EQ(differ.status, kivtool::kExitFailed) << differ.err;
    EXPECT_EQ(differ.out, "key 1: productPlatformsBitmap " + hexValue(p1.productPlatformsBitmap) + " -> " +
                              hexValue(p1Changed.productPlatformsBitmap) + ", seatNumber " +
                              std::to_string(p1.seatNumber) + " -> 99\nkey 3: only in A\nkey 4: only in B\n");

    const ToolRun report = kivtool({"diff", "--json", a.string(), "-"},
                                   asText(SifImageBuilder().entry(1, p1Changed).entry(2, p2).entry(4, p2).bytes()));
    EXPECT_EQ(report.status, kivtool::kExitFailed);
    const json differences = json::parse(report.out);
    EXPECT_EQ(differences["same"], false);
    EXPECT_EQ(differences["b"], "standard input");
    EXPECT_EQ(differences["onlyInA"], json({3}));
    EXPECT_EQ(differences["onlyInB"], json({4}));
    EXPECT_EQ(differences["changed"][0]["key"], 1);
    EXPECT_EQ(differences["changed"][0]["fields"]["seatNumber"], json({{"from", p1.seatNumber}, {"to", 99}}));

    const ToolRun broken = kivtool({"diff", a.string(), faulty.string()});
    EXPECT_EQ(broken.status, kivtool::kExitUsage);
    EXPECT_EQ(broken.err.rfind("kivtool: error: " + faulty.string() + ": byte 32, entry 0: entry 0 is cut short", 0),
              0U)
        << broken.err;
    EXPECT_EQ(kivtool({"diff", a.string()}).status, kivtool::kExitUsage);
}

// diff compares what a lookup finds: the first entry of each key (here
// among 60 entries, where a sort that does not keep image order would pick
// another), down to the last field.
TEST(KivtoolDiffEdges, ComparesTheFirstEntryOfEachKeyDownToTheLastField) {
    auto record = [](int seed, std::int16_t release) {
        InstallerProductInfo p = distinctProductInfo(seed);
        p.oemRelease = release;
        return p;
    };
    auto image = [&](std::int16_t firstRelease, std::int16_t laterRelease) {
        SifImageBuilder built;
        for (int round = 0; round < 3; ++round) {
            for (std::int32_t key = 20; key > 0; --key) {
                built.entry(key,
                            record(key, round == 0 ? firstRelease : static_cast<std::int16_t>(laterRelease + round)));
            }
        }
        return built.bytes();
    };
    const TempFile a(image(1, 100));
    const TempFile laterOnesChanged(image(1, 200));
    const TempFile firstOnesChanged(image(2, 100));

    const ToolRun same = kivtool({"diff", a.string(), laterOnesChanged.string()});
    EXPECT_EQ(same.status, kivtool::kExitOk) << same.out;
    EXPECT_EQ(same.out, "");

    const ToolRun changed = kivtool({"diff", a.string(), firstOnesChanged.string()});
    EXPECT_EQ(changed.status, kivtool::kExitFailed);
    std::string expected;
    for (int key = 1; key <= 20; ++key) {
        expected += "key " + std::to_string(key) + ": oemRelease 1 -> 2\n";
    }
    EXPECT_EQ(changed.out, expected);

    const ToolRun report = kivtool({"diff", "--json", a.string(), firstOnesChanged.string()});
    const json differences = json::parse(report.out);
    ASSERT_EQ(differences["changed"].size(), 20U);
    EXPECT_EQ(differences["changed"][0]["fields"], json({{"oemRelease", {{"from", 1}, {"to", 2}}}}));
}

}  // namespace
