// Every result code the library returns, with what it means, in one list.
// The values are the public header's; kivtool names and explains codes from
// this list, and the Java bridge checks KivEndUser's constants against it.
// In a meaning, {file} stands for the SIF file and {key} for the key looked up.
#pragma once

#include "kiveu.h"

// X(name, meaning)
#define KIV_RESULT_CODES(X)                                                                          \
    X(KIV_OK, "success")                                                                             \
    X(KIV_ERR_BUFFER, "{file} ends inside its header or inside an entry")                            \
    X(KIV_ERR_OPEN, "cannot read the status of {file} or open it")                                  \
    X(KIV_ERR_READ, "fewer bytes could be read from {file} than its size")                           \
    X(KIV_ERR_MAGIC, "{file} does not start with the SIF magic")                                     \
    X(KIV_ERR_VERSION, "the header's format words of {file} are not 1, 0, 0")                        \
    X(KIV_ERR_NOT_FOUND, "no entry carries key {key}")                                               \
    X(KIV_ERR_NO_MEMORY, "out of memory, or {file} is larger than 2147483647 bytes")                 \
    X(KIV_ERR_BAD_ARGUMENT, "a handle, record or request is missing, or a digit string is refused")
