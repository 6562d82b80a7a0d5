/*
 * Renders one version record in two forms, labelled lines and a JSON object. Both take text fields
 * through the same bounded conversion, but version numbers differ: the lines join the four parts
 * with dots, while JSON keeps them as an array of numbers. The structure size appears only in the
 * lines.
 */
#include "version_output.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace kivtool {

namespace {

// A fixed-width text field up to its first NUL, never past its end.
template <std::size_t N>
std::string text(const char (&field)[N]) {
    std::size_t length = 0;
    while (length < N && field[length] != '\0') {
        ++length;
    }
    return std::string(field, length);
}

std::string dotted(const std::int32_t (&parts)[4]) {
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
           std::to_string(parts[3]);
}

}  // namespace

void printVersion(std::ostream& out, const KivVersion& v) {
    out << "structureSize: " << v.structureSize << '\n'
        << "productName: " << text(v.productName) << '\n'
        << "productVersion: " << dotted(v.productVersion) << '\n'
        << "productVersionString: " << text(v.productVersionString) << '\n'
        << "originalFileName: " << text(v.originalFileName) << '\n'
        << "internalName: " << text(v.internalName) << '\n'
        << "fileVersion: " << dotted(v.fileVersion) << '\n'
        << "fileBuildType: " << v.fileBuildType << '\n'
        << "fileVersionString: " << text(v.fileVersionString) << '\n'
        << "locale: " << text(v.locale) << '\n'
        << "companyName: " << text(v.companyName) << '\n'
        << "description: " << text(v.description) << '\n'
        << "copyright: " << text(v.copyright) << '\n';
}

// The ordered type keeps keys in the order they are inserted, so the order of these assignments is
// the order of the output.
nlohmann::ordered_json versionToJson(const KivVersion& v) {
    auto numbers = [](const std::int32_t(&parts)[4]) { return std::vector<std::int32_t>(parts, parts + 4); };
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["productName"] = text(v.productName);
    out["productVersion"] = numbers(v.productVersion);
    out["productVersionString"] = text(v.productVersionString);
    out["originalFileName"] = text(v.originalFileName);
    out["internalName"] = text(v.internalName);
    out["fileVersion"] = numbers(v.fileVersion);
    out["fileBuildType"] = v.fileBuildType;
    out["fileVersionString"] = text(v.fileVersionString);
    out["locale"] = text(v.locale);
    out["companyName"] = text(v.companyName);
    out["description"] = text(v.description);
    out["copyright"] = text(v.copyright);
    return out;
}

}  // namespace kivtool
