#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "kiveu.h"

namespace {

TEST(ResultName, EachCodeHasTheNameTheHeaderGivesIt) {
    const struct {
        KivResult code;
        const char* name;
    } cases[] = {
        {KIV_OK, "KIV_OK"},
        {KIV_ERR_BUFFER, "KIV_ERR_BUFFER"},
        {KIV_ERR_OPEN, "KIV_ERR_OPEN"},
        {KIV_ERR_READ, "KIV_ERR_READ"},
        {KIV_ERR_MAGIC, "KIV_ERR_MAGIC"},
        {KIV_ERR_VERSION, "KIV_ERR_VERSION"},
        {KIV_ERR_NOT_FOUND, "KIV_ERR_NOT_FOUND"},
        {KIV_ERR_NO_MEMORY, "KIV_ERR_NO_MEMORY"},
        {KIV_ERR_BAD_ARGUMENT, "KIV_ERR_BAD_ARGUMENT"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(kiv_result_name(c.code), nullptr) << c.code;
        EXPECT_STREQ(kiv_result_name(c.code), c.name) << c.code;
    }
}

TEST(ResultName, AnyOtherValueIsUnknownNeverNull) {
    // The gaps between the codes, their neighbours and the extremes.
    for (const KivResult code : {1, 3, 5, 11, 19, -1, -16, 256 + 16, INT32_MIN, INT32_MAX}) {
        ASSERT_NE(kiv_result_name(code), nullptr) << code;
        EXPECT_STREQ(kiv_result_name(code), "unknown result code") << code;
    }
}

}  // namespace
