// version: the library's version record, as GetKivVersion fills it.
#include <memory>

#include "commands.hpp"
#include "json_writer.hpp"
#include "messages.hpp"

namespace kivtool {

namespace {

// A fixed-width text field up to its first NUL, never past its end.
template <std::size_t N>
std::string_view textOf(const char (&field)[N]) {
    std::size_t length = 0;
    while (length < N && field[length] != '\0') {
        ++length;
    }
    return {field, length};
}

int runVersion(bool json, std::ostream& out, std::ostream& err) {
    KivVersion v{};
    const KivResult result = GetKivVersion(&v);
    if (result != KIV_OK) {
        return printFailure(err, resultLabel(result) + ": the library gave no version record");
    }
    TextOutput text(out);
    if (json) {
        JsonWriter w(text);
        auto numbers = [&w](const char* name, const std::int32_t* parts) {
            w.key(name).array();
            for (int i = 0; i < 4; ++i) {
                w.number(parts[i]);
            }
            w.end();
        };
        w.object().key("productName").string(textOf(v.productName));
        numbers("productVersion", v.productVersion);
        w.key("productVersionString").string(textOf(v.productVersionString));
        w.key("originalFileName").string(textOf(v.originalFileName)).key("internalName").string(textOf(v.internalName));
        numbers("fileVersion", v.fileVersion);
        w.key("fileBuildType").number(v.fileBuildType).key("fileVersionString").string(textOf(v.fileVersionString));
        w.key("locale").string(textOf(v.locale)).key("companyName").string(textOf(v.companyName));
        w.key("description").string(textOf(v.description)).key("copyright").string(textOf(v.copyright));
        w.end().finish();
        return kExitOk;
    }
    auto dotted = [](const std::int32_t* parts) {
        return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
               std::to_string(parts[3]);
    };
    const std::pair<const char*, std::string> lines[] = {
        {"structureSize", std::to_string(v.structureSize)},
        {"productName", std::string(textOf(v.productName))},
        {"productVersion", dotted(v.productVersion)},
        {"productVersionString", std::string(textOf(v.productVersionString))},
        {"originalFileName", std::string(textOf(v.originalFileName))},
        {"internalName", std::string(textOf(v.internalName))},
        {"fileVersion", dotted(v.fileVersion)},
        {"fileBuildType", std::to_string(v.fileBuildType)},
        {"fileVersionString", std::string(textOf(v.fileVersionString))},
        {"locale", std::string(textOf(v.locale))},
        {"companyName", std::string(textOf(v.companyName))},
        {"description", std::string(textOf(v.description))},
        {"copyright", std::string(textOf(v.copyright))},
    };
    for (const auto& [name, value] : lines) {
        text.put(std::string(name) + ": " + value + "\n");
    }
    return kExitOk;
}

}  // namespace

Command versionCommand() {
    auto json = std::make_shared<bool>(false);
    return {"version",
            "Print the library's version record, one field a line",
            {},
            {{"--json", "One JSON object with the Java field names", json.get()}},
            {},
            {},
            [json](CommandStreams& streams) { return runVersion(*json, streams.out, streams.err); }};
}

}  // namespace kivtool
