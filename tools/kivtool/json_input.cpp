#include "json_input.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <bitset>
#include <cstring>
#include <cctype>
#include <iterator>
#include <limits>
#include <optional>

#include "messages.hpp"
#include "fields.hpp"
#include "sif_image.hpp"
#include "standard_streams.hpp"
#include "text_output.hpp"

namespace kivtool {

namespace {

// The input as the parser reads it, a block at a time, counting lines and
// keeping the last bytes read, so that a message can say where and what
// came before.
class Source {
public:
    explicit Source(std::istream& in) noexcept : in_(in) {}

    // The next byte, or -1 at the end or after a failed read.
    int next() {
        if (at_ == end_ && !refill()) {
            return -1;
        }
        const auto c = static_cast<unsigned char>(*at_++);
        recent_[consumed_++ % recent_.size()] = static_cast<char>(c);
        if (c == '\n') {
            ++lines_;
            previousLineStart_ = std::exchange(lineStart_, consumed_);
        } else if (c > ' ') {
            anyText_ = true;
        }
        return c;
    }
    // The first bytes of the input, read ahead without consuming them.
    std::string_view start() {
        if (at_ == end_) {
            refill();
        }
        return {at_, static_cast<std::size_t>(end_ - at_)};
    }
    // The line an offset of at most one byte ago is on, and its column.
    [[nodiscard]] std::pair<std::size_t, std::size_t> lineAndColumn(std::size_t offset) const noexcept {
        const bool onThisLine = offset >= lineStart_;
        const std::size_t start = onThisLine ? lineStart_ : previousLineStart_;
        return {onThisLine ? lines_ + 1 : lines_, offset > start ? offset - start : 1};
    }
    [[nodiscard]] std::size_t line() const noexcept { return lines_ + 1; }
    [[nodiscard]] std::size_t consumed() const noexcept { return consumed_; }
    // The byte at `offset` (one of the last 64 read), and the last byte
    // before the word it ends (a number, a literal) that is not white space;
    // 0 for what is not there.
    [[nodiscard]] std::pair<char, char> around(std::size_t offset) const noexcept {
        auto byteAt = [&](std::size_t at) {
            return at < consumed_ && at + recent_.size() >= consumed_ ? recent_[at % recent_.size()] : '\0';
        };
        const char stop = byteAt(offset);
        auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '+'; };
        std::size_t at = offset;
        while (at > 0 && isWord(byteAt(at)) && isWord(byteAt(at - 1))) {
            --at;
        }
        while (at > 0) {
            const char c = byteAt(--at);
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
                return {stop, c};
            }
        }
        return {stop, '\0'};
    }
    [[nodiscard]] bool anyText() const noexcept { return anyText_; }
    [[nodiscard]] int failure() const noexcept { return failure_; }
    [[nodiscard]] bool failed() const noexcept { return failed_; }

    // What the parser iterates over: compared with the end, it reads ahead.
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char*;
        using reference = char;

        explicit Iterator(Source* source) noexcept : source_(source) {}
        char operator*() const noexcept { return static_cast<char>(source_->current_); }
        Iterator& operator++() {
            source_->current_ = -2;
            return *this;
        }
        bool operator==(const Iterator& other) const {
            if (source_ != nullptr && source_->current_ == -2) {
                source_->current_ = source_->next();
            }
            const bool atEnd = source_ == nullptr || source_->current_ == -1;
            const bool otherAtEnd = other.source_ == nullptr || other.source_->current_ == -1;
            return atEnd == otherAtEnd;
        }
        bool operator!=(const Iterator& other) const { return !(*this == other); }

    private:
        Source* source_;
    };

