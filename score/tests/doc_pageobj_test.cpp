// The attributes of texts, lines, pictures and stamps of a page.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "plat/bitmap.h"
#include "plat/encoding.h"
#include "plat/memory.h"
#include "plat/msgbox.h"
#include "score/quelmo_doc.h"
#include "score/testing/rich_score.h"
#include "doc_test_util.h"
#include "test_support.h"
#include "test_util.h"

namespace {

using qt::HookDoc;
using qt::HookPath;
using qt::Layout;

// Texts, lines, bitmaps and stamps hang from the page, so a change to one of them is announced
// with the page index alone. Each deeper level of the path stays -1.
const HookPath kPageHook{0, -1, -1, -1, -1};

// Page 0 with one object of each kind, their text and link buffers sized.
void BuildObjects(CQuelmoDoc& doc)
{
    // The objects are made directly on the tune, not through the document's own methods, so
    // building them puts no question to the document's hooks.
    CQuelmoPage* page = doc.GetTune()->InsertPage(0);
    // Eight bytes hold "score" and its terminator, six bytes in all, and are the limit that the
    // buffer test counts against.
    page->InsertText(0)->SetTextSize(8);
    // Must match the four bytes of kData, because SetLineData takes no length and goes by the size
    // of the block.
    page->InsertLine(0)->SetDataSize(4);
    page->InsertBitmap(0);
    page->InsertStamp(0);
    page->m_arTexts[0]->SetLinkSize(16);
    page->m_arLines[0]->SetLinkSize(16);
    page->m_arBitmaps[0]->SetLinkSize(16);
    page->m_arStamps[0]->SetLinkSize(16);
}

// The getters answer NULL when a buffer or an object is absent, and strcmp must not see that, so
// the pointer is tested first.
bool Is(LPCSTR p, const char* want) { return p && std::strcmp(p, want) == 0; }

// One attribute of one object kind: how to write a fixed value and how to tell that it has
// arrived.
struct Row {
    const char* name;
    std::function<BOOL(CQuelmoDoc&, int)> set; // on object nIndex of page 0
    // Reads object 0 whatever index the setter was given, so it is meaningful only after a call
    // with index 0.
    std::function<bool(CQuelmoDoc&)> stored;
    // True when the setter compares first and does nothing for an equal value. The rows marked
    // false replace their buffer on each call, so a repeat still asks the hook once and raises the
    // modified flag.
    bool bCompared = true;
};

// All rows run in order on one document, so a row may rely on what earlier rows left. The bitmap
// data row needs the four bytes sized just before it, and the stamp byte row writes index 1 of the
// three bytes sized just before it.
TEST(DocPageObjects, EverySetterGoesThroughTheProtocolAndRaisesOnlyTheModifiedFlag)
{
    // Static storage lets the lambdas that capture nothing use the array.
    static const BYTE kData[4] = {9, 8, 7, 6};
    // A complete LOGFONT made from the default one, so no field is left undefined when the fonts
    // are compared as a whole.
    const LOGFONT font = [] {
        LOGFONT lf = quelmo::DefaultLogFont();
        std::strcpy(lf.lfFaceName, "Arial");
        lf.lfHeight = -30;
        return lf;
    }();
    using D = CQuelmoDoc;
    // The font lambdas hold a reference to the local font, so the table must not outlive this
    // function. A new setter belongs after the row that sizes its buffer and before the row that
    // resizes it, since resizing a text or link drops the content.
    const Row rows[] = {
        {"text id", [](D& d, int i) { return d.SetTextId(0, i, 5); }, [](D& d) { return d.GetTextId(0, 0) == 5; }},
        {"text rect", [](D& d, int i) { return d.SetTextRect(0, i, RECT{1, 2, 3, 4}); },
         [](D& d) {
             // Left unset on purpose of no check: the getter fills it and returns its address,
             // which is why the result can be dereferenced at once.
             RECT rc;
             return *d.GetTextRect(&rc, 0, 0) == RECT{1, 2, 3, 4};
         }},
        {"text font", [&](D& d, int i) { return d.SetTextFont(0, i, &font); },
         [&](D& d) { return !d.CompareLogFont(d.GetTextFont(0, 0), &font); }},
        {"text colour", [](D& d, int i) { return d.SetTextColor(0, i, 0x123456); },
         [](D& d) { return d.GetTextColor(0, 0) == 0x123456; }},
        {"text layer", [](D& d, int i) { return d.SetTextLayer(0, i, -3); }, [](D& d) { return d.GetTextLayer(0, 0) == -3; }},
        {"text", [](D& d, int i) { return d.SetTextString(0, i, "score"); },
         [](D& d) { return Is(d.GetTextString(0, 0), "score"); }},
        {"text link", [](D& d, int i) { return d.SetTextLink(0, i, "https://a.b/"); },
         [](D& d) { return Is(d.GetTextLink(0, 0), "https://a.b/"); }},
        {"text link type", [](D& d, int i) { return d.SetTextLinkType(0, i, 1); },
         [](D& d) { return d.GetTextLinkType(0, 0) == 1; }},
        {"text size", [](D& d, int i) { return d.SetTextStringSize(0, i, 20); },
         [](D& d) { return d.GetTextStringSize(0, 0) == 20; }, false},
        {"text link size", [](D& d, int i) { return d.SetTextLinkSize(0, i, 30); },
         [](D& d) { return d.GetTextLinkSize(0, 0) == 30; }, false},

        {"line id", [](D& d, int i) { return d.SetLineId(0, i, 6); }, [](D& d) { return d.GetLineId(0, 0) == 6; }},
        {"line start", [](D& d, int i) { return d.SetLineStart(0, i, -10, 70000); },
         [](D& d) {
             // The value 70000 lies past the 16-bit range and -10 below zero, so the row fails if
             // a coordinate is narrowed or loses its sign on the way.
             POINT pt;
             return *d.GetLineStart(&pt, 0, 0) == POINT{-10, 70000};
         }},
        {"line end", [](D& d, int i) { return d.SetLineEnd(0, i, 5, 6); },
         [](D& d) {
             POINT pt;
             return *d.GetLineEnd(&pt, 0, 0) == POINT{5, 6};
         }},
        {"line kind", [](D& d, int i) { return d.SetLineKind(0, i, 7); }, [](D& d) { return d.GetLineKind(0, 0) == 7; }},
        {"line style", [](D& d, int i) { return d.SetLineStyle(0, i, 6); }, [](D& d) { return d.GetLineStyle(0, 0) == 6; }},
        {"line width", [](D& d, int i) { return d.SetLineWidth(0, i, 3); }, [](D& d) { return d.GetLineWidth(0, 0) == 3; }},
        {"line colour", [](D& d, int i) { return d.SetLineColor(0, i, 0xFF); }, [](D& d) { return d.GetLineColor(0, 0) == 0xFF; }},
        {"line setting 1", [](D& d, int i) { return d.SetLineSetting1(0, i, 200); },
         [](D& d) { return d.GetLineSetting1(0, 0) == 200; }},
        {"line fill", [](D& d, int i) { return d.SetLineFillColor(0, i, 0xFF00); },
         [](D& d) { return d.GetLineFillColor(0, 0) == 0xFF00; }},
        {"line setting 2", [](D& d, int i) { return d.SetLineSetting2(0, i, -9); },
         [](D& d) { return d.GetLineSetting2(0, 0) == -9; }},
        {"line data", [](D& d, int i) { return d.SetLineData(0, i, kData); },
         [](D& d) { return std::memcmp(d.GetLineData(0, 0), kData, 4) == 0; }},
        {"line layer", [](D& d, int i) { return d.SetLineLayer(0, i, 2); }, [](D& d) { return d.GetLineLayer(0, 0) == 2; }},
        {"line link", [](D& d, int i) { return d.SetLineLink(0, i, "l"); }, [](D& d) { return Is(d.GetLineLink(0, 0), "l"); }},
        {"line link type", [](D& d, int i) { return d.SetLineLinkType(0, i, 1); },
         [](D& d) { return d.GetLineLinkType(0, 0) == 1; }},
        {"line data size", [](D& d, int i) { return d.SetLineDataSize(0, i, 12); },
         [](D& d) { return d.GetLineDataSize(0, 0) == 12; }, false},
        {"line link size", [](D& d, int i) { return d.SetLineLinkSize(0, i, 4); },
         [](D& d) { return d.GetLineLinkSize(0, 0) == 4; }, false},

        {"bitmap id", [](D& d, int i) { return d.SetBitmapId(0, i, 7); }, [](D& d) { return d.GetBitmapId(0, 0) == 7; }},
        {"bitmap rect", [](D& d, int i) { return d.SetBitmapRect(0, i, RECT{5, 6, 7, 8}); },
         [](D& d) {
             RECT rc;
             return *d.GetBitmapRect(&rc, 0, 0) == RECT{5, 6, 7, 8};
         }},
        {"bitmap layer", [](D& d, int i) { return d.SetBitmapLayer(0, i, 4); },
         [](D& d) { return d.GetBitmapLayer(0, 0) == 4; }},
        {"bitmap link", [](D& d, int i) { return d.SetBitmapLink(0, i, "b"); },
         [](D& d) { return Is(d.GetBitmapLink(0, 0), "b"); }},
        {"bitmap link type", [](D& d, int i) { return d.SetBitmapLinkType(0, i, 1); },
         [](D& d) { return d.GetBitmapLinkType(0, 0) == 1; }},
        {"bitmap data size", [](D& d, int i) { return d.SetBitmapDataSize(0, i, 4); },
         [](D& d) { return d.GetBitmapDataSize(0, 0) == 4; }, false},
        {"bitmap data", [](D& d, int i) { return d.SetBitmapData(0, i, kData); },
         [](D& d) { return std::memcmp(d.GetBitmapData(0, 0), kData, 4) == 0; }},
        {"bitmap link size", [](D& d, int i) { return d.SetBitmapLinkSize(0, i, 2); },
         [](D& d) { return d.GetBitmapLinkSize(0, 0) == 2; }, false},

        {"stamp id", [](D& d, int i) { return d.SetStampId(0, i, 8); }, [](D& d) { return d.GetStampId(0, 0) == 8; }},
        {"stamp code", [](D& d, int i) { return d.SetStampCode(0, i, 88); }, [](D& d) { return d.GetStampCode(0, 0) == 88; }},
        {"stamp data size", [](D& d, int i) { return d.SetStampDataSize(0, i, 3); },
         [](D& d) { return d.GetStampDataSize(0, 0) == 3; }},
        {"stamp data byte", [](D& d, int i) { return d.SetStampDataByte(0, i, 1, 0xAB); },
         [](D& d) { return d.GetStampDataByte(0, 0, 1) == 0xAB; }},
        {"stamp position", [](D& d, int i) { return d.SetStampPosition(0, i, 300, -400); },
         [](D& d) {
             POINT pt;
             return *d.GetStampPosition(&pt, 0, 0) == POINT{300, -400};
         }},
        {"stamp staff height", [](D& d, int i) { return d.SetStampStaffHeight(0, i, 40); },
         [](D& d) { return d.GetStampStaffHeight(0, 0) == 40; }},
        {"stamp setting", [](D& d, int i) { return d.SetStampSetting(0, i, 2); },
         [](D& d) { return d.GetStampSetting(0, 0) == 2; }},
        {"stamp colour", [](D& d, int i) { return d.SetStampColor(0, i, 0xFF0000); },
         [](D& d) { return d.GetStampColor(0, 0) == 0xFF0000; }},
        {"stamp layer", [](D& d, int i) { return d.SetStampLayer(0, i, -1); }, [](D& d) { return d.GetStampLayer(0, 0) == -1; }},
        {"stamp link", [](D& d, int i) { return d.SetStampLink(0, i, "s"); }, [](D& d) { return Is(d.GetStampLink(0, 0), "s"); }},
        {"stamp link type", [](D& d, int i) { return d.SetStampLinkType(0, i, 1); },
         [](D& d) { return d.GetStampLinkType(0, 0) == 1; }},
        {"stamp data reset", [](D& d, int i) { return d.ResetStampData(0, i, 5); },
         [](D& d) { return d.GetStampDataSize(0, 0) == 5 && d.GetStampDataByte(0, 0, 1) == 0; }, false},
        {"stamp link size", [](D& d, int i) { return d.SetStampLinkSize(0, i, 3); },
         [](D& d) { return d.GetStampLinkSize(0, 0) == 3; }, false},
    };
    // Records the hook calls in its calls list, which is what the counts below look at.
    HookDoc doc;
    BuildObjects(doc);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Comes first for each row because the repeated call below only makes sense once the value
        // is stored.
        doc.ExpectRefusedThenWritten([&] { return r.set(doc, 0); }, [&] { return r.stored(doc); }, kPageHook, false);
        // The same value again: nothing asked, nothing raised (the size
        // setters replace their buffer all the same).
        doc.Quiet();
        // Object 0 already holds the row's value here, and the setter reports success whether or
        // not it had anything to do.
        EXPECT_TRUE(r.set(doc, 0));
        // For example, "text id" with 5 again gives no call, while "text size" with 20 again gives
        // one.
        EXPECT_EQ(doc.calls.size(), r.bCompared ? 0u : 1u);
        EXPECT_EQ(doc.IsModified(), r.bCompared ? FALSE : TRUE);
        // Holds for both sorts of row: changing a page object marks the document as modified but
        // not the score as changed.
        EXPECT_FALSE(doc.IsScoreChanged());
        // A missing object.
        doc.Quiet();
        // Index 1 is one past the single object of each kind. The setter finds that out before it
        // asks the hook, unlike the insert and delete methods, which ask first and check the index
        // of the item afterwards.
        EXPECT_FALSE(r.set(doc, 1));
        EXPECT_TRUE(doc.calls.empty());
    }
}

