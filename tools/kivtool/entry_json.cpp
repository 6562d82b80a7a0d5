/*
 * Turns a record into JSON and reads a JSON array of entries back without building a document
 * tree. entriesFromJson runs the nlohmann parser over the bytes, and EntryReader receives its
 * events: a key event remembers which member is meant, the value event after it checks and stores
 * the value, and the end of the object adds the finished entry to the list. A CountingIterator
 * feeds the parser and counts lines in a ReadPosition that the reader also sees, so that messages
 * can name an entry's line. The first refusal records an error and returns false, which stops the
 * parser.
 */
#include "entry_json.hpp"

#include <bitset>
#include <cstddef>
#include <iterator>
#include <limits>
#include <optional>

#include "messages.hpp"
#include "product_fields.hpp"
#include "text_output.hpp"

namespace kivtool {

// The ordered object keeps the fields in the order of kProductFields instead of sorting them by
// name.
nlohmann::ordered_json recordToJson(const InstallerProductInfo& record) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const ProductField& field : kProductFields) {
        out[std::string(field.name)] = integerValue(record, field);
    }
    return out;
}

namespace {

// Both ends belong to the range.
struct Range {
    std::int64_t low;
    std::int64_t high;
};

// Serves the integer kinds. Bitmaps do not get here, because value() hands them to bitmapValue
// first.
Range rangeOf(FieldKind kind) {
    return kind == FieldKind::Int16
               ? Range{std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()}
               : Range{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
}

std::string outOfRange(const std::string& number, Range range) {
    return number + " is out of range (" + std::to_string(range.low) + " to " + std::to_string(range.high) + ")";
}

std::optional<unsigned> hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned>(c - 'A' + 10);
    }
    return std::nullopt;
}

// A bitmap's text: "0x" and 1 to 16 hex digits of its value, or 16 hex
// digits of its bytes in stored order.
std::optional<std::uint64_t> bitmapFromText(const std::string& text) {
    // At least one digit must follow the prefix, so "0x" alone is refused, and 18 characters leave
    // room for 16 digits. Without a prefix the length must be exactly 16.
    const bool isValue = text.size() > 2 && text.size() <= 18 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (!isValue && text.size() != 16) {
        return std::nullopt;
    }
    std::uint64_t digits = 0;
    for (std::size_t i = isValue ? 2 : 0; i < text.size(); ++i) {
        const auto digit = hexDigit(text[i]);
        if (!digit) {
            return std::nullopt;
        }
        // At most 16 digits of 4 bits each are read, so nothing is shifted out at the top.
        digits = (digits << 4U) | *digit;
    }
    if (isValue) {
        return digits;
    }
    // Bytes in stored order: the first pair is the lowest byte of the value.
    std::uint64_t value = 0;
    // "0100000000000000" is read as 0x0100000000000000; its top byte, 01, is moved to the bottom,
    // which gives the value 1.
    for (unsigned byte = 0; byte < 8; ++byte) {
        value |= ((digits >> (56U - 8U * byte)) & 0xFFU) << (8U * byte);
    }
    return value;
}

// What build reads in an entry besides the record's fields.
enum class Extra : std::uint8_t { Key, Length, Index, Offset };

// Holds either `extra` or `field`, not both; code that finds `field` null goes on to look at
// `extra`.
struct Name {
    std::optional<Extra> extra;
    const ProductField* field = nullptr;
    std::size_t slot = 0;  // which bit of "already given"
};

std::optional<Name> nameOf(const std::string& text) {
    // The order fixes the slots: key 0, length 1, index 2, offset 3, and the fields from 4 on.
    // end_object relies on key having slot 0.
    static constexpr std::array<std::pair<std::string_view, Extra>, 4> kExtras = {
        {{"key", Extra::Key}, {"length", Extra::Length}, {"index", Extra::Index}, {"offset", Extra::Offset}}};
    for (std::size_t i = 0; i < kExtras.size(); ++i) {
        if (kExtras[i].first == text) {
            return Name{kExtras[i].second, nullptr, i};
        }
    }
    if (const ProductField* field = findProductField(text)) {
        // The subtraction needs a pointer into kProductFields itself; the field's place there
        // gives its slot.
        return Name{std::nullopt, field, kExtras.size() + static_cast<std::size_t>(field - kProductFields.data())};
    }
    return std::nullopt;
}

