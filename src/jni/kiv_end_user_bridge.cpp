// The native methods of dev.kiveu.KivEndUser. Their prototypes come from the
// header javac generates from the Java class.
#include <cstdint>
#include <cstring>

#include "cipher/digit_cipher.hpp"
#include "cipher/digit_cipher_tables.hpp"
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

// The count is checked before any element is read, and the digits are
// copied through the stack: no elements pinned, nothing allocated. The
// array is rewritten only when the cipher accepts it; a rejected array
// keeps every element, high bytes included.
jint transformDigits(JNIEnv* env, jlong handle, jcharArray digits, CipherOperation operation) noexcept {
    if (digits == nullptr) {
        return KIV_ERR_BAD_ARGUMENT;
    }
    const jsize count = env->GetArrayLength(digits);
    if (count > static_cast<jsize>(cipher::kMaxDigits)) {
        return KIV_ERR_BAD_ARGUMENT;
    }
    jchar elements[cipher::kMaxDigits];
    char chars[cipher::kMaxDigits];
    env->GetCharArrayRegion(digits, 0, count, elements);
    for (jsize i = 0; i < count; ++i) {
        chars[i] = narrowDigit(elements[i]);
    }
    const KivResult result = operation(handleFromJava(handle), chars, static_cast<std::int32_t>(count));
    if (result == KIV_OK && count > 0) {
        for (jsize i = 0; i < count; ++i) {
            elements[i] = static_cast<jchar>(static_cast<unsigned char>(chars[i]));
        }
        env->SetCharArrayRegion(digits, 0, count, elements);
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

// A record class's field IDs, resolved when the JVM loads the library
// (JNI_OnLoad) and never changed until it unloads it. Only an object of
// that very class uses them: any other, a subclass (whose own field of the
// same name hides the one resolved), a class of the same name from another
// loader or a stale one that lacks a field, is served by name. The class is
// held by a weak reference, so that the library never keeps the class
// loader that loaded it alive.
struct FieldName {
    const char* name;
    const char* signature;
};

template <std::size_t N>
struct ResolvedFields {
    jweak type = nullptr;  // when every field was found
    jfieldID ids[N] = {};

    [[nodiscard]] const jfieldID* usableFor(JNIEnv* env, jobject object) const noexcept {
        if (type == nullptr) {
            return nullptr;
        }
        // The class's local reference goes when the native method returns.
        const jclass objectClass = env->GetObjectClass(object);
        const bool exact = objectClass != nullptr && env->IsSameObject(objectClass, type) == JNI_TRUE;
        return exact ? ids : nullptr;
    }

    void resolve(JNIEnv* env, const char* className, const FieldName* fields) noexcept {
        release(env);
        const jclass found = env->FindClass(className);
        if (found == nullptr) {
            env->ExceptionClear();
            return;
        }
        for (std::size_t i = 0; i < N; ++i) {
            ids[i] = env->GetFieldID(found, fields[i].name, fields[i].signature);
            if (ids[i] == nullptr) {
                env->ExceptionClear();  // a stale class: its objects are served by name
                env->DeleteLocalRef(found);
                return;
            }
        }
        type = env->NewWeakGlobalRef(found);
        env->DeleteLocalRef(found);
    }

    void release(JNIEnv* env) noexcept {
        if (type != nullptr) {
            env->DeleteWeakGlobalRef(type);
            type = nullptr;
        }
    }
};

constexpr const char* kStringSignature = "Ljava/lang/String;";
constexpr const char* kIntArraySignature = "[I";
constexpr const char* kIntSignature = "I";

// KivVersionInfo's fields, in the order getVersion writes them, each with
// the member of the version record it shows: a text, four numbers, or one.
struct VersionField {
    FieldName field;
    const char* (*text)(const KivVersion&);
    const std::int32_t* (*numbers)(const KivVersion&);
    std::int32_t (*number)(const KivVersion&);
};

constexpr VersionField textField(const char* name, const char* (*text)(const KivVersion&)) noexcept {
    return {{name, kStringSignature}, text, nullptr, nullptr};
}

constexpr VersionField numbersField(const char* name, const std::int32_t* (*numbers)(const KivVersion&)) noexcept {
    return {{name, kIntArraySignature}, nullptr, numbers, nullptr};
}

constexpr VersionField kVersionFields[] = {
    textField("productName", [](const KivVersion& v) -> const char* { return v.productName; }),
    numbersField("productVersion", [](const KivVersion& v) -> const std::int32_t* { return v.productVersion; }),
    textField("productVersionString", [](const KivVersion& v) -> const char* { return v.productVersionString; }),
    textField("originalFileName", [](const KivVersion& v) -> const char* { return v.originalFileName; }),
    textField("internalName", [](const KivVersion& v) -> const char* { return v.internalName; }),
    numbersField("fileVersion", [](const KivVersion& v) -> const std::int32_t* { return v.fileVersion; }),
    {{"fileBuildType", kIntSignature}, nullptr, nullptr, [](const KivVersion& v) { return v.fileBuildType; }},
    textField("fileVersionString", [](const KivVersion& v) -> const char* { return v.fileVersionString; }),
    textField("locale", [](const KivVersion& v) -> const char* { return v.locale; }),
    textField("companyName", [](const KivVersion& v) -> const char* { return v.companyName; }),
    textField("description", [](const KivVersion& v) -> const char* { return v.description; }),
    textField("copyright", [](const KivVersion& v) -> const char* { return v.copyright; }),
};

constexpr std::size_t kVersionFieldCount = sizeof kVersionFields / sizeof kVersionFields[0];
constexpr std::size_t kProductFieldCount = sif::kProductFields.size();

ResolvedFields<kProductFieldCount> productFields;
ResolvedFields<kVersionFieldCount> versionFields;

// The version record's texts never change: Java strings of them are made
// once, with the field IDs, and handed to every getVersion (Java strings
// are immutable, so sharing them is safe). Indexed like kVersionFields;
// null where the field is not a text or the string could not be made.
jstring versionStrings[kVersionFieldCount] = {};

void releaseVersionStrings(JNIEnv* env) noexcept {
    for (jstring& made : versionStrings) {
        if (made != nullptr) {
            env->DeleteGlobalRef(made);
            made = nullptr;
        }
    }
}

// The version record never changes either: it is filled once, at the first
// load (or the first getVersion, where no load came before), and every
// getVersion reads its numbers from there.
const KivVersion& versionRecord() noexcept {
    static const KivVersion record = [] {
        KivVersion filled;
        GetKivVersion(&filled);  // of a record it never fails
        return filled;
    }();
    return record;
}

void makeVersionStrings(JNIEnv* env) noexcept {
    releaseVersionStrings(env);
    const KivVersion& version = versionRecord();
    for (std::size_t i = 0; i < kVersionFieldCount; ++i) {
        if (kVersionFields[i].text != nullptr) {
            const jstring local = env->NewStringUTF(kVersionFields[i].text(version));
            if (local == nullptr) {
                env->ExceptionClear();
                continue;  // made at each call instead
            }
            versionStrings[i] = static_cast<jstring>(env->NewGlobalRef(local));
            env->DeleteLocalRef(local);
        }
    }
}

// The string made at load time for version field `i`, when the object is of
// the class resolved then.
jstring madeVersionString(const jfieldID* cached, std::size_t i) noexcept {
    return cached != nullptr ? versionStrings[i] : nullptr;
}

// Field assignment by name and signature, or by the IDs resolved at load; a
// missing field leaves the JVM's NoSuchFieldError pending and stops the
// assignment.
class FieldWriter {
public:
    // `cached`: the object's field IDs in the order they are written, or null
    // to look each up by name.
    FieldWriter(JNIEnv* env, jobject object, const jfieldID* cached) noexcept
        : env_(env),
          object_(object),
          cached_(cached),
          class_(cached == nullptr ? env->GetObjectClass(object) : nullptr) {}

    [[nodiscard]] bool failed() const noexcept { return failed_; }
    [[nodiscard]] jint failure() const noexcept { return failure_; }

    // `made`: the same text as a string made before, or null to make it now.
    void setString(const char* name, const char* text, jstring made = nullptr) noexcept {
        if (const jfieldID field = find(name, kStringSignature)) {
            const jstring value = made != nullptr ? made : env_->NewStringUTF(text);
            if (value == nullptr) {
                fail(KIV_ERR_NO_MEMORY);
                return;
            }
            env_->SetObjectField(object_, field, value);
        }
    }

    // Four numbers, as a new int[4].
    void setIntArray(const char* name, const std::int32_t* numbers) noexcept {
        if (const jfieldID field = find(name, kIntArraySignature)) {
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
        if (const jfieldID field = find(name, kIntSignature)) {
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
        if (cached_ != nullptr) {
            return cached_[next_++];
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
    const jfieldID* cached_;
    std::size_t next_ = 0;
    jclass class_;
    bool failed_ = false;
    jint failure_ = KIV_OK;
};

}  // namespace
}  // namespace kiv::jni

using kiv::jni::FieldWriter;

extern "C" {

// Resolves the record classes' field IDs through the class loader that loads
// the library (KivEndUser's), and makes the version's strings; a load after
// an unload that left the library mapped first lets go of what the last
// load made.
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) {
        return JNI_VERSION_1_6;
    }
    kiv::jni::FieldName productNames[kiv::jni::kProductFieldCount];
    for (std::size_t i = 0; i < kiv::jni::kProductFieldCount; ++i) {
        productNames[i] = {kiv::sif::kProductFields[i].name.data(),
                           kiv::jni::jniSignature(kiv::sif::kProductFields[i].kind)};
    }
    kiv::jni::FieldName versionNames[kiv::jni::kVersionFieldCount];
    for (std::size_t i = 0; i < kiv::jni::kVersionFieldCount; ++i) {
        versionNames[i] = kiv::jni::kVersionFields[i].field;
    }
    kiv::jni::productFields.resolve(env, "dev/kiveu/KivProductInfo", productNames);
    kiv::jni::versionFields.resolve(env, "dev/kiveu/KivVersionInfo", versionNames);
    kiv::jni::makeVersionStrings(env);
    return JNI_VERSION_1_6;
}

// The JVM unloads the library once the class loader that loaded it is
// collected: what JNI_OnLoad made goes with it.
JNIEXPORT void JNICALL JNI_OnUnload(JavaVM* vm, void* /*reserved*/) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) {
        return;
    }
    kiv::jni::productFields.release(env);
    kiv::jni::versionFields.release(env);
    kiv::jni::releaseVersionStrings(env);
}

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
    const KivVersion& version = kiv::jni::versionRecord();
    const jfieldID* cached = kiv::jni::versionFields.usableFor(env, info);
    FieldWriter out(env, info, cached);
    for (std::size_t i = 0; i < kiv::jni::kVersionFieldCount; ++i) {
        const kiv::jni::VersionField& field = kiv::jni::kVersionFields[i];
        if (field.text != nullptr) {
            out.setString(field.field.name, field.text(version), kiv::jni::madeVersionString(cached, i));
        } else if (field.numbers != nullptr) {
            out.setIntArray(field.field.name, field.numbers(version));
        } else {
            out.setInt(field.field.name, field.number(version));
        }
    }
    return out.failed() ? out.failure() : KIV_OK;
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
    FieldWriter out(env, info, kiv::jni::productFields.usableFor(env, info));
    for (const kiv::sif::ProductField& field : kiv::sif::kProductFields) {
        out.setProductField(field, record);
    }
    return out.failed() ? out.failure() : result;
}

}  // extern "C"