// A missing page and a missing object are treated alike: structures are zeroed, pointers are NULL
// and numbers are 0. Callers therefore can't tell an absent object from one whose value is 0.
TEST(DocPageObjects, GettersOfMissingObjectsAnswerZero)
{
    CQuelmoDoc doc;
    BuildObjects(doc);
    // Starts with ones so that a getter which left the caller's structure untouched would not pass
    // as having zeroed it.
    RECT rc{1, 1, 1, 1};
    POINT pt{1, 1};
    EXPECT_EQ(*doc.GetBitmapRect(&rc, 0, 1), (RECT{}));
    // The call above has zeroed the rectangle, so it is filled again before the next getter is
    // tried, this time with a page that does not exist.
    rc = RECT{1, 1, 1, 1};
    EXPECT_EQ(*doc.GetTextRect(&rc, 1, 0), (RECT{}));
    EXPECT_EQ(*doc.GetLineStart(&pt, 0, 3), (POINT{0, 0}));
    // A negative page index is handled like one past the end.
    EXPECT_EQ(*doc.GetStampPosition(&pt, -1, 0), (POINT{0, 0}));
    // The pointer getters have no empty object to offer, so their callers must test for NULL
    // before reading.
    EXPECT_EQ(doc.GetTextFont(0, 1), nullptr);
    EXPECT_EQ(doc.GetTextString(0, 1), nullptr);
    EXPECT_EQ(doc.GetLineData(0, 1), nullptr);
    EXPECT_EQ(doc.GetBitmapData(0, 1), nullptr);
    EXPECT_EQ(doc.GetStampLink(0, 1), nullptr);
    EXPECT_EQ(doc.GetStampDataSize(0, 1), 0);
    // Stamp 0 does exist here, but no data byte was ever written to it, and the answer is still 0.
    EXPECT_EQ(doc.GetStampDataByte(0, 0, 0), 0);
    EXPECT_EQ(doc.GetLineKind(0, 1), 0);
    EXPECT_EQ(doc.GetBitmapLinkType(0, 1), 0);
    // The counterpart with an object that exists: the size is that of the buffer, 8, although no
    // text has been set.
    EXPECT_EQ(doc.GetTextStringSize(0, 0), 8);
}

