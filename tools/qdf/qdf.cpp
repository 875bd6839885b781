// qdf: score files on the command line.
#include <iostream>

#include "plat/msgbox.h"

#include "qdf_cli.h"

int main(int argc, char** argv)
{
    // Boxes the platform shows (file errors) go to the terminal.
    plat::SetMessageBoxEcho(true);
    std::vector<std::string> args(argv + 1, argv + argc);
    return qdf::Run(args, std::cout, std::cerr);
}
