// qview: pages of a score as the score view paints them, written as PNG.
//
//     qview [--page N|--all] [--zoom PERCENT] --out FILE.png SCORE.qdf
//
// The score is opened through the score document and shown by a score view in
// a headless frame whose window is one page at the zoom; page N (from 1) or
// every page shown is painted and copied out.
#include <iostream>
#include <string>
#include <vector>

#include "qview_cli.h"

int main(int argc, char** argv)
{
    return qview::Run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