// The steps share one document, and each depends on the buffer sizes and texts left by the one
// before, so they can't be reordered freely.
TEST(DocPageObjects, TextsAndLinksFitTheirBuffers)
{
    HookDoc doc;
    BuildObjects(doc);
    doc.Quiet();
    // Seven characters fit a buffer of eight; eight do not, and the setter
    // still answers TRUE with the flag raised.
    EXPECT_TRUE(doc.SetTextString(0, 0, "1234567"));
    EXPECT_STREQ(doc.GetTextString(0, 0), "1234567");
    doc.Quiet();
    // Eight characters and a terminator would need nine bytes. TRUE therefore does not tell the
    // caller that the whole text was stored; reading it back does.
    EXPECT_TRUE(doc.SetTextString(0, 0, "12345678"));
    EXPECT_STREQ(doc.GetTextString(0, 0), "1234567");
    // The flag is up even though the text reads the same as before the call, because the new text
    // differed from the stored one when they were compared.
    EXPECT_TRUE(doc.IsModified());
    // The stored text: no hook, no flag.
    doc.Quiet();
    // Equal to what is stored, so the setter returns before the hook, which is why both the call
    // list and the flag stay clear.
    EXPECT_TRUE(doc.SetTextString(0, 0, "1234567"));
    EXPECT_TRUE(doc.calls.empty());
    EXPECT_FALSE(doc.IsModified());
    // NULL texts are refused.
    EXPECT_FALSE(doc.SetTextString(0, 0, nullptr));
    EXPECT_FALSE(doc.SetTextLink(0, 0, nullptr));
    EXPECT_FALSE(doc.SetStampLink(0, 0, nullptr));
    EXPECT_TRUE(doc.calls.empty());

    // Resizing empties the buffer; size 0 removes it.
    EXPECT_TRUE(doc.SetTextStringSize(0, 0, 4));
    // An empty string, not NULL: a buffer of four bytes exists and holds just a terminator. Size 0
    // below is the case that yields NULL.
    EXPECT_STREQ(doc.GetTextString(0, 0), "");
    EXPECT_TRUE(doc.SetTextLinkSize(0, 0, 0));
    EXPECT_EQ(doc.GetTextLink(0, 0), nullptr);
    doc.Quiet();
    // With no buffer there is nowhere to put the text, yet the call succeeds and the link stays
    // NULL. A size must be set before a link can be kept.
    EXPECT_TRUE(doc.SetTextLink(0, 0, "x"));
    EXPECT_EQ(doc.GetTextLink(0, 0), nullptr);
    EXPECT_TRUE(doc.SetTextLink(0, 0, ""));
    // Negative sizes are refused before anything.
    doc.Quiet();
    EXPECT_FALSE(doc.SetTextStringSize(0, 0, -1));
    EXPECT_FALSE(doc.SetLineLinkSize(0, 0, -5));
    EXPECT_FALSE(doc.SetLineDataSize(0, 0, -1));
    EXPECT_FALSE(doc.SetBitmapDataSize(0, 0, -1));
    // The stamp's two ways of setting a size refuse a negative one just like the text, line and
    // bitmap setters.
    EXPECT_FALSE(doc.SetStampDataSize(0, 0, -1));
    EXPECT_FALSE(doc.ResetStampData(0, 0, -1));
    EXPECT_TRUE(doc.calls.empty());
    // Still the 4 from the resize above, so the refused -1 has not touched the buffer.
    EXPECT_EQ(doc.GetTextStringSize(0, 0), 4);

    // Out of memory in a size setter: the message, FALSE, the old buffer.
    doc.SetTextString(0, 0, "abc");
    // Clears the flag and calls raised by storing "abc", so that the check at the end speaks for
    // the failed resize alone.
    doc.Quiet();
    // Arms the failure for the allocation that the next setter makes.
    plat::FailAllocationAfter(1);
    EXPECT_FALSE(doc.SetTextStringSize(0, 0, 100));
    // Switched off straight after the call so that nothing later in the program fails by accident.
    plat::FailAllocationAfter(0);
    const auto boxes = plat::test::MessageBoxes();
    // Stops the test when the count is wrong, since the lines below read the first box.
    ASSERT_EQ(boxes.size(), 1u);
    // The message is kept in code page 932, so it is converted before it is compared with the
    // UTF-8 literal.
    EXPECT_EQ(plat::Cp932ToUtf8(boxes[0].text), "メモリが足りません。");
    EXPECT_EQ(boxes[0].flags, UINT(MB_SYSTEMMODAL));
    // Size and text both survive, so the new block has to be obtained before the old one is given
    // up. Releasing first would lose "abc" when memory runs out.
    EXPECT_EQ(doc.GetTextStringSize(0, 0), 4);
    EXPECT_STREQ(doc.GetTextString(0, 0), "abc");
    EXPECT_FALSE(doc.IsModified());
}

