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
    // Flipping a bit with XOR guarantees a different value, whatever the record held before.
    p1Changed.productPlatformsBitmap[0] ^= 0x10U;
    const InstallerProductInfo p2 = distinctProductInfo(2);
    const TempFile a(SifImageBuilder().entry(1, p1).entry(2, p2).entry(3, p2).bytes());
    // Same answers: other lengths, and a second entry of key 2 no lookup finds.
    const TempFile sameAnswers(SifImageBuilder().entry(3, p2, 150).entry(1, p1).entry(2, p2).entry(2, p1).bytes());
    // Against a, this image shows each outcome once: key 1 changed, key 2 equal, key 3 gone and
    // key 4 new.
    const TempFile b(SifImageBuilder().entry(1, p1Changed).entry(2, p2).entry(4, p2).bytes());
    const TempFile faulty(SifImageBuilder().entry(1, p1).truncateBy(1).bytes());

    const ToolRun same = kivtool({"diff", a.string(), sameAnswers.string()});
    EXPECT_EQ(same.status, kivtool::kExitOk) << same.err;
    EXPECT_EQ(same.out, "");

    const ToolRun differ = kivtool({"diff", a.string(), b.string()});
    // Differences give kExitFailed, while an image that cannot be parsed gives kExitUsage further
    // down, so a script can tell the two apart.
    EXPECT_EQ(differ.status, kivtool::kExitFailed) << differ.err;
    // Keys come out in ascending order, with a key's changed fields on one line. Key 2 is equal in
    // both and is not mentioned.
    EXPECT_EQ(differ.out, "key 1: productPlatformsBitmap " + hexValue(p1.productPlatformsBitmap) + " -> " +
                              hexValue(p1Changed.productPlatformsBitmap) + ", seatNumber " +
                              std::to_string(p1.seatNumber) + " -> 99\nkey 3: only in A\nkey 4: only in B\n");

    // The second image has the same contents as b but arrives on standard input, so the report
    // must name it that way and not by a path.
    const ToolRun report = kivtool({"diff", "--json", a.string(), "-"},
                                   asText(SifImageBuilder().entry(1, p1Changed).entry(2, p2).entry(4, p2).bytes()));
    EXPECT_EQ(report.status, kivtool::kExitFailed);
    const json differences = json::parse(report.out);
    EXPECT_EQ(differences["same"], false);
    EXPECT_EQ(differences["b"], "standard input");
    EXPECT_EQ(differences["onlyInA"], json({3}));
    EXPECT_EQ(differences["onlyInB"], json({4}));
    EXPECT_EQ(differences["changed"][0]["key"], 1);
    // A braced list of pairs that each start with a string becomes a JSON object, so this compares
    // with an object holding "from" and "to".
    EXPECT_EQ(differences["changed"][0]["fields"]["seatNumber"], json({{"from", p1.seatNumber}, {"to", 99}}));

    const ToolRun broken = kivtool({"diff", a.string(), faulty.string()});
    EXPECT_EQ(broken.status, kivtool::kExitUsage);
    // Entry 0 starts right after the 32-byte header, which is why the fault is placed at byte 32.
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
    // Three rounds of 20 keys make the 60 entries. The first round carries firstRelease and the
    // others laterRelease plus 1 and 2, so image(1, 100) gives each key the releases 1, 101 and
    // 102 in that order.
    auto image = [&](std::int16_t firstRelease, std::int16_t laterRelease) {
        SifImageBuilder built;
        for (int round = 0; round < 3; ++round) {
            // Keys are stored from 20 down to 1, so the ascending output expected below cannot
            // come from image order.
            for (std::int32_t key = 20; key > 0; --key) {
                built.entry(key,
                            record(key, round == 0 ? firstRelease : static_cast<std::int16_t>(laterRelease + round)));
            }
        }
        return built.bytes();
    };
    const TempFile a(image(1, 100));
    // Here each key has 1, 201 and 202. Only entries that a lookup never reaches differ from a, so
    // diff must stay silent.
    const TempFile laterOnesChanged(image(1, 200));
    // Here each key has 2, 101 and 102, so only the first entries differ and all 20 keys must be
    // reported.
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
    // The size is asserted before the first element is read, so an empty list stops the test here.
    ASSERT_EQ(differences["changed"].size(), 20U);
    // The whole object is compared, which also proves that no other field is reported as changed.
    EXPECT_EQ(differences["changed"][0]["fields"], json({{"oemRelease", {{"from", 1}, {"to", 2}}}}));
}

