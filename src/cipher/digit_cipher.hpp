// Encryption and decryption of decimal digit strings of up to 24 characters,
// in place, by an alphabet chosen by each character's position.
#pragma once

#include <cstdint>

#include "kiveu.h"

namespace kiv::cipher {

// Both return KIV_OK, or KIV_ERR_BAD_ARGUMENT when `count` is negative or
// above 24, `digits` is null with a non-zero count, or a character is not
// '0'-'9'; a rejected string is left exactly as it was. A count of 0 reads
// nothing. The handle is accepted and not examined.
KivResult encrypt(KivHandle handle, char* digits, std::int32_t count) noexcept;
KivResult decrypt(KivHandle handle, char* digits, std::int32_t count) noexcept;

}  // namespace kiv::cipher