// Covers the values the setters accept without storing, and how blocks of bytes are compared,
// resized and cleared.
TEST(DocPageObjects, KindsStylesDataAndStampBytes)
{
    HookDoc doc;
    BuildObjects(doc);
    // A kind or style out of range is not stored; the call succeeds.
    doc.SetLineKind(0, 0, 3);
    // Gives kind and style known values, 3 and 2, so that a rejected value shows up as no change.
    doc.SetLineStyle(0, 0, 2);
    doc.Quiet();
    EXPECT_TRUE(doc.SetLineKind(0, 0, 9));
    EXPECT_EQ(doc.GetLineKind(0, 0), 3);
    // The flag follows from the difference between 9 and 3, not from the store, so a rejected kind
    // still marks the document.
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.SetLineStyle(0, 0, 7));
    // The table in the first test stores style 6, so 7 is the first value above the range and -1
    // the first below. A single read afterwards covers both.
    EXPECT_TRUE(doc.SetLineStyle(0, 0, -1));
    EXPECT_EQ(doc.GetLineStyle(0, 0), 2);
    EXPECT_FALSE(doc.IsScoreChanged());

    // Line data: exactly the block's size is compared and copied.
    const BYTE first[6] = {1, 2, 3, 4, 0xEE, 0xEE};
    // Agrees with the first array in the four bytes of the block and differs after them. If more
    // than the block were compared, the call below would count as a change.
    const BYTE same[6] = {1, 2, 3, 4, 0xDD, 0xDD};
    EXPECT_TRUE(doc.SetLineData(0, 0, first));
    doc.Quiet();
    EXPECT_TRUE(doc.SetLineData(0, 0, same));
    EXPECT_TRUE(doc.calls.empty());
    // Refused even though a block exists, so a NULL source can't be used to clear the data.
    EXPECT_FALSE(doc.SetLineData(0, 0, nullptr));
    // Size 0 removes the block altogether, and the getter answers NULL from then on.
    EXPECT_TRUE(doc.SetLineDataSize(0, 0, 0));
    EXPECT_EQ(doc.GetLineData(0, 0), nullptr);
    doc.Quiet();
    EXPECT_TRUE(doc.SetLineData(0, 0, first)); // nothing to copy
    EXPECT_TRUE(doc.calls.empty());

    // Stamp bytes: a new size keeps the bytes, a reset zeroes them, a byte
    // outside the list is no change that succeeds.
    EXPECT_TRUE(doc.SetStampDataSize(0, 0, 2));
    EXPECT_TRUE(doc.SetStampDataByte(0, 0, 0, 0x11));
    EXPECT_TRUE(doc.SetStampDataByte(0, 0, 1, 0x22));
    // Growing from 2 to 4 keeps 0x11 and 0x22 and fills the new places with zeros.
    EXPECT_TRUE(doc.SetStampDataSize(0, 0, 4));
    EXPECT_EQ(doc.GetStampDataByte(0, 0, 1), 0x22);
    EXPECT_EQ(doc.GetStampDataByte(0, 0, 3), 0);
    // Shrinking to 1 cuts from the end: byte 0 keeps 0x11, and byte 1 now lies outside the list
    // and reads as 0.
    EXPECT_TRUE(doc.SetStampDataSize(0, 0, 1));
    EXPECT_EQ(doc.GetStampDataByte(0, 0, 0), 0x11);
    EXPECT_EQ(doc.GetStampDataByte(0, 0, 1), 0);
    doc.Quiet();
    // A byte outside the list reads as 0, and 0x33 differs from that, so the change goes through
    // the hook and raises the flag. Nothing is stored and the list does not grow to reach index 5.
    EXPECT_TRUE(doc.SetStampDataByte(0, 0, 5, 0x33));
    EXPECT_EQ(doc.GetStampDataSize(0, 0), 1);
    EXPECT_TRUE(doc.IsModified());
    doc.Quiet();
    // The same place with value 0 equals what reading it gives, so this counts as no change and
    // the flag stays down.
    EXPECT_TRUE(doc.SetStampDataByte(0, 0, 5, 0));
    EXPECT_FALSE(doc.IsModified());
    // Unlike a new size, a reset does not carry the 0x11 over, so it suits a caller who wants
    // fresh bytes.
    EXPECT_TRUE(doc.ResetStampData(0, 0, 3));
    EXPECT_EQ(doc.GetStampDataByte(0, 0, 0), 0);
    EXPECT_EQ(doc.GetStampDataSize(0, 0), 3);
    EXPECT_TRUE(doc.ResetStampData(0, 0, 0));
    EXPECT_EQ(doc.GetStampDataSize(0, 0), 0);
}