private:
    bool refill() {
        if (failed_) {
            return false;
        }
        in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        if (in_.bad()) {
            failure_ = streamError(in_);
            failed_ = true;
            return false;
        }
        at_ = buffer_.data();
        end_ = at_ + in_.gcount();
        return at_ != end_;
    }

    std::istream& in_;
    std::array<char, std::size_t{1} << 16U> buffer_{};
    const char* at_ = buffer_.data();
    const char* end_ = buffer_.data();
    std::array<char, 64> recent_{};
    std::size_t consumed_ = 0;
    std::size_t lines_ = 0;
    std::size_t lineStart_ = 0;
    std::size_t previousLineStart_ = 0;
    int current_ = -2;  // the byte the iterator is at; -2: not read yet
    int failure_ = 0;
    bool failed_ = false;
    bool anyText_ = false;
};

struct Range {
    std::int64_t low;
    std::int64_t high;
};

Range rangeOf(FieldKind kind) {
    return kind == FieldKind::Int16
               ? Range{std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()}
               : Range{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
}

std::optional<unsigned> hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
        return static_cast<unsigned>((c | 0x20) - 'a' + 10);
    }
    return std::nullopt;
}

// A bitmap's text: "0x" and 1 to 16 hex digits of its value, or 16 hex
// digits of its bytes in stored order.
std::optional<std::uint64_t> bitmapFromText(const std::string& text) {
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
        digits = (digits << 4U) | *digit;
    }
    if (isValue) {
        return digits;
    }
    // Bytes in stored order: the first pair is the lowest byte of the value.
    std::uint64_t value = 0;
    for (unsigned byte = 0; byte < 8; ++byte) {
        value |= ((digits >> (56U - 8U * byte)) & 0xFFU) << (8U * byte);
    }
    return value;
}

// What build reads in an entry: key, length, index and offset (ignored), or
// a field; `slot` is which bit of "already given" it has.
struct Name {
    enum class Extra : std::uint8_t { Key, Length, Ignored, None } extra = Extra::None;
    const ProductField* field = nullptr;
    std::size_t slot = 0;
    std::string_view text;  // the name as given (a literal: nothing copied for each field)
};

std::optional<Name> nameOf(const std::string& text) {
    static constexpr std::pair<std::string_view, Name::Extra> kExtras[] = {
        {"key", Name::Extra::Key}, {"length", Name::Extra::Length}, {"index", Name::Extra::Ignored},
        {"offset", Name::Extra::Ignored}};
    for (std::size_t i = 0; i < std::size(kExtras); ++i) {
        if (kExtras[i].first == text) {
            return Name{kExtras[i].second, nullptr, i, kExtras[i].first};
        }
    }
    if (const ProductField* field = findProductField(text)) {
        return Name{Name::Extra::None, field, std::size(kExtras) + static_cast<std::size_t>(field - kProductFields.data()),
                    field->name};
    }
    return std::nullopt;
}

// A JSON value as one of the parser's events gave it.
struct Value {
    enum class Kind : std::uint8_t { Signed, Unsigned, OtherNumber, String, Other } kind;
    std::int64_t signedValue = 0;
    std::uint64_t unsignedValue = 0;
    std::string text;  // the number as written (not for integers), the string, or a word naming the type

    [[nodiscard]] std::string written() const {
        return kind == Kind::Signed ? std::to_string(signedValue)
               : kind == Kind::Unsigned ? std::to_string(unsignedValue)
                                        : text;
    }
};

// Reads the entries straight from the parser's events into the image.
class EntryReader final : public nlohmann::json::json_sax_t {
public:
    EntryReader(Source& source, JsonImage& built, std::int64_t largest)
        : source_(source), built_(built), largest_(largest) {
        if (std::uint8_t* header = built_.image.append(kHeaderSize)) {
            storeHeader(header);
        }
        InstallerProductInfo record;
        kivInst_InstallerProductInfo_constructor(&record);
        storeEntry(defaults_.data(), 0, kEntryFieldsSize, record);
    }

    std::optional<JsonInputError> error;

