// The Java bridge's failure paths, reached through a JNIEnv made by the test:
// its functions serve arrays, strings and fields from the test's own objects
// and fail on demand where a JVM can fail (no elements, no chars, no new
// string or array, no such field). Each failure must give its result code,
// release what was taken and write nothing it should not.
#include <gtest/gtest.h>

#include <jni.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/fault_injection.hpp"
#include "dev_kiveu_KivEndUser.h"
#include "jni/java_path.hpp"
#include "kiveu.h"
#include "support/guard_page.hpp"
#include "support/sif_image_builder.hpp"
#include "support/temp_files.hpp"

namespace {

// The test's stand-ins for Java objects: their addresses are the references.
struct FakeObject {
    std::vector<jchar> chars;
    std::vector<jlong> longs;
    std::vector<jint> ints;
    std::string text;
    std::map<std::string, jlong> numbers;           // primitive fields as set
    std::map<std::string, FakeObject*> references;  // object fields as set
};

struct FakeJvm {
    bool failLongElements = false;
    bool failStringChars = false;
    bool failNewString = false;
    bool failNewIntArray = false;
    bool failObjectClass = false;
    std::string missingField;
    std::string classFound;                         // the one class FindClass finds
    int exceptionsRaised = 0;                       // by FindClass, cleared by ExceptionClear
    int elementsTaken = 0;                          // array elements and string chars not yet released
    int charRegionReads = 0;
    bool regionOutOfBounds = false;                 // a region call the JVM would refuse with an exception
    std::vector<std::unique_ptr<FakeObject>> made;  // strings and arrays the bridge created
    std::vector<std::string> fieldNames;            // a field's ID is its index + 1
};

FakeJvm* jvm = nullptr;

FakeObject* object(jobject reference) {
    return reinterpret_cast<FakeObject*>(reference);
}

jobject reference(FakeObject* fake) {
    return reinterpret_cast<jobject>(fake);
}

jsize JNICALL getArrayLength(JNIEnv*, jarray array) {
    const FakeObject* fake = object(array);
    return static_cast<jsize>(!fake->chars.empty() ? fake->chars.size() : fake->longs.size());
}

// A primitive array's elements, copied out as a JVM may copy them, and back
// when released with mode 0.
template <class Array, class Element, std::vector<Element> FakeObject::*kElements, bool FakeJvm::*kFails>
Element* JNICALL getElements(JNIEnv*, Array array, jboolean* isCopy) {
    if (jvm->*kFails) {
        return nullptr;
    }
    if (isCopy != nullptr) {
        *isCopy = JNI_TRUE;
    }
    ++jvm->elementsTaken;
    const std::vector<Element>& elements = object(array)->*kElements;
    auto* copy = new Element[elements.size() + 1];
    std::copy(elements.begin(), elements.end(), copy);
    return copy;
}

template <class Array, class Element, std::vector<Element> FakeObject::*kElements>
void JNICALL releaseElements(JNIEnv*, Array array, Element* copy, jint mode) {
    std::vector<Element>& elements = object(array)->*kElements;
    if (mode == 0) {
        std::copy(copy, copy + elements.size(), elements.begin());
    }
    --jvm->elementsTaken;
    delete[] copy;
}

// Regions of a char array, copied as a JVM copies them; one that does not
// lie within the array is noted and not copied.
bool regionFits(jcharArray array, jsize start, jsize length) {
    const bool fits = start >= 0 && length >= 0 &&
                      static_cast<std::size_t>(start) + static_cast<std::size_t>(length) <= object(array)->chars.size();
    jvm->regionOutOfBounds |= !fits;
    return fits;
}

void JNICALL getCharArrayRegion(JNIEnv*, jcharArray array, jsize start, jsize length, jchar* to) {
    ++jvm->charRegionReads;
    if (regionFits(array, start, length)) {
        std::copy_n(object(array)->chars.begin() + start, length, to);
    }
}

void JNICALL setCharArrayRegion(JNIEnv*, jcharArray array, jsize start, jsize length, const jchar* from) {
    if (regionFits(array, start, length)) {
        std::copy_n(from, length, object(array)->chars.begin() + start);
    }
}

// A Java string made by the test holds its UTF-16 units in `chars`; one the
// bridge made holds its text in `text`.
jsize JNICALL getStringLength(JNIEnv*, jstring string) {
    return static_cast<jsize>(object(string)->chars.size());
}

const jchar* JNICALL getStringChars(JNIEnv*, jstring string, jboolean* isCopy) {
    if (jvm->failStringChars) {
        return nullptr;
    }
    if (isCopy != nullptr) {
        *isCopy = JNI_TRUE;
    }
    ++jvm->elementsTaken;
    auto* copy = new jchar[object(string)->chars.size() + 1];
    std::copy(object(string)->chars.begin(), object(string)->chars.end(), copy);
    return copy;
}

void JNICALL releaseStringChars(JNIEnv*, jstring, const jchar* chars) {
    --jvm->elementsTaken;
    delete[] chars;
}

FakeObject theClass;

jclass JNICALL getObjectClass(JNIEnv*, jobject) {
    return jvm->failObjectClass ? nullptr : reinterpret_cast<jclass>(&theClass);
}

// What the library's load asks of the JVM: the record classes, found or not.
jclass JNICALL findClass(JNIEnv*, const char* name) {
    ++jvm->exceptionsRaised;
    return std::string(name) == jvm->classFound ? reinterpret_cast<jclass>(&theClass) : nullptr;
}

void JNICALL exceptionClear(JNIEnv*) {
    jvm->exceptionsRaised = 0;
}

void JNICALL deleteLocalRef(JNIEnv*, jobject) {}

jfieldID JNICALL getFieldId(JNIEnv*, jclass, const char* name, const char*) {
    if (name == jvm->missingField) {
        ++jvm->exceptionsRaised;
        return nullptr;
    }
    jvm->fieldNames.emplace_back(name);
    return reinterpret_cast<jfieldID>(jvm->fieldNames.size());
}

const std::string& fieldName(jfieldID field) {
    return jvm->fieldNames.at(reinterpret_cast<std::size_t>(field) - 1);
}

void JNICALL setShortField(JNIEnv*, jobject target, jfieldID field, jshort value) {
    object(target)->numbers[fieldName(field)] = value;
}
void JNICALL setIntField(JNIEnv*, jobject target, jfieldID field, jint value) {
    object(target)->numbers[fieldName(field)] = value;
}
void JNICALL setLongField(JNIEnv*, jobject target, jfieldID field, jlong value) {
    object(target)->numbers[fieldName(field)] = value;
}
void JNICALL setObjectField(JNIEnv*, jobject target, jfieldID field, jobject value) {
    object(target)->references[fieldName(field)] = object(value);
}

jstring JNICALL newStringUtf(JNIEnv*, const char* text) {
    if (jvm->failNewString) {
        return nullptr;
    }
    jvm->made.push_back(std::make_unique<FakeObject>());
    jvm->made.back()->text = text;
    return reinterpret_cast<jstring>(jvm->made.back().get());
}

jintArray JNICALL newIntArray(JNIEnv*, jsize length) {
    if (jvm->failNewIntArray) {
        return nullptr;
    }
    jvm->made.push_back(std::make_unique<FakeObject>());
    jvm->made.back()->ints.resize(static_cast<std::size_t>(length));
    return reinterpret_cast<jintArray>(jvm->made.back().get());
}

void JNICALL setIntArrayRegion(JNIEnv*, jintArray array, jsize start, jsize length, const jint* values) {
    std::copy(values, values + length, object(array)->ints.begin() + start);
}

class FakeJniEnv : public ::testing::Test {
protected:
    FakeJniEnv() {
        jvm = &state;
        table.GetArrayLength = getArrayLength;
        table.GetCharArrayRegion = getCharArrayRegion;
        table.SetCharArrayRegion = setCharArrayRegion;
        table.GetLongArrayElements = getElements<jlongArray, jlong, &FakeObject::longs, &FakeJvm::failLongElements>;
        table.ReleaseLongArrayElements = releaseElements<jlongArray, jlong, &FakeObject::longs>;
        table.GetStringLength = getStringLength;
        table.GetStringChars = getStringChars;
        table.ReleaseStringChars = releaseStringChars;
        table.GetObjectClass = getObjectClass;
        table.GetFieldID = getFieldId;
        table.SetShortField = setShortField;
        table.SetIntField = setIntField;
        table.SetLongField = setLongField;
        table.SetObjectField = setObjectField;
        table.NewStringUTF = newStringUtf;
        table.NewIntArray = newIntArray;
        table.SetIntArrayRegion = setIntArrayRegion;
        table.FindClass = findClass;
        table.ExceptionClear = exceptionClear;
        table.DeleteLocalRef = deleteLocalRef;
        env.functions = &table;
    }
    ~FakeJniEnv() override {
        EXPECT_EQ(state.elementsTaken, 0) << "elements or chars taken and not released";
        EXPECT_EQ(kiv::fault_injection::blocksHeld(), blocksAtStart) << "native memory taken and not released";
        EXPECT_FALSE(state.regionOutOfBounds) << "a region outside its array";
        jvm = nullptr;
    }

