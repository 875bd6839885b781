// qdf: score files on the command line.
#include <iostream>

#include "qdf_cli.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return qdf::Run(args, std::cout, std::cerr);
}
