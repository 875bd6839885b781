// The qdf verbs that go through the score document: open, title, creator,
// parts, header, set, marks, runtext, geometry, spans, objects, acmp, hit,
// ticks and order.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "score/quelmo_doc.h"

namespace qdf {

// A document that keeps the messages it shows instead of showing them.
class ToolDoc : public CQuelmoDoc {
public:
    int ShowMessageBox(LPCSTR lpszText, UINT nType, UINT nIDHelp) override;
    std::vector<std::string> messages; // UTF-8
};

// "message: ..." lines of what the document said.
void PrintMessages(const ToolDoc& doc, std::ostream& out);
// Opens the score; false after printing what the document said to err.
bool OpenScore(ToolDoc& doc, const std::string& name, std::ostream& err);

// A page, system or other index given on the command line (0..32767); -1
// when it is none.
long Index(const std::string& text);
// A coordinate in dots (-32767..32767); false when the text is none.
bool Coordinate(const std::string& text, int& n);

// The exit code of a document verb, or nothing when args name none.
std::optional<int> RunDocumentVerb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Their lines of the usage text.
std::string DocumentUsage();

} // namespace qdf