// A JSON value as one of the reader's events gave it.
struct Value {
    // The parser reports an integer with a minus sign as Signed and one without as Unsigned.
    // OtherNumber takes in fractions, exponents and integers too large for 64 bits.
    enum class Kind : std::uint8_t { Signed, Unsigned, OtherNumber, String, Other } kind;
    std::int64_t signedValue = 0;
    std::uint64_t unsignedValue = 0;
    std::string text;  // the number as written, the string, or a word naming the type
};

// How far the parser has read: the reader names an entry by its line.
struct ReadPosition {
    std::size_t line = 1;
};

// The input's bytes as the parser reads them, counting lines on the way.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    // Copies share one ReadPosition through the pointer, so the count goes on when the parser
    // copies or moves the iterator. Stepping two copies over the same newline would count it
    // twice.
    CountingIterator(const std::uint8_t* at, ReadPosition* position) noexcept : at_(at), position_(position) {}
    reference operator*() const noexcept { return *reinterpret_cast<const char*>(at_); }
    CountingIterator& operator++() noexcept {
        // A newline counts once it is stepped past, so it still belongs to the line it ends.
        if (*at_ == '\n') {
            ++position_->line;
        }
        ++at_;
        return *this;
    }
    CountingIterator operator++(int) noexcept {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const noexcept { return at_ == other.at_; }
    bool operator!=(const CountingIterator& other) const noexcept { return at_ != other.at_; }

private:
    const std::uint8_t* at_;
    ReadPosition* position_;
};

// Reads the entries straight from the parser's events.
class EntryReader final : public nlohmann::json::json_sax_t {
public:
    // Both the text and the position are only referred to, so they must outlive the reader. The
    // text is needed to turn a byte position into a line and column after a parse error.
    EntryReader(std::span<const std::uint8_t> text, const ReadPosition& position) : text_(text), position_(position) {}

    std::vector<EntryContent> entries;
    std::optional<EntryInputError> error;
    StoredByteBitmaps* storedBytes = nullptr;

    // Each scalar event goes through value(), and its result goes back to the parser: false ends
    // the parse.
    bool null() override { return value({Value::Kind::Other, 0, 0, "null"}); }
    bool boolean(bool b) override { return value({Value::Kind::Other, 0, 0, b ? "true" : "false"}); }
    bool number_integer(number_integer_t v) override { return value({Value::Kind::Signed, v, 0, std::to_string(v)}); }
    bool number_unsigned(number_unsigned_t v) override {
        return value({Value::Kind::Unsigned, 0, v, std::to_string(v)});
    }
    bool number_float(number_float_t /*v*/, const string_t& written) override {
        return value({Value::Kind::OtherNumber, 0, 0, written});
    }
    bool string(string_t& s) override { return value({Value::Kind::String, 0, 0, s}); }
    bool binary(binary_t& /*b*/) override { return value({Value::Kind::Other, 0, 0, "binary"}); }

