// The native methods of dev.kiveu.KivEndUser. Their prototypes come from the
// header javac generates from the Java class.
#include <cstdint>
#include <cstring>

#include "cipher/digit_cipher.hpp"
#include "common/allocation.hpp"
#include "common/result_codes.hpp"
#include "dev_kiveu_KivEndUser.h"
#include "jni/java_path.hpp"
#include "jni/jni_holders.hpp"
#include "kiveu.h"
#include "product_info/product_info_lookup.hpp"
#include "product_info/sif/little_endian.hpp"
#include "product_info/sif/sif_format.hpp"

// KivEndUser's constants, as javac wrote them into the header, are the library's codes.
#define KIV_CHECK_JAVA_CONSTANT(name, meaning) \
    static_assert(dev_kiveu_KivEndUser_##name == (name), "KivEndUser." #name " differs from the library's code");
KIV_RESULT_CODES(KIV_CHECK_JAVA_CONSTANT)
#undef KIV_CHECK_JAVA_CONSTANT

namespace kiv::jni {
namespace {

// A handle travels in Java as a long holding the pointer widened with sign
// extension. On a 32-bit build intptr_t keeps the low 32 bits; on a 64-bit
// build all 64 bits are the pointer. On both, a long whose low 32 bits are
// zero is no handle (kiv_init never makes one), so it is taken as null.
KivHandle handleFromJava(jlong handle) noexcept {
    if ((static_cast<std::uint64_t>(handle) & 0xFFFFFFFFU) == 0) {
        return nullptr;
    }
    return reinterpret_cast<KivHandle>(static_cast<std::intptr_t>(handle));
}

jlong handleToJava(KivHandle handle) noexcept {
    return static_cast<jlong>(reinterpret_cast<std::intptr_t>(handle));
}

// A char that is not '0'-'9' as a whole 16-bit value is never narrowed into
// a digit: it becomes a byte the cipher rejects.
char narrowDigit(jchar c) noexcept {
    return c >= u'0' && c <= u'9' ? static_cast<char>(c) : '\x7F';
}

using CipherOperation = KivResult (*)(KivHandle, char*, std::int32_t) noexcept;

// The array is rewritten only when the cipher accepts it; a rejected array
// keeps every element, high bytes included.
jint transformDigits(JNIEnv* env, jlong handle, jcharArray digits, CipherOperation operation) noexcept {
    if (digits == nullptr) {
        return KIV_ERR_BAD_ARGUMENT;
    }
    const jsize count = env->GetArrayLength(digits);
    CharArrayElements elements(env, digits);
    if (!elements) {
        return KIV_ERR_NO_MEMORY;
    }
    const auto size = static_cast<std::size_t>(count);
    const ByteBlock bytes(size);
    if (size > 0 && !bytes) {
        return KIV_ERR_NO_MEMORY;
    }
    char none = 0;  // an empty array has nothing to copy, so nothing is allocated
    auto* chars = size > 0 ? reinterpret_cast<char*>(bytes.data()) : &none;
    for (std::size_t i = 0; i < size; ++i) {
        chars[i] = narrowDigit(elements.get()[i]);
    }
    const KivResult result = operation(handleFromJava(handle), chars, static_cast<std::int32_t>(count));
    if (result == KIV_OK) {
        for (std::size_t i = 0; i < size; ++i) {
            elements.get()[i] = static_cast<jchar>(static_cast<unsigned char>(chars[i]));
        }
        elements.commit();
    }
    return result;
}

// The file a Java string names, by its characters: UTF-8 on POSIX, the wide
// file API on Windows. A name holding U+0000 (or, on POSIX, a lone
// surrogate) names no file: 12, and nothing is opened.
KivResult lookUpByJavaPath(JNIEnv* env, jint key, jstring path, InstallerProductInfo& record) noexcept {
    const StringChars chars(env, path);
    if (!chars) {
        return KIV_ERR_NO_MEMORY;
    }
#if defined(_WIN32)
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    const ByteBlock name((chars.count() + 1) * sizeof(char16_t));
    if (!name) {
        return KIV_ERR_NO_MEMORY;
    }
    auto* wide = reinterpret_cast<char16_t*>(name.data());
    if (!toWidePath(chars.get(), chars.count(), wide)) {
        return KIV_ERR_OPEN;
    }
    return lookUpInFile(key, reinterpret_cast<const wchar_t*>(wide), record);
#else
    const ByteBlock name(utf8PathCapacity(chars.count()));
    if (!name) {
        return KIV_ERR_NO_MEMORY;
    }
    auto* utf8 = reinterpret_cast<char*>(name.data());
    if (!toUtf8Path(chars.get(), chars.count(), utf8)) {
        return KIV_ERR_OPEN;
    }
    return lookUpInFile(key, utf8, record);
#endif
}

constexpr const char* jniSignature(sif::FieldKind kind) noexcept {
    return kind == sif::FieldKind::Int16 ? "S" : kind == sif::FieldKind::Int32 ? "I" : "J";
}

// Field assignment by name and signature; a missing field leaves the JVM's
// NoSuchFieldError pending and stops the assignment.
class FieldWriter {
public:
    FieldWriter(JNIEnv* env, jobject object) noexcept : env_(env), object_(object), class_(env->GetObjectClass(object)) {}

    [[nodiscard]] bool failed() const noexcept { return failed_; }
    [[nodiscard]] jint failure() const noexcept { return failure_; }

    void setString(const char* name, const char* text) noexcept {
        if (const jfieldID field = find(name, "Ljava/lang/String;")) {
            const jstring value = env_->NewStringUTF(text);
            if (value == nullptr) {
                fail(KIV_ERR_NO_MEMORY);
                return;
            }
            env_->SetObjectField(object_, field, value);
        }
    }

    void setIntArray(const char* name, const std::int32_t (&numbers)[4]) noexcept {
        if (const jfieldID field = find(name, "[I")) {
            const jintArray value = env_->NewIntArray(4);
            if (value == nullptr) {
                fail(KIV_ERR_NO_MEMORY);
                return;
            }
            jint copy[4];
            for (int i = 0; i < 4; ++i) {
                copy[i] = numbers[i];
            }
            env_->SetIntArrayRegion(value, 0, 4, copy);
            env_->SetObjectField(object_, field, value);
        }
    }

    void setInt(const char* name, std::int32_t value) noexcept {
        if (const jfieldID field = find(name, "I")) {
            env_->SetIntField(object_, field, value);
        }
    }

    // A record member under its own name: 16-bit members as short, 32-bit
    // ones as int, and the 8 bitmap bytes as a little-endian 64-bit long.
    void setProductField(const sif::ProductField& field, const InstallerProductInfo& record) noexcept {
        const auto* member = reinterpret_cast<const std::uint8_t*>(&record) + field.recordOffset;
        const jfieldID id = find(field.name.data(), jniSignature(field.kind));
        if (id == nullptr) {
            return;
        }
        switch (field.kind) {  // GCOVR_EXCL_BR_LINE: every kind has its case
            case sif::FieldKind::Int16: env_->SetShortField(object_, id, sif::loadLittle<std::int16_t>(member)); break;
            case sif::FieldKind::Int32: env_->SetIntField(object_, id, sif::loadLittle<std::int32_t>(member)); break;
            case sif::FieldKind::Bitmap:
                env_->SetLongField(object_, id, static_cast<jlong>(sif::loadLittle<std::uint64_t>(member)));
                break;
        }
    }

private:
    jfieldID find(const char* name, const char* signature) noexcept {
        if (failed_) {
            return nullptr;
        }
        const jfieldID field = class_ == nullptr ? nullptr : env_->GetFieldID(class_, name, signature);
        if (field == nullptr) {
            fail(KIV_ERR_BAD_ARGUMENT);
        }
        return field;
    }

    void fail(jint code) noexcept {
        failed_ = true;
        failure_ = code;
    }

    JNIEnv* env_;
    jobject object_;
    jclass class_;
    bool failed_ = false;
    jint failure_ = KIV_OK;
};

}  // namespace
}  // namespace kiv::jni

using kiv::jni::FieldWriter;

extern "C" {

JNIEXPORT jint JNICALL Java_dev_kiveu_KivEndUser_init(JNIEnv* env, jclass /*type*/, jint reserved,
                                                      jlongArray handleArray) {
    if (handleArray == nullptr) {
        return KIV_ERR_BAD_ARGUMENT;
    }
    KivHandle handle = nullptr;
    if (const KivResult result = kiv_init(reserved, &handle); result != KIV_OK) {
        return result;
    }
    if (env->GetArrayLength(handleArray) < 1) {
        kiv_exit(handle);
        return KIV_ERR_BAD_ARGUMENT;
    }
    kiv::jni::LongArrayElements elements(env, handleArray);
    if (!elements) {
        kiv_exit(handle);
        return KIV_ERR_NO_MEMORY;
    }
    elements.get()[0] = kiv::jni::handleToJava(handle);
    elements.commit();
    return KIV_OK;
}

JNIEXPORT jint JNICALL Java_dev_kiveu_KivEndUser_exit(JNIEnv* /*env*/, jclass /*type*/, jlong handle) {
    return kiv_exit(kiv::jni::handleFromJava(handle));  // 18 for a long whose low 32 bits are zero
}

JNIEXPORT jint JNICALL Java_dev_kiveu_KivEndUser_doEncrypt(JNIEnv* env, jclass /*type*/, jlong handle,
                                                           jcharArray digits) {
    return kiv::jni::transformDigits(env, handle, digits, &kiv::cipher::encrypt);
}

JNIEXPORT jint JNICALL Java_dev_kiveu_KivEndUser_doDecrypt(JNIEnv* env, jclass /*type*/, jlong handle,
                                                           jcharArray digits) {
    return kiv::jni::transformDigits(env, handle, digits, &kiv::cipher::decrypt);
}

JNIEXPORT jint JNICALL Java_dev_kiveu_KivEndUser_getVersion(JNIEnv* env, jclass /*type*/, jobject info) {
    if (info == nullptr) {
        return KIV_ERR_BAD_ARGUMENT;
    }
    KivVersion version;
    const KivResult result = GetKivVersion(&version);
    FieldWriter out(env, info);
    out.setString("productName", version.productName);
    out.setIntArray("productVersion", version.productVersion);
    out.setString("productVersionString", version.productVersionString);
    out.setString("originalFileName", version.originalFileName);
    out.setString("internalName", version.internalName);
    out.setIntArray("fileVersion", version.fileVersion);
    out.setInt("fileBuildType", version.fileBuildType);
    out.setString("fileVersionString", version.fileVersionString);
    out.setString("locale", version.locale);
    out.setString("companyName", version.companyName);
    out.setString("description", version.description);
    out.setString("copyright", version.copyright);
    return out.failed() ? out.failure() : result;
}

JNIEXPORT jint JNICALL Java_dev_kiveu_KivEndUser_getKivProductInfo(JNIEnv* env, jclass /*type*/,
                                                                   jint installerScenarioKey, jstring path,
                                                                   jobject info) {
    if (info == nullptr) {
        return KIV_ERR_BAD_ARGUMENT;
    }
    // What every failed lookup leaves, a null path or one the JVM cannot
    // supply included: the fields are assigned either way.
    InstallerProductInfo record;
    std::memset(&record, 0, sizeof record);
    kivInst_InstallerProductInfo_constructor(&record);
    const KivResult result =
        path == nullptr ? KIV_ERR_OPEN : kiv::jni::lookUpByJavaPath(env, installerScenarioKey, path, record);
    FieldWriter out(env, info);
    for (const kiv::sif::ProductField& field : kiv::sif::kProductFields) {
        out.setProductField(field, record);
    }
    return out.failed() ? out.failure() : result;
}

}  // extern "C"
