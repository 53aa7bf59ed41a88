#include <cstdio>

#include "shell/program.hpp"

int main(int argc, char** argv) {
    auto options = orvek::read_program_arguments(argc, argv);
    if (!options) {
        std::fputs("usage: orvek [--automation]\n", stderr);
        return 2;
    }
    return orvek::run_program(*options, orvek::built_in_parts());
}
