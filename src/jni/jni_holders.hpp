// Holders that give back to the virtual machine what the bridge took from it,
// on every path out of a native method.
#pragma once

#include <jni.h>

#include <cstddef>

namespace kiv::jni {

// Elements of a primitive Java array. They are released with JNI_ABORT
// (nothing copied back) unless commit() was called, then with mode 0.
template <class Array, class Element, Element* (JNIEnv::*Get)(Array, jboolean*),
          void (JNIEnv::*Release)(Array, Element*, jint)>
class ArrayElements {
public:
    ArrayElements(JNIEnv* env, Array array) noexcept : env_(env), array_(array) {
        jboolean isCopy = JNI_FALSE;  // not read: the elements are released either way
        elements_ = (env_->*Get)(array_, &isCopy);
    }
    ArrayElements(const ArrayElements&) = delete;
    ArrayElements& operator=(const ArrayElements&) = delete;
    ~ArrayElements() {
        if (elements_ != nullptr) {
            (env_->*Release)(array_, elements_, committed_ ? 0 : JNI_ABORT);
        }
    }

    [[nodiscard]] Element* get() const noexcept { return elements_; }
    [[nodiscard]] explicit operator bool() const noexcept { return elements_ != nullptr; }
    void commit() noexcept { committed_ = true; }

private:
    JNIEnv* env_;
    Array array_;
    Element* elements_ = nullptr;
    bool committed_ = false;
};

using LongArrayElements =
    ArrayElements<jlongArray, jlong, &JNIEnv::GetLongArrayElements, &JNIEnv::ReleaseLongArrayElements>;

// The UTF-16 units of a Java string, as Java holds its characters.
class StringChars {
public:
    StringChars(JNIEnv* env, jstring string) noexcept
        : env_(env),
          string_(string),
          count_(env->GetStringLength(string)),
          chars_(env->GetStringChars(string, nullptr)) {}
    StringChars(const StringChars&) = delete;
    StringChars& operator=(const StringChars&) = delete;
    ~StringChars() {
        if (chars_ != nullptr) {
            env_->ReleaseStringChars(string_, chars_);
        }
    }

    [[nodiscard]] const char16_t* get() const noexcept { return reinterpret_cast<const char16_t*>(chars_); }
    [[nodiscard]] std::size_t count() const noexcept { return count_ > 0 ? static_cast<std::size_t>(count_) : 0; }
    [[nodiscard]] explicit operator bool() const noexcept { return chars_ != nullptr; }

private:
    JNIEnv* env_;
    jstring string_;
    jsize count_;
    const jchar* chars_;
};

}  // namespace kiv::jni
