// kivtool: read, check and write SIF databases, and use the library from the
// command line.
#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <csignal>
#endif

#include "cli.hpp"

int main(int argc, char** argv) {
#ifdef _WIN32
    // Images go through standard input and output byte for byte.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#else
    // A reader that goes away is a write that fails, reported as such, not
    // a signal that ends kivtool without a word.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    return kivtool::runKivtool(argc, argv, std::cin, std::cout, std::cerr);
}
