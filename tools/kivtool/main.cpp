// kivtool: read, check and write SIF databases, and use the library from the
// command line.
#include <istream>
#include <ostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>
#include <string_view>
#include <vector>
#else
#include <csignal>
#endif

#include "cli.hpp"
#include "native_path.hpp"
#include "standard_streams.hpp"

#ifdef _WIN32
namespace {

// The arguments as the command line spelled them, in UTF-16, held as WTF-8:
// a file name reaches the file it names whatever the ANSI code page lacks.
// (The C runtime's own argv is in the ANSI code page and puts a look-alike,
// "Omega" for "Ωmega", where a character is missing: another file's name.)
std::vector<std::string> wideArguments() {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return arguments;
    }
    for (int i = 0; i < count; ++i) {
        const std::wstring_view argument(wide[i]);
        arguments.push_back(kivtool::wtf8FromUtf16(std::u16string(argument.begin(), argument.end())));
    }
    ::LocalFree(wide);
    return arguments;
}

}  // namespace
#endif

int main(int argc, char** argv) {
    kivtool::DescriptorInput input(0);
    kivtool::DescriptorOutput output(1);
    kivtool::DescriptorOutput errors(2);
    std::istream in(&input);
    std::ostream out(&output);
    std::ostream err(&errors);
    err << std::unitbuf;  // each message as it is said
#ifdef _WIN32
    // Images go through standard input and output byte for byte; text ends
    // its lines as on every other system.
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
    const std::vector<std::string> arguments = wideArguments();
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) {
        pointers.push_back(argument.c_str());
    }
    if (!pointers.empty()) {
        return kivtool::runKivtool(static_cast<int>(pointers.size()), pointers.data(), in, out, err);
    }
#else
    // A reader that goes away is a write that fails with EPIPE, which
    // kivtool answers as a shell expects of a program the pipe ended.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    return kivtool::runKivtool(argc, argv, in, out, err);
}
