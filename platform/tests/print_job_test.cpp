// The print loop of views: the order of the protocol, page ranges, preview
// jobs that write nothing, and PDF files read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plat/dc.h"
#include "plat/document.h"
#include "plat/surface.h"
#include "test_support.h"

namespace {

// A view that logs the protocol and draws one line per page.
class CLogView : public CView {
public:
    UINT nMaxPage = 0; // 0: the length stays unknown
    // FALSE makes the view decline the job in OnPreparePrinting.
    BOOL bPrepare = TRUE;
    std::vector<std::string> log;

    BOOL OnPreparePrinting(CPrintInfo* pInfo) override
    {
        // Logged before the decision, so even a declined job leaves this one entry.
        log.push_back("prepare");
        if (nMaxPage)
            pInfo->SetMaxPage(nMaxPage);
        // When the view declines, DoPreparePrinting is not called at all, and the job's printer DC
        // stays null.
        return bPrepare && DoPreparePrinting(pInfo);
    }
    // "begin?" would mark a DC that is not printing and so break the comparison of the logs.
    void OnBeginPrinting(CDC* pDC, CPrintInfo*) override { log.push_back(pDC->IsPrinting() ? "begin" : "begin?"); }
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) override
    {
        // The base class ends a job of unknown length here, once it is past page 1. That is why
        // such a job logs dc2 but no print2.
        CView::OnPrepareDC(pDC, pInfo);
        log.push_back("dc" + std::to_string(pInfo->m_nCurPage));
    }
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override
    {
        log.push_back("print" + std::to_string(pInfo->m_nCurPage));
        pDC->MoveTo(0, 0);
        pDC->LineTo(100, 100);
    }
    void OnEndPrinting(CDC*, CPrintInfo* pInfo) override { log.push_back(pInfo->m_bPreview ? "end preview" : "end"); }
};

// The sheet is close to A4: 620 / 75 is 8.27 inches and 877 / 75 is 11.69 inches. The path is the
// output file, which the tests look for afterwards.
CPrintInfo Job(const std::string& path)
{
    CPrintInfo info;
    info.m_printer.strOutput = path.c_str();
    info.m_printer.nWidthPx = 620;
    info.m_printer.nHeightPx = 877;
    info.m_printer.nDpi = 75;
    return info;
}

TEST(PrintJob, PagesGoThroughTheProtocolInOrderAndReadBack)
{
    // nMax is the length the view announces, with 0 for unknown; nFrom and nTo are the range asked
    // for, with 0, 0 for no choice.
    struct Case {
        UINT nMax, nFrom, nTo;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {3, 0, 0, {"prepare", "begin", "dc1", "print1", "dc2", "print2", "dc3", "print3", "end"}},
        {3, 2, 3, {"prepare", "begin", "dc2", "print2", "dc3", "print3", "end"}},
        // A range outside the pages falls back to all of them.
        {2, 5, 9, {"prepare", "begin", "dc1", "print1", "dc2", "print2", "end"}},
        // A job of unknown length prints its first page only.
        {0, 0, 0, {"prepare", "begin", "dc1", "print1", "dc2", "end"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const std::string path = plat::test::TempPath("job" + std::to_string(n++) + ".pdf");
        CLogView view;
        view.nMaxPage = c.nMax;
        CPrintInfo info = Job(path);
        info.m_nFromPage = c.nFrom;
        info.m_nToPage = c.nTo;
        const int nPages = plat::RunPrintJob(&view, &info);
        EXPECT_EQ(view.log, c.log);
        // The expected page count is taken from the expected log, so each row states it only once.
        // "prepare" does not start with "print" and is not counted; the range 2 to 3 gives 2.
        const int nPrinted = int(std::count_if(c.log.begin(), c.log.end(),
                                               [](const std::string& s) { return s.rfind("print", 0) == 0; }));
        EXPECT_EQ(nPages, nPrinted);
        EXPECT_EQ(plat::test::CountPdfPageObjects(path), nPrinted);
        // A second, separate reading of the file. An answer of -2 is no page count, so the
        // comparison is skipped then.
        const int nRead = plat::test::ReadPdfPageCount(path);
        if (nRead != -2) {
            EXPECT_EQ(nRead, nPrinted);
        }
        EXPECT_EQ(info.m_hPrinterDC, nullptr); // the job's DC is gone
    }
}

TEST(PrintJob, APreviewDrawsEveryPageAndWritesNoFile)
{
    const std::string path = plat::test::TempPath("preview.pdf");
    CLogView view;
    view.nMaxPage = 2;
    // The job names an output file as a real one would, so its absence afterwards is due to the
    // preview flag alone.
    CPrintInfo info = Job(path);
    info.m_bPreview = TRUE;
    EXPECT_EQ(plat::RunPrintJob(&view, &info), 2);
    EXPECT_EQ(view.log.back(), "end preview");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(PrintJob, CancelledAndFailedJobsAnswerMinusOne)
{
    // No printer chosen: the job stops after OnPreparePrinting.
    {
        CLogView view;
        view.nMaxPage = 1;
        CPrintInfo info;
        EXPECT_EQ(plat::RunPrintJob(&view, &info), -1);
        // With nothing begun, OnEndPrinting is not called either: the log stops at "prepare".
        EXPECT_EQ(view.log, std::vector<std::string>{"prepare"});
    }
    // The view declines.
    {
        CLogView view;
        view.bPrepare = FALSE;
        CPrintInfo info = Job(plat::test::TempPath("declined.pdf"));
        EXPECT_EQ(plat::RunPrintJob(&view, &info), -1);
        EXPECT_FALSE(std::filesystem::exists(plat::test::TempPath("declined.pdf")));
        EXPECT_EQ(info.m_hPrinterDC, nullptr);
    }
    // A file that cannot be written: no pages are drawn.
    {
        CLogView view;
        view.nMaxPage = 1;
        // The folders do not exist. This has to be noticed before OnBeginPrinting, as the log
        // below shows.
        CPrintInfo info = Job(plat::test::TempPath("no/such/folder/x.pdf"));
        EXPECT_EQ(plat::RunPrintJob(&view, &info), -1);
        EXPECT_EQ(view.log, std::vector<std::string>{"prepare"});
    }
}

TEST(PrintJob, PageObjectsAreCountedFromBytesLaidOutByHand)
{
    const std::string path = plat::test::TempPath("hand.pdf");
    // Only the two leaf pages may count. "/Type /Pages" and the catalog's "/Pages" begin with the
    // same letters as "/Page" and must be left out, while object 4 must count although "/Parent"
    // follows with no blank between.
    const std::string pdf = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                            "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
                            "3 0 obj << /Type /Page /Parent 2 0 R >> endobj\n"
                            "4 0 obj << /Type /Page/Parent 2 0 R >> endobj\n%%EOF\n";
    plat::test::WriteFileBytes(path, std::vector<BYTE>(pdf.begin(), pdf.end()));
    EXPECT_EQ(plat::test::CountPdfPageObjects(path), 2);
    // Bytes without a PDF header answer -1, which keeps them apart from a PDF that has no pages.
    plat::test::WriteFileBytes(path, std::vector<BYTE>{'<', 'h', 't', 'm', 'l', '>'});
    EXPECT_EQ(plat::test::CountPdfPageObjects(path), -1);
}

} // namespace