    bool null() override { return value({Value::Kind::Other, 0, 0, "null"}); }
    bool boolean(bool b) override { return value({Value::Kind::Other, 0, 0, b ? "true" : "false"}); }
    bool number_integer(number_integer_t v) override { return value({Value::Kind::Signed, v, 0, {}}); }
    bool number_unsigned(number_unsigned_t v) override { return value({Value::Kind::Unsigned, 0, v, {}}); }
    bool number_float(number_float_t /*v*/, const string_t& written) override {
        return value({Value::Kind::OtherNumber, 0, 0, written});
    }
    bool string(string_t& s) override { return value({Value::Kind::String, 0, 0, s}); }
    bool binary(binary_t& /*b*/) override { return value({Value::Kind::Other, 0, 0, "binary"}); }

    bool start_object(std::size_t /*elements*/) override {
        if (where_ != Where::InArray) {
            return container("an object");
        }
        where_ = Where::InEntry;
        last_ = Event::EntryStart;
        key_ = 0;
        length_ = kEntryFieldsSize;
        line_ = source_.line();
        entry_ = defaults_;
        given_.reset();
        return true;
    }
    bool end_object() override {
        // Only an entry's own end comes here: anything nested was refused.
        if (!given_[0]) {
            return fail(entryName() + ", field \"key\": missing");
        }
        if (built_.image.size() + static_cast<std::size_t>(length_) > static_cast<std::size_t>(largest_)) {
            return fail(entryName() + ", field \"length\": the image would exceed " + std::to_string(largest_) +
                        " bytes" + (largest_ == kLargestImage ? ", more than the library reads" : ""));
        }
        std::uint8_t* at = built_.image.append(static_cast<std::size_t>(length_));
        if (at == nullptr) {
            return fail("out of memory after " + countOfEntries(built_.entries));
        }
        std::memcpy(at, entry_.data(), entry_.size());
        std::memset(at + entry_.size(), 0, static_cast<std::size_t>(length_) - entry_.size());
        kiv::sif::storeLittle(at + kiv::sif::kEntryLengthOffset, length_);
        kiv::sif::storeLittle(at + kiv::sif::kEntryKeyOffset, key_);
        built_.keys.add(key_, static_cast<std::uint32_t>(built_.entries));
        built_.lines.push_back(static_cast<std::uint32_t>(line_));
        ++built_.entries;
        where_ = Where::InArray;
        last_ = Event::EntryEnd;
        return true;
    }
    bool start_array(std::size_t /*elements*/) override {
        if (where_ != Where::Start) {
            return container("an array");
        }
        where_ = Where::InArray;
        last_ = Event::ArrayStart;
        return true;
    }
    bool end_array() override {
        where_ = Where::Done;
        return true;
    }
    bool key(string_t& name) override {
        last_ = Event::Key;
        const std::optional<Name> known = nameOf(name);
        if (!known) {
            std::vector<std::string> names{"key", "length"};
            for (const ProductField& field : kProductFields) {
                names.emplace_back(field.name);
            }
            return fail(fieldPrefix(name) + "unknown field" + nearestNameHint(name, names));
        }
        if (given_[known->slot]) {
            return fail(fieldPrefix(name) + "given twice in one entry");
        }
        given_.set(known->slot);
        name_ = *known;
        return true;
    }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::json::exception& ex) override {
        // A number beyond a double's range: the parser refuses it, the
        // field it was given for says why.
        constexpr int kNumberOverflow = 406;
        if (ex.id == kNumberOverflow) {
            return value({Value::Kind::OtherNumber, 0, 0, token});
        }
        // The parser stops at the byte it read last, or one after the input.
        const std::size_t end = std::min(position, source_.consumed());
        const auto [line, column] = source_.lineAndColumn(end);
        return fail("not valid JSON at line " + std::to_string(line) + ", column " + std::to_string(column) +
                    " (byte " + std::to_string(position) + "): " + whatWasExpected(end, end < position));
    }

