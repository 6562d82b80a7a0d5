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
#include <vector>
#else
#include <csignal>
#endif

#include "cli.hpp"
#include "standard_streams.hpp"

#ifdef _WIN32
namespace {

// The arguments in the ANSI code page, as the library's 8-bit paths take
// them, with '?' for each character the code page lacks. (The C runtime's
// own argv puts a look-alike there instead, "Omega" for "Ωmega", which would
// name another file.)
std::vector<std::string> ansiArguments() {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return arguments;
    }
    for (int i = 0; i < count; ++i) {
        BOOL lacking = FALSE;
        const int size = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide[i], -1, nullptr, 0, "?", &lacking);
        std::string argument(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
        ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide[i], -1, argument.data(), size, "?", &lacking);
        argument.resize(argument.find('\0'));
        arguments.push_back(std::move(argument));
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
    const std::vector<std::string> arguments = ansiArguments();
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
