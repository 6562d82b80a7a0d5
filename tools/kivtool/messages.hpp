// kivtool's one scheme for what it says on standard error:
// "kivtool: error: ..." and "kivtool: warning: ...", one line each, with
// no more of the user's input echoed than fits a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "exit_status.hpp"
#include "kiveu.h"

namespace kivtool {

inline void printError(std::ostream& err, std::string_view text) {
    err << "kivtool: error: " << text << '\n';
}

inline void printWarning(std::ostream& err, std::string_view text) {
    err << "kivtool: warning: " << text << '\n';
}

// Says `text` as kivtool's error; gives the exit status of a failed command.
inline int printFailure(std::ostream& err, std::string_view text) {
    printError(err, text);
    return kExitFailed;
}

// How a file argument is named in messages: "-" is standard input (or, for
// build -o, standard output).
std::string inputName(std::string_view name);

// How a message shows a piece of the user's input: at most about `most`
// characters of it as shown (a text's escapes count), a longer one cut at a
// character boundary, ending in
// "..." and saying how long it was ("(N characters)", or for a number
// "(N digits)"). Text is quoted as a JSON string, control characters
// escaped, so the line stays one line; a number is shown as it is.
enum class Excerpt : std::uint8_t { Text, Number };
std::string excerptOf(std::string_view text, Excerpt kind = Excerpt::Text, std::size_t most = 40);

// "WHAT: A; B; C; and N more": the first few of `count` cases, each in
// words, and how many more there are.
std::string withExamples(std::string what, const std::vector<std::string>& first, std::size_t count);

// " (did you mean NAME?)" for the name among `known` nearest to `given`, if
// one is near enough to be what was meant; "" otherwise. Only names of
// about the given one's length are compared: a long text costs nothing.
std::string nearestNameHint(std::string_view given, const std::vector<std::string>& known);

// A result code as a message names it: "KIV_ERR_NOT_FOUND (16)", an
// unknown code "unknown result code (N)".
std::string resultLabel(KivResult result);
// What the code means for a lookup of `key` in `file`: "no entry carries key 42".
std::string resultMessage(KivResult result, const std::string& file, std::int32_t key);

// "1 entry", "3 entries"; "1 key", "2 keys".
std::string countOf(std::size_t count, std::string_view one, std::string_view many);
inline std::string countOfEntries(std::size_t count) {
    return countOf(count, "entry", "entries");
}

}  // namespace kivtool