// Edits objects of a filled score through the document, saves it, and reads the result in a second
// document. It shows that the buffers, formats and positions set here reach the file and come
// back.
TEST(DocPageObjects, ChangesSurviveASaveAndReload)
{
    CQuelmoDoc doc;
    quelmo::testing::BuildRichScore(*doc.GetHeader(), *doc.GetTune());
    // The rich score's first picture is a plain DIB, its third decoded from
    // a run-length source: a DIB set through the document replaces it.
    ASSERT_EQ(doc.GetBitmap(0, 2)->m_nFormat, quelmo::kFormatRle);
    // One pixel of 32 bits: a header of 40 bytes, three colour masks of 4 bytes each and 4 bytes
    // of pixel data, 56 bytes in all.
    const std::vector<BYTE> dib32 = Layout()
                                        .i32(40).i32(1).i32(1).i16(1).i16(32).i32(BI_BITFIELDS).i32(4).i32(0).i32(0)
                                        .i32(0).i32(0)
                                        .i32(0xFF0000).i32(0xFF00).i32(0xFF)
                                        .raw({10, 20, 30, 0})
                                        .b;
    // Must come before the data, because SetBitmapData is given no length and relies on the size
    // set here.
    ASSERT_TRUE(doc.SetBitmapDataSize(0, 2, int(dib32.size())));
    ASSERT_TRUE(doc.SetBitmapData(0, 2, dib32.data()));
    // The size asked for was 56. What is kept is the 40-byte header and one row of three bytes
    // padded to four; the masks are gone. Callers must ask for the size again after setting a
    // picture.
    EXPECT_EQ(doc.GetBitmapDataSize(0, 2), 44); // widened to 24 bits
    // The size goes first, since resizing empties the buffer and would wipe a text set earlier.
    ASSERT_TRUE(doc.SetTextStringSize(0, 0, 16));
    ASSERT_TRUE(doc.SetTextString(0, 0, AnsiText("新しい")));
    ASSERT_TRUE(doc.SetTextLayer(0, 0, -2));
    ASSERT_TRUE(doc.SetLineEnd(0, 0, 123, -45));
    ASSERT_TRUE(doc.SetLineKind(0, 1, 5));
    ASSERT_TRUE(doc.SetBitmapRect(0, 0, RECT{1, 2, 30, 40}));
    ASSERT_TRUE(doc.SetStampCode(0, 0, 88));
    // Eight bytes for "http:x", which takes six characters and a terminator.
    ASSERT_TRUE(doc.SetStampLinkSize(0, 0, 8));
    ASSERT_TRUE(doc.SetStampLink(0, 0, "http:x"));
    ASSERT_TRUE(doc.SetStampDataSize(0, 0, 3));
    // Index 2 is the last place in a list of three; one further would succeed without storing
    // anything.
    ASSERT_TRUE(doc.SetStampDataByte(0, 0, 2, 0x5A));
    ASSERT_TRUE(doc.SetStampPosition(0, 0, 640, 480));
    const std::string path = plat::test::TempPath("objects.qdf");
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));

    // A separate document, so nothing read below can be left over from the edited one.
    CQuelmoDoc loaded;
    ASSERT_TRUE(loaded.OnOpenDocument(path.c_str()));
    EXPECT_STREQ(loaded.GetTextString(0, 0), AnsiText("新しい"));
    // The buffer size is saved as well, not just the length of the text, so there is still room
    // for a longer text after loading.
    EXPECT_EQ(loaded.GetTextStringSize(0, 0), 16);
    EXPECT_EQ(loaded.GetTextLayer(0, 0), -2);
    POINT pt;
    EXPECT_EQ(*loaded.GetLineEnd(&pt, 0, 0), (POINT{123, -45}));
    EXPECT_EQ(loaded.GetLineKind(0, 1), 5);
    RECT rc;
    EXPECT_EQ(*loaded.GetBitmapRect(&rc, 0, 0), (RECT{1, 2, 30, 40}));
    // Stops here on a wrong size, because the checks below read the block up to byte 42.
    ASSERT_EQ(loaded.GetBitmapDataSize(0, 2), 44);
    EXPECT_EQ(loaded.GetBitmap(0, 2)->m_nFormat, quelmo::kFormatDib);
    // Offset 14 in a bitmap header is the number of bits per pixel.
    EXPECT_EQ(plat::ReadLE<WORD>(loaded.GetBitmapData(0, 2), 14), 24);
    // The pixel starts right behind the 40-byte header. The three colour bytes are in their old
    // order, and the fourth is left out as row padding.
    EXPECT_EQ(std::vector<BYTE>(loaded.GetBitmapData(0, 2) + 40, loaded.GetBitmapData(0, 2) + 43),
              (std::vector<BYTE>{10, 20, 30}));
    EXPECT_EQ(loaded.GetStampCode(0, 0), 88);
    EXPECT_STREQ(loaded.GetStampLink(0, 0), "http:x");
    EXPECT_EQ(loaded.GetStampDataSize(0, 0), 3);
    EXPECT_EQ(loaded.GetStampDataByte(0, 0, 2), 0x5A);
    EXPECT_EQ(*loaded.GetStampPosition(&pt, 0, 0), (POINT{640, 480}));
    RECT stamp, glyph;
    loaded.GetStampRect(&stamp, 0, 0);
    // The stamp's rectangle is not a stored value to compare with a constant. For code 88 it must
    // equal that of glyph 24 drawn at the stamp's own position and staff height, so the expected
    // value is worked out the same way from the reloaded data.
    loaded.GetGlyphRect(&glyph, 24, 640, 480, loaded.GetStampStaffHeight(0, 0));
    EXPECT_EQ(stamp, glyph);
}

} // namespace