private:
    enum class Where : std::uint8_t { Start, InArray, InEntry, Done };
    enum class Event : std::uint8_t { None, ArrayStart, EntryStart, Key, Value, EntryEnd };

    // What the parser looked for where it stopped, from what was read last
    // and the byte before the token it stopped at; the two mistakes people
    // make named.
    std::string whatWasExpected(std::size_t end, bool atEnd) const {
        const auto [stop, before] = source_.around(atEnd ? end : end - 1);
        if (!atEnd && before == ',' && (stop == ']' || stop == '}')) {
            return std::string("a comma before '") + stop + "': JSON allows none after the last item";
        }
        std::string expected;
        switch (last_) {
            case Event::None: expected = "'['"; break;
            case Event::ArrayStart: expected = "'{' or ']'"; break;
            case Event::EntryEnd: expected = before == ',' ? "'{'" : "']'"; break;
            case Event::EntryStart: expected = "a field name in double quotes"; break;
            case Event::Key: expected = before == ':' ? "a value" : "':'"; break;
            case Event::Value: expected = before == ',' ? "a field name in double quotes" : "',' or '}'"; break;
        }
        if (atEnd) {
            return "the input ends too soon, where " + expected + " was expected (a missing ']' or '}'?)";
        }
        return "expected " + expected;
    }

    bool fail(std::string message) {
        error = JsonInputError{std::move(message)};
        return false;
    }
    // The entry being read, by its index and the line it starts on.
    std::string entryName() const {
        return "entry " + std::to_string(built_.entries) + " (line " +
               std::to_string(where_ == Where::InEntry ? line_ : source_.line()) + ")";
    }
    std::string fieldPrefix(std::string_view name) const { return entryName() + ", field " + excerptOf(name) + ": "; }
    // An object or array where a value or an entry belongs.
    bool container(const std::string& what) {
        if (where_ == Where::Start) {
            return fail("the input must be a JSON array of entries, not " + what);
        }
        if (where_ == Where::InArray) {
            return fail(entryName() + ": must be a JSON object, not " + what);
        }
        return fail(fieldPrefix(name_.text) + "must be " + expected() + ", not " + what);
    }
    std::string expected() const {
        return name_.field != nullptr && name_.field->kind == FieldKind::Bitmap ? "an integer or a hex string"
                                                                                : "an integer";
    }

    bool value(const Value& v) {
        last_ = Event::Value;
        if (where_ == Where::Start) {
            return fail("the input must be a JSON array of entries, not " + describe(v));
        }
        if (where_ == Where::InArray) {
            return fail(entryName() + ": must be a JSON object, not " + describe(v));
        }
        if (name_.field != nullptr && name_.field->kind == FieldKind::Bitmap) {
            return bitmapValue(v);
        }
        Range range = rangeOf(FieldKind::Int32);
        if (name_.field != nullptr) {
            range = rangeOf(name_.field->kind);
        } else if (name_.extra == Name::Extra::Length) {
            range = {kEntryFieldsSize, std::numeric_limits<std::int32_t>::max()};
        } else if (name_.extra == Name::Extra::Ignored) {
            range = {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
        }
        const auto number = integerIn(v, range);
        if (!number) {
            return false;
        }
        if (name_.field != nullptr) {
            storeValue(entry_.data(), *name_.field, *number);
        } else if (name_.extra == Name::Extra::Key) {
            key_ = static_cast<std::int32_t>(*number);
        } else if (name_.extra == Name::Extra::Length) {
            length_ = static_cast<std::int32_t>(*number);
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
                if (v.unsignedValue <= static_cast<std::uint64_t>(range.high) &&
                    (range.low <= 0 || v.unsignedValue >= static_cast<std::uint64_t>(range.low))) {
                    return static_cast<std::int64_t>(v.unsignedValue);
                }
                break;
            case Value::Kind::OtherNumber:
                if (isWholeNumber(v.text)) {
                    break;  // too large for 64 bits: out of any field's range
                }
                [[fallthrough]];
            default:
                fail(fieldPrefix(name_.text) + "must be " + expected() + ", not " + describe(v));
                return std::nullopt;
        }
        fail(fieldPrefix(name_.text) + excerptOf(v.written(), Excerpt::Number) + " is out of range (" +
             std::to_string(range.low) + " to " + std::to_string(range.high) + ")");
        return std::nullopt;
    }

    bool bitmapValue(const Value& v) {
        std::uint64_t bits = 0;
        if (v.kind == Value::Kind::Signed) {
            bits = static_cast<std::uint64_t>(v.signedValue);
        } else if (v.kind == Value::Kind::Unsigned) {
            bits = v.unsignedValue;
        } else if (v.kind == Value::Kind::String) {
            const auto parsed = bitmapFromText(v.text);
            if (!parsed) {
                return fail(fieldPrefix(name_.text) + excerptOf(v.text) +
                            " is neither 0x and up to 16 hex digits of the value nor 16 hex digits of the bytes");
            }
            bits = *parsed;
            StoredByteBitmaps& stored = built_.storedBytes;
            if (v.text.size() == 16 && ++stored.count <= kStoredByteExamples) {
                stored.first.push_back(fieldPrefix(name_.text) + excerptOf(v.text) + " is " +
                                       TextOutput::hexText(bits) + ", not 0x" + v.text);
            }
        } else if (v.kind == Value::Kind::OtherNumber && isWholeNumber(v.text)) {
            return fail(fieldPrefix(name_.text) + excerptOf(v.text, Excerpt::Number) + " does not fit in 64 bits");
        } else {
            return fail(fieldPrefix(name_.text) + "must be " + expected() + ", not " + describe(v));
        }
        storeValue(entry_.data(), *name_.field, static_cast<std::int64_t>(bits));
        return true;
    }

    static bool isWholeNumber(const std::string& text) {
        const std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
        return text.size() > start && text.find_first_not_of("0123456789", start) == std::string::npos;
    }
    // A value as written, cut to fit a line.
    static std::string describe(const Value& v) {
        switch (v.kind) {
            case Value::Kind::String: return "the string " + excerptOf(v.text);
            case Value::Kind::Other: return v.text;
            default: return excerptOf(v.written(), Excerpt::Number);
        }
    }

    Source& source_;
    JsonImage& built_;
    std::int64_t largest_;
    Where where_ = Where::Start;
    Event last_ = Event::None;
    std::int32_t key_ = 0;
    std::int32_t length_ = kEntryFieldsSize;
    std::size_t line_ = 1;
    std::array<std::uint8_t, kEntryFieldsSize> entry_{};     // the entry being read, its fields in stored order
    std::array<std::uint8_t, kEntryFieldsSize> defaults_{};  // an entry of the record's defaults
    std::bitset<4 + kProductFields.size()> given_;
    Name name_;
};

}  // namespace

std::variant<JsonImage, JsonInputError, FileError> imageFromJson(std::istream& in, const std::string& name,
                                                                 std::int64_t largest) {
    Source source(in);
    // An input that is a SIF image is said as what it is.
    if (source.start().starts_with(kiv::sif::kMagic)) {
        return JsonInputError{
            "the input is a SIF database, not JSON: kivtool dump --json gives its entries as the JSON build reads"};
    }
    JsonImage built;
    EntryReader reader(source, built, largest);
    const bool parsed = nlohmann::json::sax_parse(Source::Iterator(&source), Source::Iterator(nullptr), &reader);
    if (source.failed()) {
        return FileError{"cannot read " + name + ": " + sys::reasonOf(source.failure())};
    }
    if (!source.anyText()) {
        return JsonInputError{"the input is empty: build reads a JSON array of entries"};
    }
    if (reader.error) {
        return *reader.error;
    }
    if (!parsed) {
        return JsonInputError{"not valid JSON"};
    }
    return built;
}

}  // namespace kivtool
