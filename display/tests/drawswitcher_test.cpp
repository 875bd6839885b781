// The drawing interface: forwarding to the engine, the not-supported reports
// by name and their neutral answers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/drawswitcher.h"
#include "display/font/install.h"
#include "nimb_font_fixture.h"
#include "plat/encoding.h"
#include "plat/memory.h"
#include "plat/msgbox.h"
#include "plat/surface.h"

namespace {

// Builds the whole message box text expected for one name, with the Japanese literals passed
// through AnsiText so that they compare equal to what the box received. The second sentence of the
// text is checked only where this helper is used, because Reported() cuts the text off earlier.
std::string Report(const char* name)
{
    return std::string(AnsiText("ドロー関数 ")) + name +
           AnsiText(" はサポートされません。\r\n（このエラーは最初の五回だけ表示されます。）");
}

// The names reported since the last clear.
std::vector<std::string> Reported()
{
    // Names come out in the order the boxes were shown, duplicates included, so callers compare
    // both order and count.
    std::vector<std::string> out;
    // tail stops before the line break and the note about five times, as it only marks where the
    // name ends.
    const std::string head = AnsiText("ドロー関数 "), tail = AnsiText(" はサポートされません。");
    for (const auto& box : plat::test::MessageBoxes()) {
        EXPECT_EQ(box.flags, UINT(MB_OK));
        // rfind with position 0 can match only at the very start, so this is a "starts with" test.
        // The text itself is printed on failure.
        EXPECT_EQ(box.text.rfind(head, 0), 0u) << box.text;
        size_t end = box.text.find(tail);
        // The name is what lies between head and tail. When tail is not found the whole text is
        // pushed instead, so the comparison in the caller fails and shows the odd message.
        out.push_back(end == std::string::npos ? box.text : box.text.substr(head.size(), end - head.size()));
    }
    return out;
}

// Demands four zeros, which is stricter than having no area: {5, 5, 5, 5} is not accepted as a
// neutral answer.
bool IsEmpty(const RECT& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// Every operation with the names it reports without a back-end; forwarded
// ones reach the engine when there is one. Each checks its neutral answer.
struct Op {
    const char* op;
    // In the order of the reports. One call can report more than one name, and a name need not
    // equal op: DrawMeasureBarReserved reports "DrawMeasureBar".
    std::vector<const char*> names;
    // False means the call reports its names even while an engine exists.
    bool forwarded;
    // neutral tells the call which answers to expect: true without a back-end, false with the
    // engine. The expectations sit inside the call, so running it is already a check.
    std::function<void(CDrawSwitcher&, bool neutral)> call;
};

// The table is shared by the test that runs without a back-end and the one that runs with the
// engine, so a new operation needs one row here and the new total in EveryOperationOnce.
const std::vector<Op>& Operations()
{
    // Non-zero on purpose: a rectangle that starts as {1, 2, 3, 4} can pass IsEmpty only if the
    // call really wrote zeros into it. Being static, it can be used in the lambdas without a
    // capture.
    static const RECT filled{1, 2, 3, 4};
    // r is the pointer the call returned and got is the caller's buffer. got is a reference, so it
    // is read here, after the call has filled it, whatever order the arguments were evaluated in.
    auto rect = [](bool neutral, RECT* r, const RECT& got) {
        if (neutral) {
            EXPECT_TRUE(IsEmpty(got));
        }
        EXPECT_NE(r, nullptr);
    };
    // The same check for points, whose callers start from {5, 6} so that an untouched buffer is
    // noticed.
    auto point = [](bool neutral, POINT* p, const POINT& got) {
        if (neutral) {
            EXPECT_TRUE(got.x == 0 && got.y == 0);
        }
        EXPECT_NE(p, nullptr);
    };
    // Built on the first call and kept for the whole run. The rows therefore capture rect and
    // point by value, since those locals are gone once this function returns. Integer answers are
    // 9999 without a back-end, while colours answer 0 and text drawing answers -1. SetColor gives
    // two reports in one call, first for reading the colour and then for setting it.
    static const std::vector<Op> ops = {
        {"Create", {"Create"}, true, [](CDrawSwitcher& s, bool n) { EXPECT_EQ(s.Create(32, nullptr, 0, 0), n ? 9999 : 1); }},
        {"Delete", {"Delete"}, true, [](CDrawSwitcher& s, bool n) { EXPECT_EQ(s.Delete(), n ? 9999 : 1); }},
        {"Select", {"Select"}, true, [](CDrawSwitcher& s, bool n) { EXPECT_EQ(s.Select(nullptr, nullptr), n ? 9999 : 0); }},
        {"UnSelect", {"UnSelect"}, true, [](CDrawSwitcher& s, bool n) { EXPECT_EQ(s.UnSelect(), n ? 9999 : 0); }},
        {"SetSelectMode", {"SetSelectMode"}, true, [](CDrawSwitcher& s, bool n) { EXPECT_EQ(s.SetSelectMode(1, nullptr), n ? 9999 : 0); }},
        {"SetColorID", {"Set Color ID"}, false, [](CDrawSwitcher& s, bool) { s.SetColorID(3); }},
        {"SetColor", {"Get Color COLORREF", "Set Color COLORREF"}, true,
         [](CDrawSwitcher& s, bool n) { EXPECT_EQ(s.SetColor(0xFF), 0u); (void)n; }},
        {"GetColor", {"Get Color COLORREF"}, true, [](CDrawSwitcher& s, bool) { EXPECT_EQ(s.GetColor(), 0u); }},
        {"GetStaffHeight", {"GetStaffHeight"}, true, [](CDrawSwitcher& s, bool n) { EXPECT_EQ(s.GetStaffHeight(), n ? 9999 : 0); }},
        {"GetHeight", {"GetHeight"}, true, [](CDrawSwitcher& s, bool n) { EXPECT_EQ(s.GetHeight(), n ? 9999 : 0); }},
        {"GetDrawRectSpan", {"GetDrawRect"}, true, [rect](CDrawSwitcher& s, bool n) {
             RECT r = filled;
             rect(n, s.GetDrawRectSpan(&r, 1, 10, 10, 20, 20, 32), r);
         }},
        {"GetDrawRect", {"GetDrawRect"}, true, [rect](CDrawSwitcher& s, bool n) {
             RECT r = filled;
             rect(n, s.GetDrawRect(&r, 1, 10, 10, 32), r);
         }},
        {"GetCursorDrawRect", {"GetCursorDrawRect"}, true, [rect](CDrawSwitcher& s, bool n) {
             RECT r = filled;
             rect(n, s.GetCursorDrawRect(&r, 0, 10, 10, 32), r);
         }},
        {"GetDrawInfo", {"GetDrawInfo"}, true, [](CDrawSwitcher& s, bool n) { EXPECT_EQ(s.GetDrawInfo(0), n ? 9999 : 0); }},
        {"IsPrinting", {"IsPrinting"}, true, [](CDrawSwitcher& s, bool n) { EXPECT_EQ(s.IsPrinting(), n ? 9999 : 0); }},
        {"DrawStaff", {"DrawStaff"}, true, [](CDrawSwitcher& s, bool) { s.DrawStaff(0, 10, 0, 0); }},
        {"DrawMeasureBar", {"DrawMeasureBar"}, true, [](CDrawSwitcher& s, bool) { s.DrawMeasureBar(1, 0, nullptr, nullptr, nullptr, nullptr); }},
        {"DrawInterMeasureBar", {"DrawInterMeasureBar"}, true, [](CDrawSwitcher& s, bool) { s.DrawInterMeasureBar(1, 0, 0, 10, 5); }},
        {"DrawMeasureBarReserved", {"DrawMeasureBar"}, false, [](CDrawSwitcher& s, bool) { s.DrawMeasureBarReserved(1, 2, 3, 4); }},
        {"DrawClef", {"DrawClef"}, true, [](CDrawSwitcher& s, bool) { s.DrawClef(0, 0, 0, 0, 0); }},
        {"DrawRest", {"DrawRest"}, true, [](CDrawSwitcher& s, bool) { s.DrawRest(3, 0, 0); }},
        {"DrawStandardNote", {"DrawStandardNote"}, true, [](CDrawSwitcher& s, bool) { s.DrawStandardNote(3, 0, 0, 0, 0); }},
        {"DrawLegerLine", {"DrawLegerLine"}, true, [](CDrawSwitcher& s, bool) { s.DrawLegerLine(0, 0, 50, 0, 0, 0, 0); }},
        {"DrawBreath", {"DrawBreath"}, true, [](CDrawSwitcher& s, bool) { s.DrawBreath(0, 0, 0); }},
        {"DrawDot", {"DrawDot"}, true, [](CDrawSwitcher& s, bool) { s.DrawDot(0, 0, 1); }},
        {"DrawNoteLegerDot", {"DrawNoteLegerDot"}, true, [](CDrawSwitcher& s, bool) { s.DrawNoteLegerDot(3, 0, 0, 0, 0, 1, 0); }},
        {"DrawAbbreviation", {"DrawAbbreviation"}, true, [](CDrawSwitcher& s, bool) { s.DrawAbbreviation(0, 0, 1); }},
        {"DrawAccidental", {"DrawAccidental"}, true, [](CDrawSwitcher& s, bool) { s.DrawAccidental(0, 0, 0, 0); }},
        {"DrawKeySignature", {"DrawKeySignature"}, true, [](CDrawSwitcher& s, bool) { s.DrawKeySignature(0, 0, 0, 8, 2); }},
        {"DrawTimeSignature", {"DrawTimeSignature"}, true, [](CDrawSwitcher& s, bool) { s.DrawTimeSignature(2, 0, 0, 3, 4); }},
        {"DrawStaccato", {"DrawStaccato"}, true, [](CDrawSwitcher& s, bool) { s.DrawStaccato(0, 0, 0); }},
        {"DrawAccent", {"DrawAccent"}, true, [](CDrawSwitcher& s, bool) { s.DrawAccent(0, 0, 0); }},
        {"DrawFermata", {"DrawFermata"}, true, [](CDrawSwitcher& s, bool) { s.DrawFermata(0, 0, 0); }},
        {"DrawDynamicMarks", {"DrawDynamicMarks"}, true, [](CDrawSwitcher& s, bool) { s.DrawDynamicMarks(0, 0, 0); }},
        {"DrawDynamicNote", {"DrawDynamicNote"}, true, [](CDrawSwitcher& s, bool) { s.DrawDynamicNote(0, 0, 0); }},
        {"DrawLineCresc", {"DrawLineCresc"}, true, [](CDrawSwitcher& s, bool) { s.DrawLineCresc(0, 0, 0, 9, 9, 2); }},
        {"DrawCharCresc", {"DrawCharCresc"}, true, [](CDrawSwitcher& s, bool) { s.DrawCharCresc(0, 0, 0, 9, 9, 1); }},
        {"DrawOctaver", {"DrawOctaver"}, true, [](CDrawSwitcher& s, bool) { s.DrawOctaver(0, 0, 0, 9, 9, 0, 1); }},
        {"DrawTrill", {"DrawTrill"}, true, [point](CDrawSwitcher& s, bool n) {
             POINT p{5, 6};
             point(n, s.DrawTrill(&p, 0, 0, 0, 9, 9, 0, 0), p);
         }},
        {"DrawTurnMordent", {"DrawTurnMordent"}, true, [](CDrawSwitcher& s, bool) { s.DrawTurnMordent(0, 0, 0, 0, 0, 0); }},
        {"DrawTremoloSpan", {"DrawTremolo"}, true, [](CDrawSwitcher& s, bool) { s.DrawTremoloSpan(0, 0, 9, 9, 2); }},
        {"DrawTremolo", {"DrawTremolo"}, true, [](CDrawSwitcher& s, bool) { s.DrawTremolo(0, 0, 0, 2); }},
        {"DrawPedalSenza", {"DrawPedalSenza"}, true, [](CDrawSwitcher& s, bool) { s.DrawPedalSenza(0, 0, 0); }},
        {"DrawRepeatSignature", {"DrawRepeatSignature"}, true, [](CDrawSwitcher& s, bool) { s.DrawRepeatSignature(0, 0, 0, 1); }},
        {"DrawRepeatParenthesisNumbers", {"DrawRepeatParenthesis"}, true, [](CDrawSwitcher& s, bool) {
             // A local array is enough, as it lives until the call below returns; the 2 passed
             // after it is its length.
             const int numbers[2] = {1, 2};
             s.DrawRepeatParenthesisNumbers(0, 0, 9, 9, numbers, 2, 0, 1);
         }},
        {"DrawRepeatParenthesis", {"DrawRepeatParenthesis"}, true, [](CDrawSwitcher& s, bool) { s.DrawRepeatParenthesis(0, 0, 9, 9, 1, 0, 1); }},
        {"DrawTempo", {"DrawTempo"}, true, [](CDrawSwitcher& s, bool) { s.DrawTempo(0, 0, 0); }},
        {"DrawMetronome", {"DrawMetronome"}, true, [](CDrawSwitcher& s, bool) { s.DrawMetronome(0, 0, 4, 120, 0); }},
        {"DrawNote", {"DrawNote"}, true, [](CDrawSwitcher& s, bool) { s.DrawNote(3, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0); }},
        {"DrawSmallNote", {"DrawSmallNote"}, true, [](CDrawSwitcher& s, bool) { s.DrawSmallNote(1, 1, 0, 0, 0, -1, 0, 0, 0); }},
        {"DrawBeam", {"DrawBeam"}, true, [](CDrawSwitcher& s, bool) { s.DrawBeam(nullptr); }},
        {"DrawSmallBeam", {"DrawSmallBeam"}, true, [](CDrawSwitcher& s, bool) { s.DrawSmallBeam(nullptr); }},
        {"DrawTuplet", {"DrawTuplet"}, true, [](CDrawSwitcher& s, bool) { s.DrawTuplet(0, 0, 9, 9, 3, 0); }},
        {"DrawLongRest", {"DrawLongRest"}, true, [](CDrawSwitcher& s, bool) { s.DrawLongRest(0, 0, 9, 0, 4); }},
        {"DrawSlurTie", {"DrawSlurTie"}, true, [](CDrawSwitcher& s, bool) { s.DrawSlurTie(0, 0, 9, 0, 4); }},
        {"DrawSystemParenthesis", {"DrawSystemParenthesis"}, true, [](CDrawSwitcher& s, bool) { s.DrawSystemParenthesis(0, 0, 0, 9); }},
        {"DrawArpeggio", {"DrawArpeggio"}, true, [point](CDrawSwitcher& s, bool n) {
             POINT p{5, 6};
             point(n, s.DrawArpeggio(&p, 0, 0, 0), p);
         }},
        {"DrawArpeggioSpan", {"DrawArpeggio"}, true, [point](CDrawSwitcher& s, bool n) {
             // Both arpeggio forms report the same name, so a report alone does not tell which of
             // them was called.
             POINT p{5, 6};
             point(n, s.DrawArpeggioSpan(&p, 0, 0, 0, 9, 0), p);
         }},
        {"DrawPizzicato", {"DrawPizzicato"}, true, [](CDrawSwitcher& s, bool) { s.DrawPizzicato(0, 0); }},
        {"DrawHarmonics", {"DrawHarmonics"}, true, [](CDrawSwitcher& s, bool) { s.DrawHarmonics(0, 0); }},
        {"DrawAufstrich", {"DrawAufstrich"}, true, [](CDrawSwitcher& s, bool) { s.DrawAufstrich(0, 0); }},
        {"DrawAbstrich", {"DrawAbstrich"}, true, [](CDrawSwitcher& s, bool) { s.DrawAbstrich(0, 0); }},
        {"DrawMartellato", {"DrawMartellato"}, true, [](CDrawSwitcher& s, bool) { s.DrawMartellato(0, 0); }},
        {"DrawTavosh", {"DrawTavosh"}, true, [](CDrawSwitcher& s, bool) { s.DrawTavosh(0, 0); }},
        {"DrawSlash1", {"DrawSlash1"}, true, [](CDrawSwitcher& s, bool) { s.DrawSlash1(0, 0); }},
        {"DrawSlash2", {"DrawSlash2"}, true, [](CDrawSwitcher& s, bool) { s.DrawSlash2(0, 0); }},
        {"DrawEndMark", {"DrawEndMark"}, true, [](CDrawSwitcher& s, bool) { s.DrawEndMark(0, 0, 0); }},
        {"DrawImageCursor", {"DrawImageCursor"}, true, [](CDrawSwitcher& s, bool) { s.DrawImageCursor(0, 0, 0); }},
        {"DrawInstrumentIcon", {"DrawInstrumentIcon"}, false, [](CDrawSwitcher& s, bool) { s.DrawInstrumentIcon(1, 2, 3, 4, 5); }},
        {"GetRhythmRectFromMelodyRect", {"GetRhythmRectFromMelodyRect"}, false, [rect](CDrawSwitcher& s, bool n) {
             // Not forwarded, so it also reports in the engine run. There neutral is false and
             // just the returned pointer is checked, not the contents of r.
             RECT r = filled;
             rect(n, s.GetRhythmRectFromMelodyRect(&r, 1, 2, 3, 4), r);
         }},
        {"DrawInstrumentMark", {"DrawInstrumentMark"}, true, [](CDrawSwitcher& s, bool) { s.DrawInstrumentMark(0, 0, "Pf", nullptr); }},
        {"GetDrawInstrumentMarkRect", {"DrawInstrumentMark"}, true, [rect](CDrawSwitcher& s, bool n) {
             // Reports under the name of the drawing call, not its own.
             RECT r = filled;
             rect(n, s.GetDrawInstrumentMarkRect(&r, 0, 0, "Pf", nullptr, 0), r);
         }},
        {"DrawChord", {"DrawChord"}, true, [](CDrawSwitcher& s, bool) { s.DrawChord(0, 0, "C", "m7", nullptr); }},
        {"DrawWaveObject", {"DrawWaveObject"}, true, [](CDrawSwitcher& s, bool) { s.DrawWaveObject(0, 0); }},
        {"GetDrawWaveObjectRect", {"GetDrawWaveObjectRect"}, true, [rect](CDrawSwitcher& s, bool n) {
             RECT r = filled;
             rect(n, s.GetDrawWaveObjectRect(&r, 0, 0, 0), r);
         }},
        {"DrawStamp", {"DrawStamp"}, true, [](CDrawSwitcher& s, bool) { s.DrawStamp(1, 0, 0); }},
        {"DrawVide", {"DrawVide"}, true, [](CDrawSwitcher& s, bool) { s.DrawVide(0, 0); }},
        {"DrawText", {"DrawText"}, true, [](CDrawSwitcher& s, bool n) {
             // With the engine but a null DC the answer is 0, without a back-end it is -1, so the
             // two cases stay distinguishable.
             CString text("a");
             RECT r{};
             EXPECT_EQ(s.DrawText(nullptr, nullptr, &text, &r, 0), n ? -1 : 0); // no DC: nothing drawn
         }},
        {"DrawTextCount", {"DrawText"}, true, [](CDrawSwitcher& s, bool n) {
             RECT r{};
             // A count of -1 means the text ends at its null terminator, as in the Windows
             // DrawText call.
             EXPECT_EQ(s.DrawTextCount(nullptr, nullptr, "a", -1, &r, 0), n ? -1 : 0);
         }},
        {"DrawChordName", {"DrawChordName"}, true, [](CDrawSwitcher& s, bool) { s.DrawChordName(nullptr, nullptr, "C", nullptr); }},
        {"GetDrawChordNameRectSize", {"GetDrawChordNameRectSize"}, true, [rect](CDrawSwitcher& s, bool n) {
             RECT r = filled;
             rect(n, s.GetDrawChordNameRectSize(&r, nullptr, nullptr, "C"), r);
         }},
        {"GetChordNameFontStatic", {"GetChordNameFontStatic"}, true, [](CDrawSwitcher& s, bool n) {
             LOGFONT lf;
             // Fills every byte with a non-zero pattern, so a field or a tail of the face name
             // that the call leaves alone shows up in the memcmp.
             std::memset(&lf, 0x5A, sizeof lf);
             EXPECT_EQ(s.GetChordNameFontStatic(&lf), &lf);
             // Stays all zero for the neutral case; with the engine it is filled with the chord
             // root font. Because it starts zeroed, the bytes after the end of the face name must
             // be zero in lf too.
             LOGFONT want{};
             if (!n)
                 disp::GetChordRootLogFont(&want);
             EXPECT_EQ(std::memcmp(&lf, &want, sizeof lf), 0);
         }},
        {"DrawRehearsalMark", {"DrawRehearsalMark"}, true, [](CDrawSwitcher& s, bool) { s.DrawRehearsalMark(nullptr, nullptr, "A", nullptr, 1); }},
        {"SetDoremiLarge", {"SetDoremiLarge"}, true, [](CDrawSwitcher& s, bool) { s.SetDoremiLarge(TRUE); }},
        {"DrawFingering", {"DrawFingering"}, true, [](CDrawSwitcher& s, bool) {
             // Holds a single entry, so the call gets a list that is neither null nor empty.
             CByteArray fingers;
             fingers.Add(1);
             s.DrawFingering(0, 0, &fingers);
         }},
    };
    return ops;
}

// Adds nothing to the fixture; it gives these tests their own suite name.
class Switcher : public WithNimbFont {};

} // namespace

TEST_F(Switcher, EveryOperationOnce)
{
    // Fails when a row is dropped or added without notice, which the loops over the table could
    // not detect.
    EXPECT_EQ(Operations().size(), 85u);
}

TEST_F(Switcher, WithoutBackEndEveryOperationReportsItsNameAndAnswersNeutral)
{
    for (const Op& op : Operations()) {
        SCOPED_TRACE(op.op);
        // A new switcher for each row, because one switcher stops reporting after five boxes. With
        // a shared one the later rows would find no report at all.
        CDrawSwitcher sw;
        sw.SetDrawKind(DRAWKIND_NONE);
        EXPECT_EQ(sw.GetEngine(), nullptr);
        // Cleared directly before the call, so that the boxes of the previous row are not counted
        // for this one.
        plat::test::ClearMessageBoxes();
        op.call(sw, true);
        // Converted to std::string so that the comparison is by content and not by pointer.
        std::vector<std::string> want(op.names.begin(), op.names.end());
        EXPECT_EQ(Reported(), want);
    }
    // The loop compared just the names. This part checks the complete text once, including the
    // line break and the note in the second sentence.
    CDrawSwitcher sw;
    sw.SetDrawKind(DRAWKIND_NONE);
    plat::test::ClearMessageBoxes();
    sw.DrawStaff(0, 10, 0, 0);
    // An assertion, not an expectation, since the next line reads element 0.
    ASSERT_EQ(plat::test::MessageBoxes().size(), 1u);
    EXPECT_EQ(plat::test::MessageBoxes()[0].text, Report("DrawStaff"));
}

TEST_F(Switcher, WithTheEngineOnlyWhatItLacksReports)
{
    for (const Op& op : Operations()) {
        SCOPED_TRACE(op.op);
        CDrawSwitcher sw;
        // A new switcher already has the engine, without any SetDrawKind call. Nothing is created
        // or selected on it, so forwarded calls must stay silent even in that state.
        ASSERT_EQ(sw.GetDrawKind(), DRAWKIND_NIMB);
        plat::test::ClearMessageBoxes();
        op.call(sw, false);
        // A forwarded row must show no box; the others must report exactly as they do without a
        // back-end.
        if (op.forwarded)
            EXPECT_TRUE(Reported().empty());
        else {
            std::vector<std::string> want(op.names.begin(), op.names.end());
            EXPECT_EQ(Reported(), want);
        }
    }
}

TEST_F(Switcher, FiveReportsAtMostUntilTheKindChanges)
{
    CDrawSwitcher sw;
    // Kept to compare later, when the same kind is set again.
    CDrawNimb* engine = sw.GetEngine();
    ASSERT_NE(engine, nullptr);
    // Never forwarded, even with the engine: they count as well.
    sw.SetColorID(1);
    // The second report. The five are used up by SetColorID, this call, DrawInstrumentIcon,
    // GetRhythmRectFromMelodyRect and the next DrawInstrumentIcon; the last DrawInstrumentIcon is
    // the sixth and shows nothing.
    sw.DrawMeasureBarReserved(1, 2, 3, 4);
    sw.DrawInstrumentIcon(1, 2, 3, 4, 5);
    RECT r{};
    sw.GetRhythmRectFromMelodyRect(&r, 1, 2, 3, 4);
    sw.DrawTempo(0, 0, 0); // forwarded: no report
    sw.DrawInstrumentIcon(1, 2, 3, 4, 5);
    sw.DrawInstrumentIcon(1, 2, 3, 4, 5);
    // "DrawInstrumentIcon" appears twice: the limit counts reports, not different names.
    EXPECT_EQ(Reported(), (std::vector<std::string>{"Set Color ID", "DrawMeasureBar", "DrawInstrumentIcon",
                                                    "GetRhythmRectFromMelodyRect", "DrawInstrumentIcon"}));
    // The same kind changes nothing: the engine stays, the count too.
    sw.SetDrawKind(DRAWKIND_NIMB);
    EXPECT_EQ(sw.GetEngine(), engine);
    // Would be a sixth box if setting the same kind had restarted the count.
    sw.SetColorID(1);
    EXPECT_EQ(plat::test::MessageBoxes().size(), 5u);

    // No back-end: the count starts again.
    sw.SetDrawKind(DRAWKIND_NONE);
    EXPECT_EQ(sw.GetEngine(), nullptr);
    EXPECT_EQ(sw.GetDrawKind(), DRAWKIND_NONE);
    plat::test::ClearMessageBoxes();
    // Seven calls give five boxes, yet all seven answer 9999: the limit silences the message and
    // leaves the answer as it is.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(sw.GetStaffHeight(), 9999);
    EXPECT_EQ(plat::test::MessageBoxes().size(), 5u);
    // Setting the same kind again keeps the count here as well, so the following call adds no
    // sixth box.
    sw.SetDrawKind(DRAWKIND_NONE);
    sw.GetStaffHeight();
    EXPECT_EQ(plat::test::MessageBoxes().size(), 5u);

    // Back to the engine: a new one, and five more reports.
    sw.SetDrawKind(DRAWKIND_NIMB);
    ASSERT_NE(sw.GetEngine(), nullptr);
    EXPECT_EQ(sw.GetDrawKind(), DRAWKIND_NIMB);
    // 0 and not 9999 shows that the answer comes from an engine again, one on which Create has not
    // been called.
    EXPECT_EQ(sw.GetStaffHeight(), 0);
    plat::test::ClearMessageBoxes();
    // The five reports were used up under DRAWKIND_NONE, so a box here proves that this change of
    // kind restarted the count.
    sw.SetColorID(1);
    EXPECT_EQ(plat::test::MessageBoxes().size(), 1u);
}

TEST_F(Switcher, NoEngineWhenItCannotBeMade)
{
    // Must come before the switcher is constructed, because the constructor is what makes the
    // engine.
    plat::FailAllocationAfter(1);
    CDrawSwitcher sw;
    // The failed allocation does not escape from the constructor; the switcher falls back to the
    // state that SetDrawKind(DRAWKIND_NONE) gives, with the same report and the same 9999.
    EXPECT_EQ(sw.GetDrawKind(), DRAWKIND_NONE);
    EXPECT_EQ(sw.GetEngine(), nullptr);
    plat::test::ClearMessageBoxes();
    EXPECT_EQ(sw.Select(nullptr, nullptr), 9999);
    EXPECT_EQ(Reported(), std::vector<std::string>{"Select"});
}

TEST_F(Switcher, ForwardsToTheEngine)
{
    // The score view's mapping: two dots per pixel, scrolled.
    auto dc = std::make_unique<CDC>();
    dc->Attach(plat::CreateRecordingDC());
    // The mode comes first because GDI ignores extents in the fixed modes, and for MM_ISOTROPIC
    // the window extent has to be set before the viewport extent.
    dc->SetMapMode(MM_ISOTROPIC);
    dc->SetWindowExt(2, 2);
    dc->SetViewportExt(1, 1);
    dc->SetWindowOrg(0, 400);
    // A recognisable colour, set before Select so that SetColor can later hand it back as the
    // previous one.
    dc->SetTextColor(0x102030);

    CDrawSwitcher sw;
    // Refers to the switcher's own engine, so both share the selected DC, the size and the colour.
    // It holds only as long as the kind is not changed.
    CDrawNimb& e = *sw.GetEngine();
    EXPECT_EQ(sw.Create(96, nullptr, 7, 8), 1);
    EXPECT_EQ(sw.GetStaffHeight(), 96);
    EXPECT_EQ(sw.Select(dc.get(), nullptr), NIMB_SELECTED);
    // The staff of 96 logical units is 48 pixels on this DC, so the expected height is 4 * 48 =
    // 192.
    EXPECT_EQ(sw.GetHeight(), 4 * 48);
    EXPECT_EQ(sw.GetDrawInfo(6), 2 * e.GlyphWidth(207)); // logical units
    // 48 / 4 = 12 pixels, doubled to 24 because the answer is in logical units.
    EXPECT_EQ(sw.GetDrawInfo(11), 2 * (48 / 4));
    EXPECT_EQ(sw.IsPrinting(), FALSE);
    RECT r{}, want{};
    EXPECT_EQ(sw.GetDrawRect(&r, 14, 100, 200, 0), &r);
    // The expected rectangle comes from the engine itself, so this tests the forwarding of
    // arguments and result, not the geometry.
    e.GetDrawRect(&want, 14, 100, 200, 0);
    EXPECT_EQ(std::memcmp(&r, &want, sizeof r), 0);
    EXPECT_EQ(sw.SetColor(0xFF0000), 0x102030u); // the previous colour
    EXPECT_EQ(sw.GetColor(), 0xFF0000u);

    // What the switcher draws is what the engine draws.
    auto draw = [&](auto&& f) {
        plat::ClearRecords(*dc);
        f();
        return plat::GetRecords(*dc);
    };
    auto same = [&](auto&& viaSwitcher, auto&& direct) {
        auto a = draw(viaSwitcher), b = draw(direct);
        ASSERT_EQ(a.size(), b.size());
        // Two drawings that both produce nothing would compare equal, so an empty result has to
        // fail. The assertions leave only this lambda, not the test.
        ASSERT_FALSE(a.empty());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].op, b[i].op);
            EXPECT_EQ(a[i].text, b[i].text);
            // The colour set through the switcher must reach each record.
            EXPECT_EQ(a[i].textColor, 0xFF0000u);
            for (size_t k = 0; k < a[i].pts.size(); ++k) {
                EXPECT_EQ(a[i].pts[k].x, b[i].pts[k].x);
                EXPECT_EQ(a[i].pts[k].y, b[i].pts[k].y);
            }
        }
    };
    same([&] { sw.DrawStaff(100, 900, 500, 0); }, [&] { e.DrawStaff(100, 900, 500, 0); });
    // 548 is 500 + 96 / 2, the vertical middle of the staff drawn at 500.
    same([&] { sw.DrawNote(5, 300, 548, 0, 0, 0, -1, 0, 0, 0, 0); },
         [&] { e.DrawNote(5, 300, 548, 0, 0, 0, -1, 0, 0, 0, 0); });
    same([&] { sw.DrawKeySignature(1, 200, 548, 4, 3); }, [&] { e.DrawKeySignature(1, 200, 548, 4, 3); });
    auto tops = CWordArray(), heights = CWordArray();
    // One staff: its top at 500 and its height of 96, at the same index in the two arrays.
    tops.Add(500);
    heights.Add(96);
    same([&] { sw.DrawMeasureBar(5, 400, &tops, &heights, nullptr, nullptr); },
         [&] { e.DrawMeasureBar(5, 400, &tops, &heights, nullptr, nullptr); });
    // Staff line at logical 500: device (500 - 400) / 2.
    auto staff = draw([&] { sw.DrawStaff(100, 900, 500, 1); });
    ASSERT_EQ(staff.size(), 1u);
    // 50 is the staff top in pixels and 24 is half of its 48 pixels, so the single line lies at
    // 74. That is logical 548, as (548 - 400) / 2 = 74.
    EXPECT_EQ(staff[0].pts[0].y, 50 + 24);

    // Large syllables: scale_font at 2u/3.
    auto small = draw([&] { sw.DrawStandardNote(3, 300, 548, 0, 1); });
    sw.SetDoremiLarge(TRUE);
    // The same arguments as for small, so the change in size can only come from SetDoremiLarge.
    auto large = draw([&] { sw.DrawStandardNote(3, 300, 548, 0, 1); });
    ASSERT_EQ(small.size(), 2u);
    ASSERT_EQ(large.size(), 2u);
    // In pixels: 48 / 3 = 16 at first, and 2 * 48 / 3 = 32 when large.
    EXPECT_EQ(small[1].fontHeight, 16);
    EXPECT_EQ(large[1].fontHeight, 32);

    // 1 because a DC was selected; in the table, where none is, the engine answers 0.
    EXPECT_EQ(sw.UnSelect(), 1);
    EXPECT_EQ(sw.Delete(), 1);
    EXPECT_TRUE(plat::test::MessageBoxes().empty());
}

