// qview's command line: pages of a score as the score view paints them,
// written as PNG pictures, or printed into a PDF file.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qview {

// qview [--page N|--all] [--zoom PERCENT] --out FILE.png SCORE.qdf
// qview --pdf FILE.pdf [--part N] SCORE.qdf: printed through the view.
// Answers the exit code: 0 written, 1 the score or a picture failed, 2 bad
// arguments; every failure is one line on err.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The picture of page nPage (from 1) of an --all run: FILE-N.png for
// FILE.png (the page number before the extension, or at the end without one).
std::string PagePicturePath(const std::string& out, int nPage);

} // namespace qview