    FakeJvm state;
    JNINativeInterface_ table{};
    JNIEnv env{};
    const std::int64_t blocksAtStart = kiv::fault_injection::blocksHeld();
};

// A Java string of ASCII text (a path made by the test).
FakeObject javaString(const std::string& text) {
    FakeObject string;
    for (const char c : text) {
        string.chars.push_back(static_cast<jchar>(static_cast<unsigned char>(c)));
    }
    return string;
}

FakeObject digits(const char* text) {
    FakeObject array;
    for (const char* c = text; *c != '\0'; ++c) {
        array.chars.push_back(static_cast<jchar>(*c));
    }
    return array;
}

// The count is checked first: an array longer than 24 is refused before
// any element is read, and keeps every element; 24 digits are served.
TEST_F(FakeJniEnv, DigitsOverTheLongestAreRefusedUnread) {
    FakeObject tooLong = digits("1234567890123456789012345");
    tooLong.chars[3] = 0x0131;  // a high byte the bridge must not touch either
    const std::vector<jchar> before = tooLong.chars;
    EXPECT_EQ(Java_dev_kiveu_KivEndUser_doEncrypt(&env, nullptr, 0, reinterpret_cast<jcharArray>(&tooLong)),
              KIV_ERR_BAD_ARGUMENT);
    EXPECT_EQ(Java_dev_kiveu_KivEndUser_doDecrypt(&env, nullptr, 0, reinterpret_cast<jcharArray>(&tooLong)),
              KIV_ERR_BAD_ARGUMENT);
    EXPECT_EQ(tooLong.chars, before);
    EXPECT_EQ(state.charRegionReads, 0);

    FakeObject longest = digits("123456789012345678901234");
    EXPECT_EQ(Java_dev_kiveu_KivEndUser_doEncrypt(&env, nullptr, 0, reinterpret_cast<jcharArray>(&longest)), KIV_OK);
    EXPECT_NE(longest.chars, digits("123456789012345678901234").chars);
    EXPECT_EQ(Java_dev_kiveu_KivEndUser_doDecrypt(&env, nullptr, 0, reinterpret_cast<jcharArray>(&longest)), KIV_OK);
    EXPECT_EQ(longest.chars, digits("123456789012345678901234").chars);
}

// Each char that is not '0'-'9' as a whole 16-bit value is refused, below
// '0', above '9' and with a digit in its low byte alike; the array keeps it.
TEST_F(FakeJniEnv, CharsThatAreNotDigitsAreRefused) {
    for (const jchar odd : {jchar{'/'}, jchar{':'}, jchar{0x0131}, jchar{0xFF10}}) {
        FakeObject array = digits("123456");
        array.chars[2] = odd;
        const std::vector<jchar> before = array.chars;
        EXPECT_EQ(Java_dev_kiveu_KivEndUser_doEncrypt(&env, nullptr, 0, reinterpret_cast<jcharArray>(&array)),
                  KIV_ERR_BAD_ARGUMENT);
        EXPECT_EQ(array.chars, before);
    }
    FakeObject array = digits("123456");
    EXPECT_EQ(Java_dev_kiveu_KivEndUser_doEncrypt(&env, nullptr, 0, reinterpret_cast<jcharArray>(&array)), KIV_OK);
    EXPECT_NE(array.chars, digits("123456").chars);
}

// The digits go through the stack: no call allocates, whatever its length.
TEST_F(FakeJniEnv, DigitsNeedNoMemory) {
    for (const char* text : {"", "7", "123456789012345678901234"}) {
        SCOPED_TRACE(text);
        FakeObject array = digits(text);
        kiv::fault_injection::failNthAllocation(1);
        EXPECT_EQ(Java_dev_kiveu_KivEndUser_doEncrypt(&env, nullptr, 0, reinterpret_cast<jcharArray>(&array)), KIV_OK);
        EXPECT_EQ(kiv::fault_injection::allocationsSinceArmed(), 0U);
        kiv::fault_injection::failNthAllocation(0);
    }
}

// A long whose low 32 bits are zero is no handle, whatever its high half.
TEST_F(FakeJniEnv, HandleWithZeroLow32BitsIsRefused) {
    for (const jlong handle : {jlong{0}, jlong{0x100000000LL}, static_cast<jlong>(0xFFFFFFFF00000000ULL)}) {
        EXPECT_EQ(Java_dev_kiveu_KivEndUser_exit(&env, nullptr, handle), KIV_ERR_BAD_ARGUMENT);
    }
}

TEST_F(FakeJniEnv, InitWithoutElementsFreesTheHandleAndIsNoMemory) {
    FakeObject handles;
    handles.longs = {0};
    state.failLongElements = true;
    EXPECT_EQ(Java_dev_kiveu_KivEndUser_init(&env, nullptr, 0, reinterpret_cast<jlongArray>(&handles)),
              KIV_ERR_NO_MEMORY);
    EXPECT_EQ(handles.longs[0], 0);
    EXPECT_EQ(kiv::fault_injection::blocksHeld(), blocksAtStart) << "the handle made was not freed";
    state.failLongElements = false;
    ASSERT_EQ(Java_dev_kiveu_KivEndUser_init(&env, nullptr, 0, reinterpret_cast<jlongArray>(&handles)), KIV_OK);
    EXPECT_NE(handles.longs[0], 0);
    EXPECT_EQ(Java_dev_kiveu_KivEndUser_exit(&env, nullptr, handles.longs[0]), KIV_OK);
}

// After every failed lookup the fields hold the record's defaults: a path
// the JVM cannot supply, a null path, a name that no file can have.
TEST_F(FakeJniEnv, FailedLookupsAssignTheDefaults) {
    const kiv::test::TempFile file(kiv::test::SifImageBuilder().entry(7, kiv::test::distinctProductInfo(7)).bytes());
    FakeObject path = javaString(file.string());
    FakeObject withNul = javaString(file.string());
    withNul.chars.insert(withNul.chars.end() - 4, jchar{0});
    FakeObject loneSurrogate = javaString(file.string());
    loneSurrogate.chars.push_back(jchar{0xD83D});
    struct Case {
        const char* name;
        FakeObject* path;
        bool failChars;
        bool failAllocation;  // the bridge's copy of the name
        jint expected;
    };
    const Case cases[] = {
        {"NoChars", &path, true, false, KIV_ERR_NO_MEMORY},
        {"NoMemoryForTheName", &path, false, true, KIV_ERR_NO_MEMORY},
        {"NullPath", nullptr, false, false, KIV_ERR_OPEN},
        {"NulInTheName", &withNul, false, false, KIV_ERR_OPEN},
#if !defined(_WIN32)
        {"LoneSurrogate", &loneSurrogate, false, false, KIV_ERR_OPEN},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.failStringChars = c.failChars;
        kiv::fault_injection::failNthAllocation(c.failAllocation ? 1 : 0);
        FakeObject info;
        EXPECT_EQ(Java_dev_kiveu_KivEndUser_getKivProductInfo(&env, nullptr, 7, reinterpret_cast<jstring>(c.path),
                                                              reference(&info)),
                  c.expected);
        kiv::fault_injection::failNthAllocation(0);
        EXPECT_EQ(state.elementsTaken, 0) << "the path's chars kept";
        EXPECT_EQ(kiv::fault_injection::blocksHeld(), blocksAtStart) << "the name's copy or the buffer kept";
        ASSERT_EQ(info.numbers.size(), 21U);
        EXPECT_EQ(info.numbers.at("structureSize"), 92);
        EXPECT_EQ(info.numbers.at("seatNumber"), -16);
        EXPECT_EQ(info.numbers.at("productPlatformsBitmap"), 0);
    }
}

JNIEnv* theEnv = nullptr;
jint theEnvResult = JNI_OK;

jint JNICALL getEnv(JavaVM*, void** env, jint) {
    *env = theEnv;
    return theEnvResult;
}

// The JavaVM the library's load and unload are given: its environment is
// theEnv, or none (theEnvResult).
struct FakeVm {
    JNIInvokeInterface_ invoke{};
    JavaVM vm{};
    explicit FakeVm(JNIEnv* env) {
        invoke.GetEnv = getEnv;
        vm.functions = &invoke;
        theEnv = env;
        theEnvResult = JNI_OK;
    }
};

// A load where the JVM cannot give what the library resolves then: no
// environment, no class, a class without a field, no strings. The library
// still loads, and serves every object by name, clearing what was raised.
TEST_F(FakeJniEnv, LoadingWhereTheJvmFailsLeavesEveryObjectServedByName) {
    FakeVm fake(&env);
    JavaVM& vm = fake.vm;
    theEnvResult = JNI_EDETACHED;
    EXPECT_EQ(JNI_OnLoad(&vm, nullptr), JNI_VERSION_1_6);
    theEnvResult = JNI_OK;
    struct Case {
        const char* name;
        const char* classFound;
        const char* missingField;
    };
    for (const Case& c : {Case{"NoClass", "", ""}, Case{"NoProductField", "dev/kiveu/KivProductInfo", "seatNumber"},
                          Case{"NoVersionField", "dev/kiveu/KivVersionInfo", "locale"}}) {
        SCOPED_TRACE(c.name);
        state = FakeJvm{};
        state.classFound = c.classFound;
        state.missingField = c.missingField;
        state.failNewString = true;
        EXPECT_EQ(JNI_OnLoad(&vm, nullptr), JNI_VERSION_1_6);
        EXPECT_EQ(state.exceptionsRaised, 0) << "an exception left pending";
    }
    state = FakeJvm{};
    FakeObject info;
    ASSERT_EQ(Java_dev_kiveu_KivEndUser_getVersion(&env, nullptr, reference(&info)), KIV_OK);
    EXPECT_EQ(info.references.at("productName")->text, "KIV");
}

TEST_F(FakeJniEnv, FoundRecordReachesEveryField) {
    const kiv::test::TempFile file(kiv::test::SifImageBuilder().entry(7, kiv::test::distinctProductInfo(7)).bytes());
    FakeObject path = javaString(file.string());
    FakeObject info;
    ASSERT_EQ(Java_dev_kiveu_KivEndUser_getKivProductInfo(&env, nullptr, 7, reinterpret_cast<jstring>(&path),
                                                          reference(&info)),
              KIV_OK);
    EXPECT_EQ(info.numbers.size(), 21U);
    EXPECT_EQ(info.numbers.at("seatNumber"), kiv::test::distinctProductInfo(7).seatNumber);
}

// A field the class lacks stops the writer there with 18; so does a class
// the JVM cannot name. The version's strings and arrays need new objects; a
// JVM out of memory for them gives 17.
TEST_F(FakeJniEnv, VersionFieldsThatCannotBeWrittenGiveTheirCode) {
    struct Case {
        const char* name;
        void (*arrange)(FakeJvm&);
        jint expected;
    };
    const Case cases[] = {
        {"NoNewString", [](FakeJvm& s) { s.failNewString = true; }, KIV_ERR_NO_MEMORY},
        {"NoNewIntArray", [](FakeJvm& s) { s.failNewIntArray = true; }, KIV_ERR_NO_MEMORY},
        {"NoClass", [](FakeJvm& s) { s.failObjectClass = true; }, KIV_ERR_BAD_ARGUMENT},
        {"NoSuchField", [](FakeJvm& s) { s.missingField = "internalName"; }, KIV_ERR_BAD_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state = FakeJvm{};
        c.arrange(state);
        FakeObject info;
        EXPECT_EQ(Java_dev_kiveu_KivEndUser_getVersion(&env, nullptr, reference(&info)), c.expected);
        EXPECT_EQ(info.references.count("internalName"), 0U);
        EXPECT_EQ(info.numbers.count("fileBuildType"), 0U);
    }
    state = FakeJvm{};
    FakeObject info;
    ASSERT_EQ(Java_dev_kiveu_KivEndUser_getVersion(&env, nullptr, reference(&info)), KIV_OK);
    EXPECT_EQ(info.references.at("productName")->text, "KIV");
    EXPECT_EQ(info.references.at("fileVersion")->ints, (std::vector<jint>{1, 6, 0, 2}));
}

// References as the load makes them: counted, so that a test sees each one
// let go of. Every reference is the object itself.
int globalReferences = 0;
int weakReferences = 0;
jobject JNICALL newGlobalRef(JNIEnv*, jobject target) {
    ++globalReferences;
    return target;
}
void JNICALL deleteGlobalRef(JNIEnv*, jobject) {
    --globalReferences;
}
jweak JNICALL newWeakGlobalRef(JNIEnv*, jobject target) {
    ++weakReferences;
    return target;
}
void JNICALL deleteWeakGlobalRef(JNIEnv*, jweak) {
    --weakReferences;
}
jboolean JNICALL isSameObject(JNIEnv*, jobject a, jobject b) {
    return a == b ? JNI_TRUE : JNI_FALSE;
}

// The record class is held weakly and the version's texts as strings made
// once; a second load lets go of what the first made, and the unload of
// everything, so that nothing keeps the class loader or grows per load.
TEST_F(FakeJniEnv, ALoadAgainAndAnUnloadLetGoOfWhatTheLoadMade) {
    table.NewGlobalRef = newGlobalRef;
    table.DeleteGlobalRef = deleteGlobalRef;
    table.NewWeakGlobalRef = newWeakGlobalRef;
    table.DeleteWeakGlobalRef = deleteWeakGlobalRef;
    table.IsSameObject = isSameObject;
    FakeVm fake(&env);
    JavaVM& vm = fake.vm;
    state.classFound = "dev/kiveu/KivVersionInfo";

    constexpr int kVersionTexts = 9;  // of the twelve fields, all but the two int[4] and fileBuildType
    for (int load = 1; load <= 2; ++load) {
        SCOPED_TRACE(load);
        EXPECT_EQ(JNI_OnLoad(&vm, nullptr), JNI_VERSION_1_6);
        EXPECT_EQ(weakReferences, 1) << "the version record's class, weakly";
        EXPECT_EQ(globalReferences, kVersionTexts) << "the version's texts";
    }
    // The object is of the class resolved: it is served by the IDs and the
    // strings made at load.
    FakeObject info;
    ASSERT_EQ(Java_dev_kiveu_KivEndUser_getVersion(&env, nullptr, reference(&info)), KIV_OK);
    EXPECT_EQ(info.references.at("productName")->text, "KIV");
    // An object whose class the JVM cannot give is neither the class
    // resolved nor served by name.
    state.failObjectClass = true;
    FakeObject classless;
    EXPECT_EQ(Java_dev_kiveu_KivEndUser_getVersion(&env, nullptr, reference(&classless)), KIV_ERR_BAD_ARGUMENT);
    EXPECT_TRUE(classless.references.empty());
    state.failObjectClass = false;

    theEnvResult = JNI_EDETACHED;
    JNI_OnUnload(&vm, nullptr);  // without an environment: nothing to do, no crash
    EXPECT_EQ(weakReferences, 1);
    theEnvResult = JNI_OK;
    JNI_OnUnload(&vm, nullptr);
    EXPECT_EQ(weakReferences, 0);
    EXPECT_EQ(globalReferences, 0);
    // Unloaded, an object is served by name again.
    FakeObject after;
    ASSERT_EQ(Java_dev_kiveu_KivEndUser_getVersion(&env, nullptr, reference(&after)), KIV_OK);
    EXPECT_EQ(after.references.at("productName")->text, "KIV");
}

}  // namespace

namespace {

// UTF-16 names to the UTF-8 the file system is given.
TEST(JavaPath, Utf16BecomesStandardUtf8) {
    struct Case {
        std::u16string units;
        const char* utf8;  // null: refused
    };
    const Case cases[] = {
        {u"/tmp/a.sif", "/tmp/a.sif"},
        {u"Jos\u00e9", "Jos\xc3\xa9"},
        {u"\u041f\u0440\u0438", "\xd0\x9f\xd1\x80\xd0\xb8"},
        {u"\u65e5\u672c", "\xe6\x97\xa5\xe6\x9c\xac"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},            // a supplementary character, not two 3-byte halves
        {u"\uff10\ufffd", "\xef\xbc\x90\xef\xbf\xbd"},  // above the surrogates
        // Each edge of the 1-, 2-, 3- and 4-byte forms.
        {u"\u007f\u0080", "\x7f\xc2\x80"},
        {u"\u07ff\u0800", "\xdf\xbf\xe0\xa0\x80"},
        {u"\ud7ff\ue000\uffff", "\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf"},
        {u"\U00010000\U0010FFFF", "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
        {u"", ""},
        {std::u16string(u"a\0b", 3), nullptr},
        {u"\xd83d", nullptr},                        // a high surrogate at the end
        {std::u16string{u'\xd83d', u'a'}, nullptr},  // a high surrogate before a non-surrogate
        {std::u16string{u'\xde00'}, nullptr},        // a low surrogate alone
    };
    for (const Case& c : cases) {
        // The units end where readable memory does: a read past the last one
        // faults instead of finding the string's terminator.
        const kiv::test::BytesBeforeAGuardPage guarded(c.units.data(), c.units.size() * sizeof(char16_t));
        ASSERT_TRUE(guarded.ok());
        const auto* units = reinterpret_cast<const char16_t*>(guarded.data());
        std::vector<char> out(kiv::jni::utf8PathCapacity(c.units.size()), 'x');
        const bool converted = kiv::jni::toUtf8Path(units, c.units.size(), out.data());
        EXPECT_EQ(converted, c.utf8 != nullptr);
        if (converted && c.utf8 != nullptr) {
            EXPECT_STREQ(out.data(), c.utf8);
        }
    }
    std::u16string wide(u"a\0b", 3);
    std::vector<char16_t> out(4);
    EXPECT_FALSE(kiv::jni::toWidePath(wide.data(), wide.size(), out.data()));
    EXPECT_TRUE(kiv::jni::toWidePath(u"Jos\u00e9", 4, out.data()));
    EXPECT_EQ(std::u16string(out.data()), u"Jos\u00e9");
}

}  // namespace