TEST_F(Switcher, SpecialFormsForwardAsTheirGeneralOnes)
{
    auto dc = std::make_unique<CDC>();
    dc->Attach(plat::CreateRecordingDC());
    CDrawSwitcher sw;
    CDrawNimb& e = *sw.GetEngine();
    sw.Create(48, nullptr, 0, 0);
    // Drawing needs a selected DC, so the test stops here if there is none.
    ASSERT_EQ(sw.Select(dc.get(), nullptr), NIMB_SELECTED);
    auto draw = [&](auto&& f) {
        plat::ClearRecords(*dc);
        f();
        return plat::GetRecords(*dc);
    };
    // Returns a bool instead of asserting, so that the slur check can also demand a difference. An
    // empty list counts as different, which keeps two calls that draw nothing from passing.
    auto same = [](const std::vector<plat::DcRecord>& a, const std::vector<plat::DcRecord>& b) {
        if (a.size() != b.size() || a.empty())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].op != b[i].op || a[i].text != b[i].text || a[i].pts != b[i].pts)
                return false;
        return true;
    };
    // Slurs and ties are always thickened.
    auto slur = draw([&] { sw.DrawSlurTie(100, 200, 300, 200, 40); });
    EXPECT_TRUE(same(slur, draw([&] { e.DrawSlurTie(100, 200, 300, 200, 40, 1); })));
    // Shows that the last argument really changes the drawing; without this the match above could
    // not tell 1 from 0.
    EXPECT_FALSE(same(slur, draw([&] { e.DrawSlurTie(100, 200, 300, 200, 40, 0); })));
    // An arpeggio at a point is the span from it to itself.
    POINT a{}, b{};
    // Start and end are both (100, 200) in the engine call below, which is what the point form has
    // to produce.
    auto arpeggio = draw([&] { EXPECT_EQ(sw.DrawArpeggio(&a, 100, 200, 1), &a); });
    EXPECT_TRUE(same(arpeggio, draw([&] { e.DrawArpeggioSpan(&b, 100, 200, 100, 200, 1); })));
    EXPECT_EQ(a, b);
    // One ending number is a list of one.
    const int three = 3;
    // The number is passed by address with a count of 1, the list form of the plain 3.
    EXPECT_TRUE(same(draw([&] { sw.DrawRepeatParenthesis(100, 200, 300, 200, 3, 0, 1); }),
                     draw([&] { e.DrawRepeatParenthesisNumbers(100, 200, 300, 200, &three, 1, 0, 1); })));
    // A string object is drawn as its characters.
    CString text("a\nb");
    RECT r{0, 0, 100, 100};
    // The expected 1 contrasts with the 0 the table gets from the engine for a null DC. The line
    // break in the text goes through both ways of calling.
    EXPECT_TRUE(same(draw([&] { EXPECT_EQ(sw.DrawText(dc.get(), nullptr, &text, &r, 0), 1); }),
                     draw([&] { CDrawNimb::DrawTextCount(dc.get(), nullptr, "a\nb", -1, &r, 0); })));
    // Results come back from the engine.
    POINT end{};
    EXPECT_EQ(sw.DrawTrill(&end, 0, 100, 200, 100, 200, 0, 0), &end);
    // The trill starts and ends at the same point, so the end handed back is that point.
    EXPECT_EQ(end, (POINT{100, 200}));
    RECT box{};
    EXPECT_EQ(sw.GetDrawWaveObjectRect(&box, 10, 50, 0), &box);
    // A square of 32 by 32 with its left edge at x = 10 and its bottom at y = 50: 10 + 32 = 42 and
    // 50 - 32 = 18.
    EXPECT_EQ(box, (RECT{10, 18, 42, 50}));
    // Releases the DC from the engine while both still exist.
    sw.UnSelect();
    EXPECT_TRUE(plat::test::MessageBoxes().empty());
}