// Every field is compared whole: a change in its top bit (the sign of a
// number, the last stored byte of a bitmap) and one in its lowest bit each
// show, in the field's own notation, in text and in JSON.
void flip(std::int16_t& value, bool top) {
    value = static_cast<std::int16_t>(static_cast<std::uint16_t>(value) ^ (top ? 0x8000U : 1U));
}
void flip(std::int32_t& value, bool top) {
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) ^ (top ? 0x80000000U : 1U));
}
void flip(std::uint8_t (&bytes)[8], bool top) {
    bytes[top ? 7 : 0] ^= top ? 0x80U : 1U;
}
std::int64_t valueOf(std::int16_t value) {
    return value;
}
std::int64_t valueOf(std::int32_t value) {
    return value;
}
std::int64_t valueOf(const std::uint8_t (&bytes)[8]) {
    return static_cast<std::int64_t>(kiv::test::littleEndian(bytes));
}
std::string shown(std::int16_t value) {
    return std::to_string(value);
}
std::string shown(std::int32_t value) {
    return std::to_string(value);
}
std::string shown(const std::uint8_t (&bytes)[8]) {
    return hexValue(bytes);
}

struct FieldChange {
    const char* name;
    void (*change)(InstallerProductInfo&, bool top);
    std::string (*text)(const InstallerProductInfo&);
    std::int64_t (*value)(const InstallerProductInfo&);
};

#define KIV_FIELD_CHANGE(field)                                                        \
    FieldChange {                                                                      \
        #field, [](InstallerProductInfo& p, bool top) { flip(p.field, top); },         \
            [](const InstallerProductInfo& p) { return shown(p.field); },              \
            [](const InstallerProductInfo& p) { return valueOf(p.field); }             \
    }

const FieldChange kFieldChanges[] = {
    KIV_FIELD_CHANGE(structureSize),
    KIV_FIELD_CHANGE(productIdentifier),
    KIV_FIELD_CHANGE(productRevision),
    KIV_FIELD_CHANGE(productPlatformsControlValue),
    KIV_FIELD_CHANGE(productPlatformsBitmap),
    KIV_FIELD_CHANGE(productLocalesControlValue),
    KIV_FIELD_CHANGE(productLocalesBitmap),
    KIV_FIELD_CHANGE(defaultProductLocaleControlValue),
    KIV_FIELD_CHANGE(defaultProductLocaleBitmap),
    KIV_FIELD_CHANGE(seatNumber),
    KIV_FIELD_CHANGE(productAttributesControlValue),
    KIV_FIELD_CHANGE(productAttributesBitmap),
    KIV_FIELD_CHANGE(deliveryMethodsControlValue),
    KIV_FIELD_CHANGE(deliveryMethodsBitmap),
    KIV_FIELD_CHANGE(expirationType),
    KIV_FIELD_CHANGE(expirationValue),
    KIV_FIELD_CHANGE(customerAttributesControlValue),
    KIV_FIELD_CHANGE(customerAttributesBitmap),
    KIV_FIELD_CHANGE(customerIdentifier),
    KIV_FIELD_CHANGE(oemIdentifier),
    KIV_FIELD_CHANGE(oemRelease),
};

#undef KIV_FIELD_CHANGE

TEST(KivtoolDiffEdges, EveryFieldIsComparedWholeInItsOwnNotation) {
    for (const bool top : {true, false}) {
        SCOPED_TRACE(top ? "top bit" : "lowest bit");
        SifImageBuilder before;
        SifImageBuilder after;
        std::string expected;
        json changed = json::array();
        std::int32_t key = 100;
        for (const FieldChange& field : kFieldChanges) {
            const InstallerProductInfo from = distinctProductInfo(key);
            InstallerProductInfo to = from;
            field.change(to, top);
            before.entry(key, from);
            after.entry(key, to);
            expected += "key " + std::to_string(key) + ": " + field.name + " " + field.text(from) + " -> " +
                        field.text(to) + "\n";
            changed.push_back({{"key", key}, {"fields", {{field.name, {{"from", field.value(from)}, {"to", field.value(to)}}}}}});
            ++key;
        }
        const TempFile a(before.bytes());
        const TempFile b(after.bytes());
        const ToolRun text = kivtool({"diff", a.string(), b.string()});
        EXPECT_EQ(text.status, kivtool::kExitFailed) << text.err;
        EXPECT_EQ(text.out, expected);
        const ToolRun report = kivtool({"diff", "--json", a.string(), b.string()});
        EXPECT_EQ(json::parse(report.out)["changed"], changed);
    }
}

}  // namespace
