// kiv_result_name: each result code's name, from the one list of codes.
#include "common/result_codes.hpp"
#include "kiveu.h"

extern "C" KIV_EXPORT const char* KIV_CALL kiv_result_name(KivResult result) {
#define KIV_RESULT_NAME_CASE(name, meaning) \
    case name:                              \
        return #name;
    switch (result) {
        KIV_RESULT_CODES(KIV_RESULT_NAME_CASE)
        default:
            return "unknown result code";
    }
#undef KIV_RESULT_NAME_CASE
}