    bool start_object(std::size_t /*elements*/) override {
        if (where_ == Where::InArray) {
            where_ = Where::InEntry;
            // Every entry starts afresh, so nothing carries over from the one before. A field that
            // is not given keeps what the constructor put in the record.
            entry_ = EntryContent{};
            entry_.line = position_.line;
            kivInst_InstallerProductInfo_constructor(&entry_.record);
            given_.reset();
            return true;
        }
        return container("an object");
    }
    bool end_object() override {
        // Only an entry's own end comes here: anything nested was refused.
        if (!given_[0]) {
            return fail(entryName() + ", field \"key\": missing");
        }
        // The sum is 64 bits wide and checked after each entry, so adding one more int32 length
        // cannot overflow it.
        imageSize_ += entry_.length;
        if (imageSize_ > kLargestImage) {
            return fail(entryName() + ", field \"length\": the image would exceed " + std::to_string(kLargestImage) +
                        " bytes, more than the library reads");
        }
        entries.push_back(entry_);
        where_ = Where::InArray;
        return true;
    }
    bool start_array(std::size_t /*elements*/) override {
        if (where_ == Where::Start) {
            where_ = Where::InArray;
            return true;
        }
        return container("an array");
    }
    bool end_array() override {
        where_ = Where::Done;
        return true;
    }
    bool key(string_t& name) override {
        const std::optional<Name> known = nameOf(name);
        if (!known) {
            // The names offered as hints leave out index and offset, which are accepted but not
            // stored.
            std::vector<std::string> names{"key", "length"};
            for (const ProductField& field : kProductFields) {
                names.emplace_back(field.name);
            }
            return fail(fieldPrefix(name) + "unknown field" + nearestNameHint(name, names));
        }
        // The parser passes on repeated names without complaint; without this test the last value
        // would silently win.
        if (given_[known->slot]) {
            return fail(fieldPrefix(name) + "given twice in one entry");
        }
        given_.set(known->slot);
        // Kept for the value event that follows, which does not carry the name.
        name_ = *known;
        fieldName_ = name;
        return true;
    }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::json::exception& ex) override {
        // A number beyond a double's range: the parser refuses it, the
        // field it was given for says why.
        constexpr int kNumberOverflow = 406;
        // Passing the number on as OtherNumber makes value() refuse it with the field's name. For
        // an integer field, "1e999" is reported as not an integer, while a whole number of 400
        // digits is reported as out of range.
        if (ex.id == kNumberOverflow) {
            return value({Value::Kind::OtherNumber, 0, 0, token});
        }
        // Where, not what: the token read last may be the whole input.
        std::size_t line = 1;
        std::size_t lineStart = 0;
        // The parser's count of bytes read may go past the end of the text, so it is limited
        // before it is used as an index.
        const std::size_t end = std::min(position, text_.size());
        for (std::size_t i = 0; i < end; ++i) {
            if (text_[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
        }
        const std::string where = "not valid JSON at line " + std::to_string(line) + ", column " +
                                  std::to_string(end > lineStart ? end - lineStart : 1) + " (byte " +
                                  std::to_string(position) + ")";
        return fail(where + ": " + whatWasExpected(end, token, ex.what()));
    }
    // What the parser looked for, in words: the parser's own list, which is
    // short whatever the input, with the two mistakes people make named.
    std::string whatWasExpected(std::size_t end, const std::string& token, const std::string& parserSays) const {
        // A closing bracket right after a comma: the parser stopped at the
        // bracket, the last byte it read.
        for (const char* closer : {"]", "}"}) {
            // The parser's message tells which bracket it stopped at. Fewer than two bytes read
            // leave nothing before the bracket, and the subtraction below would wrap around.
            if (parserSays.find(std::string("unexpected '") + closer + "'") == std::string::npos || end < 2) {
                continue;
            }
            // The bracket is at `end` - 1, so the search back over white space starts one byte
            // before it. In "[{},\n]" `end` is 6: index 4 is the newline, and index 3 is the
            // comma.
            std::size_t before = end - 2;
            while (before > 0 &&
                   (text_[before] == ' ' || text_[before] == '\n' || text_[before] == '\r' || text_[before] == '\t')) {
                --before;
            }
            if (text_[before] == ',') {
                return std::string("a comma before '") + closer + "': JSON allows none after the last item";
            }
        }
        const std::size_t at = parserSays.find("; expected ");
        // 11 is the length of "; expected ". If the parser's message has no such part, `expected`
        // stays empty and the sentences below do without it.
        std::string expected = at == std::string::npos ? std::string() : parserSays.substr(at + 11);
        if (expected.size() > 80) {
            expected.resize(80);
        }
        if (token.empty() || parserSays.find("unexpected end of input") != std::string::npos) {
            return "the input ends too soon" +
                   (expected.empty() ? std::string() : ", where " + expected + " was expected") +
                   " (a missing ']' or '}'?)";
        }
        return expected.empty() ? "a mistake in the JSON" : "expected " + expected;
    }

private:
    // Goes from Start to InArray, then to InEntry and back for each entry, and to Done at the
    // closing bracket. Values are stored only while InEntry.
    enum class Where : std::uint8_t { Start, InArray, InEntry, Done };

    bool fail(std::string message) {
        // Returns false so that an event handler can return the call directly and stop the parser.
        error = EntryInputError{std::move(message)};
        return false;
    }
    // The entry being read, by its index and the line it starts on.
    std::string entryName() const {
        // An entry is added to the list at its end, so the size of the list is the index of the
        // one being read. Between entries there is no starting line yet, and the parser's current
        // line is used.
        return "entry " + std::to_string(entries.size()) + " (line " +
               std::to_string(where_ == Where::InEntry ? entry_.line : position_.line) + ")";
    }
    std::string fieldPrefix(const std::string& name) const { return entryName() + ", field " + excerptOf(name) + ": "; }
    // An object or array where a value or an entry belongs.
    bool container(const std::string& what) {
        if (where_ == Where::Start) {
            return fail("the input must be a JSON array of entries, not " + what);
        }
        if (where_ == Where::InArray) {
            return fail(entryName() + ": must be a JSON object, not " + what);
        }
        // Inside an entry, fieldName_ is the member whose value turned out to be an object or
        // array.
        return fail(fieldPrefix(fieldName_) + "must be " + expected() + ", not " + what);
    }
    std::string expected() const {
        return name_.field != nullptr && name_.field->kind == FieldKind::Bitmap ? "an integer or a hex string"
                                                                                : "an integer";
    }

    bool value(const Value& v) {
        if (where_ == Where::Start) {
            return fail("the input must be a JSON array of entries, not " + describe(v));
        }
        if (where_ == Where::InArray) {
            return fail(entryName() + ": must be a JSON object, not " + describe(v));
        }
        if (name_.field != nullptr && name_.field->kind == FieldKind::Bitmap) {
            return bitmapValue(v);
        }
        // The int32 range stays in force for the key, which is neither a field nor one of the
        // cases below.
        Range range = rangeOf(FieldKind::Int32);
        if (name_.field != nullptr) {
            range = rangeOf(name_.field->kind);
        } else if (name_.extra == Extra::Length) {
            range = {kEntryFieldsSize, std::numeric_limits<std::int32_t>::max()};
        } else if (name_.extra == Extra::Index || name_.extra == Extra::Offset) {
            // index and offset must still be integers that fit in 64 signed bits, even though they
            // are then dropped.
            range = {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
        }
        const auto number = integerIn(v, range);
        // integerIn has already recorded the error.
        if (!number) {
            return false;
        }
        if (name_.field != nullptr) {
            setIntegerValue(entry_.record, *name_.field, *number);
        } else if (name_.extra == Extra::Key) {
            // The range check above makes this narrowing lossless, and likewise the one for the
            // length.
            entry_.key = static_cast<std::int32_t>(*number);
        } else if (name_.extra == Extra::Length) {
            entry_.length = static_cast<std::int32_t>(*number);
        }  // index and offset: where dump found the entry; the output decides anew
        return true;
    }

    std::optional<std::int64_t> integerIn(const Value& v, Range range) {
        switch (v.kind) {
            case Value::Kind::Signed:
                if (v.signedValue >= range.low && v.signedValue <= range.high) {
                    return v.signedValue;
                }
                break;
            case Value::Kind::Unsigned:
                // The upper ends in use are positive, so they can be cast. A negative lower end
                // would turn into a huge unsigned number, hence the separate test for it. For an
                // Int16 field 40000 is above 32767 and goes on to the message "40000 is out of
                // range (-32768 to 32767)".
                if (v.unsignedValue <= static_cast<std::uint64_t>(range.high) &&
                    (range.low <= 0 || v.unsignedValue >= static_cast<std::uint64_t>(range.low))) {
                    return static_cast<std::int64_t>(v.unsignedValue);
                }
                break;
            case Value::Kind::OtherNumber:
                // "99999999999999999999" is whole and leaves the switch for the range message;
                // "1.5" falls through and is told that an integer is needed.
                if (isWholeNumber(v.text)) {
                    break;  // too large for 64 bits: out of any field's range
                }
                [[fallthrough]];
            default:
                fail(fieldPrefix(fieldName_) + "must be " + expected() + ", not " + describe(v));
                return std::nullopt;
        }
        fail(fieldPrefix(fieldName_) + outOfRange(excerptOf(v.text, Excerpt::Number), range));
        return std::nullopt;
    }

    bool bitmapValue(const Value& v) {
        std::uint64_t bits = 0;
        if (v.kind == Value::Kind::Signed) {
            // A negative number stands for its two's complement bits, so -1 sets all 64. Any
            // 64-bit pattern is accepted, without a range check.
            bits = static_cast<std::uint64_t>(v.signedValue);
        } else if (v.kind == Value::Kind::Unsigned) {
            bits = v.unsignedValue;
        } else if (v.kind == Value::Kind::String) {
            const auto parsed = bitmapFromText(v.text);
            if (!parsed) {
                return fail(fieldPrefix(fieldName_) + excerptOf(v.text) +
                            " is neither 0x and up to 16 hex digits of the value nor 16 hex digits of the bytes");
            }
            bits = *parsed;
            if (v.text.size() == 16 && storedBytes != nullptr && ++storedBytes->count <= kStoredByteExamples) {
                storedBytes->first.push_back(fieldPrefix(fieldName_) + excerptOf(v.text) + " is " +
                                             std::string(TextOutput::hexText(bits).view()) + ", not 0x" + v.text);
            }
        } else if (v.kind == Value::Kind::OtherNumber && isWholeNumber(v.text)) {
            return fail(fieldPrefix(fieldName_) + excerptOf(v.text, Excerpt::Number) + " does not fit in 64 bits");
        } else {
            return fail(fieldPrefix(fieldName_) + "must be " + expected() + ", not " + describe(v));
        }
        setIntegerValue(entry_.record, *name_.field, static_cast<std::int64_t>(bits));
        return true;
    }

    static bool isWholeNumber(const std::string& text) {
        // A lone "-" is not a number: at least one digit must follow the sign.
        const std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
        return text.size() > start && text.find_first_not_of("0123456789", start) == std::string::npos;
    }
    // A number as written, cut to fit a line.
    static std::string describe(const Value& v) {
        switch (v.kind) {
            case Value::Kind::String: return "the string " + excerptOf(v.text);
            case Value::Kind::Other: return v.text;
            default: return excerptOf(v.text, Excerpt::Number);
        }
    }

    std::span<const std::uint8_t> text_;
    const ReadPosition& position_;
    Where where_ = Where::Start;
    EntryContent entry_;
    // One bit for each slot that nameOf gives out, cleared when an entry starts.
    std::bitset<4 + kProductFields.size()> given_;
    Name name_;
    std::string fieldName_;
    // Starts with the header, which takes up room in the image before any entry does.
    std::int64_t imageSize_ = kHeaderSize;
};

}  // namespace

std::variant<std::vector<EntryContent>, EntryInputError> entriesFromJson(std::span<const std::uint8_t> text,
                                                                         StoredByteBitmaps* storedBytes) {
    // Two inputs that are no JSON at all, said as what they are.
    if (std::all_of(text.begin(), text.end(),
                    [](std::uint8_t c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; })) {
        return EntryInputError{"the input is empty: build reads a JSON array of entries"};
    }
    // The size is compared first, because std::equal reads as many bytes as the magic has.
    if (text.size() >= kiv::sif::kMagic.size() &&
        std::equal(kiv::sif::kMagic.begin(), kiv::sif::kMagic.end(), text.begin())) {
        return EntryInputError{
            "the input is a SIF database, not JSON: kivtool dump --json gives its entries as the JSON build reads"};
    }
    ReadPosition position;
    EntryReader reader(text, position);
    reader.storedBytes = storedBytes;
    // Both ends are given the same position, but the second iterator serves for comparison and is
    // not advanced.
    const bool parsed = nlohmann::json::sax_parse(CountingIterator(text.data(), &position),
                                                  CountingIterator(text.data() + text.size(), &position), &reader);
    // Looked at before `parsed`, because the reader's message says what was wrong and where.
    if (reader.error) {
        return *reader.error;
    }
    if (!parsed) {
        return EntryInputError{"not valid JSON"};
    }
    return std::move(reader.entries);
}

}  // namespace kivtool
