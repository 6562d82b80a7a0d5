// The native side of dev.kiveu.BenchNatives: the floors of the bridge's calls.
#include <cstdint>
#include <cstring>

#include "dev_kiveu_BenchNatives.h"
#include "kiveu.h"

extern "C" {

// Returns at once without touching its arguments, so what a call costs is the crossing from Java
// into native code with this parameter list.
JNIEXPORT jint JNICALL Java_dev_kiveu_BenchNatives_emptyEncrypt(JNIEnv* /*env*/, jclass /*type*/, jlong /*handle*/,
                                                                jcharArray /*digits*/) {
    return 0;
}

JNIEXPORT jint JNICALL Java_dev_kiveu_BenchNatives_emptyLookup(JNIEnv* /*env*/, jclass /*type*/, jint /*key*/,
                                                               jstring /*path*/, jobject /*info*/) {
    return 0;
}

JNIEXPORT jint JNICALL Java_dev_kiveu_BenchNatives_emptyVersion(JNIEnv* /*env*/, jclass /*type*/, jobject /*info*/) {
    return 0;
}

// The path arrives as bytes and is copied into a stack buffer, so no string conversion is part of
// the call. The record filled by the lookup is dropped; Java gets the result code alone.
JNIEXPORT jint JNICALL Java_dev_kiveu_BenchNatives_cLookup(JNIEnv* env, jclass /*type*/, jint key, jbyteArray path) {
    char name[4096];
    const jsize length = env->GetArrayLength(path);
    // The upper bound keeps one byte for the terminator: 4095 bytes are accepted and end at
    // name[4095], 4096 are refused. An empty array is refused too.
    if (length <= 0 || length >= static_cast<jsize>(sizeof name)) {
        return KIV_ERR_BAD_ARGUMENT;
    }
    env->GetByteArrayRegion(path, 0, length, reinterpret_cast<jbyte*>(name));
    name[length] = '\0';
    InstallerProductInfo record;
    return kivInst_getKivProductInfo(key, name, &record);
}

}  // extern "C"

namespace {

// doEncrypt's work on the array in place: no copies but 24 bytes on the stack.
jint criticalCipher(JNIEnv* env, jlong handle, jcharArray digits, std::int32_t kind) {
    const jsize count = env->GetArrayLength(digits);
    // Checked before the array is acquired, so this return has nothing to release, and the loops
    // below stay within bytes.
    if (count > 24) {
        return KIV_ERR_BAD_ARGUMENT;
    }
    char bytes[24];
    auto* chars = static_cast<jchar*>(env->GetPrimitiveArrayCritical(digits, nullptr));
    for (jsize i = 0; i < count; ++i) {
        // A plain narrowing cast could turn a foreign character into a digit: U+0130 would lose
        // its high byte and become 0x30, '0'. Mapping everything outside '0'-'9' to 0x7F keeps it
        // a non-digit.
        bytes[i] = chars[i] >= u'0' && chars[i] <= u'9' ? static_cast<char>(chars[i]) : '\x7F';
    }
    KivInfoRequest request{};
    request.kind = kind;
    request.payload.digits.digits = bytes;
    request.payload.digits.count = count;
    const KivResult result = kiv_info(reinterpret_cast<KivHandle>(static_cast<std::intptr_t>(handle)), &request);
    if (result == KIV_OK) {
        for (jsize i = 0; i < count; ++i) {
            chars[i] = static_cast<jchar>(static_cast<unsigned char>(bytes[i]));
        }
    }
    // Mode 0 copies the changes back if the JVM handed out a copy; JNI_ABORT frees such a copy
    // without writing it back, which suffices on failure because chars was not modified.
    env->ReleasePrimitiveArrayCritical(digits, chars, result == KIV_OK ? 0 : JNI_ABORT);
    return result;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_dev_kiveu_BenchNatives_criticalEncrypt(JNIEnv* env, jclass /*type*/, jlong handle,
                                                                   jcharArray digits) {
    return criticalCipher(env, handle, digits, KIV_INFO_ENCRYPT);
}

JNIEXPORT jint JNICALL Java_dev_kiveu_BenchNatives_criticalDecrypt(JNIEnv* env, jclass /*type*/, jlong handle,
                                                                   jcharArray digits) {
    return criticalCipher(env, handle, digits, KIV_INFO_DECRYPT);
}

}  // extern "C"
