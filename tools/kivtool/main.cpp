// kivtool: read, check and write SIF databases, and use the library from the
// command line.
#include <iostream>

#include "cli.hpp"

int main(int argc, char** argv) {
    return kivtool::runKivtool(argc, argv, std::cout, std::cerr);
}
