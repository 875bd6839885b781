// The control driven as a page's script drives it: through its class
// factory and its dispatch interface, inside a host window, with the
// library loaded as a container loads it.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "control/virlan_app.h"
#include "control/virlan_ctrl.h"
#include "control/virlan_doc.h"
#include "control/virlan_frame.h"
#include "control/virlan_view.h"
#include "plat/datapath.h"
#include "plat/encoding.h"
#include "plat/mmsystem.h"
#include "plat/module.h"
#include "plat/msgbox.h"
#include "plat/profile.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "plat/menu.h"
#include "plat/shellapi.h"
#include "plat/time.h"
#include "score/quelmo_io.h"
#include "score/testing/rich_score.h"
#include "test_support.h"

namespace {

// The library is found from the address of one of its own functions, so its file name is not
// written here. SetUp then loads that same path as a container would.
std::string LibraryPath()
{
    // With these flags the second argument is taken as an address inside the module instead of a
    // name, and the module's reference count stays as it was, so nothing has to be freed here.
    HMODULE h = nullptr;
    char buf[MAX_PATH] = {};
    GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                      reinterpret_cast<LPCSTR>(&DllRegisterServer), &h);
    GetModuleFileName(h, buf, MAX_PATH);
    return buf;
}

// A score file written by the model's own store; creator as given.
std::string WriteScore(const std::string& name, const char* creator = nullptr)
{
    CQuelmoHeader header;
    CQuelmoTune tune;
    quelmo::testing::BuildRichScore(header, tune, quelmo::testing::CompactShape());
    // Without a creator the field keeps what BuildRichScore put there. A given one replaces the
    // whole field: it is cleared first so no old characters trail behind a shorter name, and a
    // longer one is cut at the field's size.
    if (creator) {
        std::memset(header.m_szCreator, 0, sizeof(header.m_szCreator));
        std::memcpy(header.m_szCreator, creator, std::min(std::strlen(creator), sizeof(header.m_szCreator)));
    }
    const std::vector<BYTE> bytes = quelmo::StoreScore(header, tune);
    const std::string path = plat::test::TempPath(name);
    plat::test::WriteFileBytes(path, bytes);
    return path;
}

// Event sink that notes down the ready state sent with each change, in order of arrival. It lives
// on a test's stack and its counts are fixed numbers, so Release never deletes it. A test must
// call Unadvise before its sink goes out of scope, because the control lives on until TearDown.
struct Sink final : IDispatch {
    std::vector<LONG> readyStates;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetIDsOfNames(LPCSTR, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID id, WORD, const VARIANT* pArgs, UINT nArgs, VARIANT*) override
    {
        // Other events and other argument counts are accepted and ignored, so the list holds ready
        // states and nothing else.
        if (id == DISPID_READYSTATECHANGE && nArgs == 1)
            readyStates.push_back(pArgs[0].lVal);
        return S_OK;
    }
};

// Two clocks are at work here. Timers and playing follow the test clock, which Run moves on, while
// downloads run on real threads and are awaited in real time by WaitReady. A test on a downloaded
// score therefore needs both: WaitReady for the data, then Run for the timer that opens it.
class ControlTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Chosen before any control exists, so that the MIDI a control sends lands in the capture
        // lists the tests read.
        plat::SetMidiSetting("devices", "backends", "capture");
        plat::test::UseTestClock(true, 1000);
        // This load is paired with FreeLibrary in TearDown. If an assertion fails in SetUp, the
        // test body is skipped but TearDown still runs.
        m_hLib = LoadLibrary(LibraryPath().c_str());
        ASSERT_NE(m_hLib, nullptr) << plat::LastLoadError();
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "ControlTestPage";
        // The result is not looked at: the class is registered again for every test and not
        // unregistered here. The check on the window below is the one that counts.
        RegisterClass(&wc);
        m_hPage = CreateWindowEx(0, "ControlTestPage", "page", WS_OVERLAPPEDWINDOW, 0, 0, 500, 400, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(m_hPage, nullptr);
    }
    void TearDown() override
    {
        // The controls go first, while their parent window and the library are still there, and
        // the messages they leave behind are pumped before the page is destroyed.
        for (CVirlanCtrl* p : m_controls)
            p->Release();
        m_controls.clear();
        plat::test::PumpMessages();
        DestroyWindow(m_hPage);
        // Checked after every test, so a test that lets go of a control itself must also take it
        // out of m_controls, or it would be released twice here.
        EXPECT_FALSE(AfxGetVirlanApp().m_bMidiManagerLoaded) << "the manager goes with the last control";
        FreeLibrary(m_hLib);
        plat::SetMidiSetting("devices", "backends", nullptr);
    }

    // A control made by the class factory, as a container makes it.
    CVirlanCtrl* NewControl()
    {
        IClassFactory* pFactory = nullptr;
        if (FAILED(DllGetClassObject(CLSID_VirlanCtrl, IID_IClassFactory, reinterpret_cast<void**>(&pFactory))))
            return nullptr;
        IDispatch* pDisp = nullptr;
        pFactory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&pDisp));
        // The factory is needed for the one call; the control lives on by the reference
        // CreateInstance returned.
        pFactory->Release();
        // The cast gives the tests the class behind the interface, so they can look at its members
        // as well as its properties. It adds no reference: the one from CreateInstance passes to
        // m_controls, which TearDown releases. A failed creation leaves a null pointer, and the
        // cast returns null for it.
        auto* p = dynamic_cast<CVirlanCtrl*>(static_cast<IDispatch*>(pDisp));
        if (p)
            m_controls.push_back(p);
        return p;
    }
    bool Activate(CVirlanCtrl* p)
    {
        // The control's rectangle is a little smaller than the 500 by 400 page that holds it.
        RECT rc{0, 0, 480, 360};
        return SUCCEEDED(p->DoVerbInPlaceActivate(m_hPage, rc));
    }
    static HRESULT Put(CVirlanCtrl* p, const char* name, const char* value)
    {
        DISPID id = 0;
        if (FAILED(p->GetIDsOfNames(name, &id)))
            return DISP_E_UNKNOWNNAME;
        // Values are handed over as text whatever the property's own type, as a page's parameters
        // are, so the control's conversion is tested too. "wide" for Zoom, for example, must come
        // back as a type mismatch.
        const VARIANT v = VARIANT::Str(value);
        return p->Invoke(id, DISPATCH_PROPERTYPUT, &v, 1, nullptr);
    }
    static CString Get(CVirlanCtrl* p, const char* name)
    {
        DISPID id = 0;
        VARIANT v;
        // A failed lookup or read becomes a text no property is expected to have, so the string
        // comparison in the test fails with a readable value.
        if (FAILED(p->GetIDsOfNames(name, &id)) || FAILED(p->Invoke(id, DISPATCH_PROPERTYGET, nullptr, 0, &v)))
            return CString("<failed>");
        return VariantToText(v);
    }
    static HRESULT Call(CVirlanCtrl* p, const char* name)
    {
        DISPID id = 0;
        if (FAILED(p->GetIDsOfNames(name, &id)))
            return DISP_E_UNKNOWNNAME;
        return p->Invoke(id, DISPATCH_METHOD, nullptr, 0, nullptr);
    }
    // Pumps (the downloads run on their own threads) until the ready state
    // is complete or a few seconds passed.
    static bool WaitReady(CVirlanCtrl* p)
    {
        // Real time, because the test clock stands still while the download threads work. The
        // limit is ten seconds.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            plat::test::PumpMessages();
            // Both must hold: the ready state the page sees and the end of the source's own work.
            // Pumping comes before the check, so that what a download thread has posted is handled
            // first.
            if (p->GetReadyState() == READYSTATE_COMPLETE && p->m_src.IsDone())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    static void Run(DWORD ms)
    {
        // Time moves in steps of 10 ms with the messages pumped after each, so timers fire in
        // their order instead of all at the end. A length that is no multiple of ten is rounded
        // up: Run(25) makes three steps and moves the clock by 30 ms.
        for (DWORD t = 0; t < ms; t += 10) {
            plat::test::AdvanceClockWithTimers(10);
            plat::test::PumpMessages();
        }
    }

    HMODULE m_hLib = nullptr;
    HWND m_hPage = nullptr;
    // One reference per control, given back in TearDown.
    std::vector<CVirlanCtrl*> m_controls;
};

TEST_F(ControlTest, ZoomStepsAndTheStoredZoomAgree)
{
    CVirlanCtrl* p = NewControl();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(Activate(p));
    struct Case {
        const char* start;
        const char* method;
        const char* result;
    };
    // A step is 25, and the limit is tested on the zoom before the step, not on the result. So 240
    // may go to 265, past 250, while 250 itself stays. Downwards 30 goes to 5, but 25 and 5 stay.
    // The last case also shows that method names are found in any letter case.
    const Case cases[] = {
        {"100", "ZoomIn", "125"}, {"240", "ZoomIn", "265"}, {"250", "ZoomIn", "250"},
        {"30", "ZoomOut", "5"},   {"25", "ZoomOut", "25"},  {"5", "zoomout", "5"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Put(p, "Zoom", c.start), S_OK);
        ASSERT_EQ(Call(p, c.method), S_OK);
        EXPECT_STREQ(Get(p, "Zoom"), c.result) << c.start << " " << c.method;
        // The view must follow every step, not just the stored property.
        EXPECT_EQ(p->m_pView->m_nViewZoom, std::atoi(c.result));
    }
    // Zooms the view cannot show are not stored as they are.
    EXPECT_EQ(Put(p, "Zoom", "0"), S_OK);
    // Zero and negative values are accepted and raised to 1, so the call reports success although
    // another zoom is stored.
    EXPECT_STREQ(Get(p, "Zoom"), "1");
    EXPECT_EQ(Put(p, "Zoom", "-40"), S_OK);
    EXPECT_STREQ(Get(p, "Zoom"), "1");
    // These two, by contrast, are refused with an error code of their own.
    EXPECT_EQ(Put(p, "Zoom", "99999"), DISP_E_OVERFLOW);
    EXPECT_EQ(Put(p, "Zoom", "wide"), DISP_E_TYPEMISMATCH);
    EXPECT_TRUE(p->IsModified());
}

TEST_F(ControlTest, WithoutAScorePlayStopAndRewDoNothing)
{
    CVirlanCtrl* p = NewControl();
    ASSERT_TRUE(Activate(p));
    // A page may call these before its score has arrived, so they must succeed quietly. An unknown
    // name such as "Fly" is still an error.
    for (const char* m : {"Play", "Stop", "Rew"})
        EXPECT_EQ(Call(p, m), S_OK) << m;
    EXPECT_FALSE(p->m_pView->IsPlaying());
    EXPECT_EQ(Call(p, "Fly"), DISP_E_UNKNOWNNAME);
    // Without a source the state stays at 1, which is READYSTATE_LOADING.
    EXPECT_STREQ(Get(p, "ReadyState"), "1");
}

TEST_F(ControlTest, DataBeforeTheWindowOpensOneSecondAfterCreation)
{
    const std::string score = WriteScore("early.qdf");
    CVirlanCtrl* p = NewControl();
    Sink sink;
    DWORD cookie = 0;
    p->Advise(&sink, &cookie);
    // The container's way of handing over a page's parameters: they are loaded in one go before
    // the control has a window, and the download starts from there.
    CPropertyBag params;
    params.Write("Src", VARIANT::Str(score.c_str()));
    params.Write("Zoom", VARIANT::Str("150"));
    ASSERT_EQ(p->Load(params), S_OK);
    ASSERT_TRUE(WaitReady(p));
    EXPECT_EQ(sink.readyStates, std::vector<LONG>{READYSTATE_COMPLETE});
    // The data is complete but there is no window to show it in, so the open is put off until the
    // control is activated.
    EXPECT_TRUE(p->m_bOpenPending);
    const std::vector<BYTE> copied = plat::test::ReadFileBytes(static_cast<LPCSTR>(p->m_src.m_strTempPath));
    EXPECT_EQ(copied, plat::test::ReadFileBytes(score)) << "the temporary file holds the bytes as they came";

    ASSERT_TRUE(Activate(p));
    // Activation finds the waiting data and starts the late timer, not the one used when data
    // arrives in an open window.
    EXPECT_EQ(p->m_src.m_nTimer, VIRLAN_OPEN_TIMER_LATE);
    // 900 ms leave the score closed, and 200 more make 1100, just past the second the timer takes.
    Run(900);
    EXPECT_FALSE(p->m_pDoc->m_bLoaded) << "not before a second";
    Run(200);
    EXPECT_TRUE(p->m_pDoc->m_bLoaded);
    // The timer clears its number when it has done its work, so the score is not opened a second
    // time.
    EXPECT_EQ(p->m_src.m_nTimer, 0u);
    EXPECT_STREQ(Get(p, "Zoom"), "150");
    EXPECT_EQ(p->m_pView->GetZoom(), 150);
    EXPECT_STREQ(Get(p, "Src"), score.c_str());
    p->Unadvise(cookie);
}

TEST_F(ControlTest, ANewSrcLoadsAgainAndOnlyCompleteDataIsOpened)
{
    const std::string first = WriteScore("first.qdf");
    const std::string second = WriteScore("second.qdf");
    CVirlanCtrl* p = NewControl();
    Sink sink;
    DWORD cookie = 0;
    p->Advise(&sink, &cookie);
    // The container's other way to start: a control with no stored parameters, which gets its
    // source later from the script.
    p->InitNew();
    ASSERT_TRUE(Activate(p));
    ASSERT_EQ(Put(p, "Src", first.c_str()), S_OK);
    ASSERT_TRUE(WaitReady(p));
    // The window was there when the data came, so the ordinary timer runs.
    EXPECT_EQ(p->m_src.m_nTimer, VIRLAN_OPEN_TIMER);
    Run(1100);
    ASSERT_TRUE(p->m_pDoc->m_bLoaded);
    // Kept aside because the next source puts its own path in the member.
    const CString firstTemp = p->m_src.m_strTempPath;

    // The ready state goes back to loading with the new download and the
    // event fires again when it completes.
    ASSERT_EQ(Put(p, "Src", second.c_str()), S_OK);
    // This wait works only because setting Src has already put the ready state back. If it still
    // said complete from the first score, the wait could end too early.
    ASSERT_TRUE(WaitReady(p));
    EXPECT_EQ(sink.readyStates, (std::vector<LONG>{READYSTATE_COMPLETE, READYSTATE_COMPLETE}));
    EXPECT_NE(p->m_src.m_strTempPath, firstTemp);
    EXPECT_FALSE(std::filesystem::exists(static_cast<LPCSTR>(firstTemp))) << "the old temporary file is gone";

    // A source that does not arrive leaves the ready state at loading and
    // opens nothing.
    ASSERT_EQ(Put(p, "Src", plat::test::TempPath("missing.qdf").c_str()), S_OK);
    // WaitReady is of no use here, as the state it waits for must not come. The loop watches the
    // end of the download alone, for at most five seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!p->m_src.IsDone() && std::chrono::steady_clock::now() < end)
        plat::test::PumpMessages();
    EXPECT_TRUE(FAILED(p->m_src.GetResult()));
    EXPECT_EQ(p->GetReadyState(), READYSTATE_LOADING);
    // Longer than the second an open takes, so a timer wrongly started for the failed download
    // would have fired by now.
    Run(1500);
    EXPECT_EQ(sink.readyStates.size(), 2u);
    p->Unadvise(cookie);
}

TEST_F(ControlTest, TemporaryNamesStayInTheTemporaryFolder)
{
    struct Case {
        const char* src;
        const char* prefix;
    };
    // The prefix is made from the last part of the path, without query, fragment or extension. "My
    // Song.QDF" loses its space and becomes "MySong", and a long name is cut to eight characters.
    // Where no usable character remains, as after a closing slash, it is "qdf". No slash or dots
    // survive, so the source cannot lead out of the folder.
    const Case cases[] = {
        {"C:\\scores\\song.qdf", "song"},
        {"http://host/dir/My Song.QDF?x=../../etc#frag", "MySong"},
        {"file:///tmp/../../etc/passwd", "passwd"},
        {"../../..", "qdf"},
        {"", "qdf"},
        {"averyveryverylongname.qdf", "averyver"},
        {"\xE6\xA5\xBD\xE8\xAD\x9C.qdf", "qdf"},
        {"dir/", "qdf"},
    };
    const std::filesystem::path temp = plat::GetPlatformDir("temp");
    std::vector<std::string> made;
    for (const Case& c : cases) {
        EXPECT_STREQ(virlan::TempPrefixOf(c.src), c.prefix) << c.src;
        // The call creates the file as well as naming it, which is why it already exists with a
        // size of zero.
        const CString path = virlan::CreateTempScoreFile(virlan::TempPrefixOf(c.src));
        ASSERT_GT(path.GetLength(), 0) << c.src;
        const std::filesystem::path f(static_cast<LPCSTR>(path));
        EXPECT_EQ(f.parent_path(), temp) << c.src;
        EXPECT_EQ(f.extension(), ".qdf");
        EXPECT_EQ(std::filesystem::file_size(f), 0u);
        made.push_back(f.string());
    }
    // Four of the cases share the prefix "qdf", so the names must differ by more than the prefix.
    // Sorting brings equal names together, where adjacent_find sees them.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(std::adjacent_find(made.begin(), made.end()), made.end()) << "every file is new";
}

TEST_F(ControlTest, AnotherProductsScoreIsRefused)
{
    // The two creators differ in letter case and in the last digit, and both must be refused.
    for (const char* creator : {"KUVET2", "kuvet1"}) {
        const std::string score = WriteScore(std::string(creator) + ".qdf", creator);
        CVirlanCtrl* p = NewControl();
        ASSERT_TRUE(Activate(p));
        plat::test::ClearMessageBoxes();
        // Opened directly through the document, without a download or a timer, so the answer is
        // there at once.
        EXPECT_FALSE(p->m_pDoc->OnOpenDocument(score.c_str())) << creator;
        const auto boxes = plat::test::MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u) << creator;
        EXPECT_EQ(boxes[0].text, std::string(AnsiText(
                                     "この曲は、音楽帳「クベット」の楽譜形式です。\nこの楽譜形式には対応していません。")));
        EXPECT_FALSE(p->m_pDoc->m_bLoaded);
    }
}

TEST_F(ControlTest, OpeningResetsMeasureNumbersAndPlayingIsRefused)
{
    const std::string score = WriteScore("numbers.qdf");
    CVirlanCtrl* p = NewControl();
    ASSERT_TRUE(Activate(p));
    ASSERT_TRUE(p->m_pDoc->OnOpenDocument(score.c_str()));
    // The open leaves the measure numbers at their defaults, and setting them must not mark the
    // document as changed.
    EXPECT_EQ(p->m_pDoc->GetMeasureNumberDistance(), 0);
    EXPECT_FALSE(p->m_pDoc->IsMeasureNumberBoxed());
    EXPECT_FALSE(p->m_pDoc->IsModified());
    // The flag is set by hand, with no score sounding, to test the refusal alone. It is put back
    // at the end so the document is not torn down in a playing state.
    p->m_pDoc->m_bPlaying = TRUE;
    plat::test::ClearMessageBoxes();
    EXPECT_FALSE(p->m_pDoc->OnOpenDocument(score.c_str()));
    EXPECT_TRUE(plat::test::MessageBoxes().empty()) << "refused without a message";
    p->m_pDoc->m_bPlaying = FALSE;
}

TEST_F(ControlTest, ToolBarCommandsReachTheControl)
{
    CVirlanCtrl* p = NewControl();
    ASSERT_TRUE(Activate(p));
    CVirlanToolBar* pBar = p->m_pFrame->GetToolBar();
    ASSERT_NE(pBar, nullptr);
    ASSERT_EQ(pBar->GetCount(), 12);
    // Buttons are clicked by position, so the command is first turned into its index.
    pBar->ClickButton(pBar->CommandToIndex(ID_VIRLAN_ZOOMIN));
    EXPECT_STREQ(Get(p, "Zoom"), "125");
    pBar->ClickButton(pBar->CommandToIndex(ID_VIRLAN_ZOOMOUT));
    EXPECT_STREQ(Get(p, "Zoom"), "100");

    // The cursor button switches the mode on, and back to browsing.
    pBar->ClickButton(VIRLAN_CURSOR_BUTTON);
    EXPECT_EQ(p->m_pView->GetCursorMode(), CQoBrowseView::MODE_HAND);
    // The mode changes with the click, but the button's pressed look is brought up to date a
    // little later, as time passes.
    Run(200);
    EXPECT_TRUE(pBar->GetButtonStyle(VIRLAN_CURSOR_BUTTON) & TBBS_CHECKED);
    pBar->ClickButton(VIRLAN_CURSOR_BUTTON);
    EXPECT_EQ(p->m_pView->GetCursorMode(), CQoBrowseView::MODE_BROWSE);

    // The mode is set on the view this time, not by a click, and the button must still take on
    // that mode's command and picture.
    p->m_pView->SetCursorMode(CQoBrowseView::MODE_MAGNIFIER);
    UINT id, style;
    int image;
    pBar->GetButtonInfo(VIRLAN_CURSOR_BUTTON, id, style, image);
    EXPECT_EQ(id, ID_VIRLAN_MAGNIFIERCURSOR);
    EXPECT_EQ(image, 7);
    EXPECT_TRUE(style & TBBS_DROPDOWN);
    // TRUE clicks the arrow beside the button instead of the button itself.
    pBar->ClickButton(VIRLAN_CURSOR_BUTTON, TRUE);
    const auto menus = plat::test::TrackedMenus();
    ASSERT_EQ(menus.size(), 1u) << "the arrow opens the cursor menu";

    // Cleared ahead of both clicks below, so the single box counted at the end also shows that
    // opening the home page brought up none.
    plat::test::ClearMessageBoxes();
    pBar->ClickButton(pBar->CommandToIndex(ID_VIRLAN_HOMEPAGE));
    const auto opens = plat::test::ShellOpens();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0], kVirlanHomePage);

    pBar->ClickButton(pBar->CommandToIndex(ID_APP_ABOUT));
    EXPECT_EQ(plat::test::MessageBoxes().size(), 1u);
}

TEST_F(ControlTest, PlayingToTheEndRewindsAndReleasesThePlayButton)
{
    const std::string score = WriteScore("play.qdf");
    CVirlanCtrl* p = NewControl();
    ASSERT_TRUE(Activate(p));
    ASSERT_TRUE(p->m_pDoc->OnOpenDocument(score.c_str()));
    ASSERT_EQ(Call(p, "Play"), S_OK);
    // The document learns that the score is playing from a poll on a timer, so some time must pass
    // before its flag is set.
    Run(400);
    ASSERT_TRUE(p->m_pDoc->m_bPlaying) << "the poll sees the score playing";
    ASSERT_TRUE(p->m_pView->IsPlaying());
    CVirlanToolBar* pBar = p->m_pFrame->GetToolBar();
    EXPECT_TRUE(pBar->GetButtonStyle(pBar->CommandToIndex(ID_VIRLAN_PLAY)) & TBBS_CHECKED);
    // A second Play while playing does nothing.
    const UINT status = p->m_pDoc->GetPlayStatus();
    EXPECT_EQ(Call(p, "Play"), S_OK);
    EXPECT_EQ(p->m_pDoc->GetPlayStatus(), status);
    // At most 600 rounds of 500 ms, which is 300 seconds of test time. The loop stops as soon as
    // the poll sees the end.
    for (int i = 0; i < 600 && p->m_pDoc->m_bPlaying; ++i)
        Run(500);
    ASSERT_FALSE(p->m_pDoc->m_bPlaying) << "the score ends";
    Run(200);
    EXPECT_FALSE(p->m_pView->IsPlaying());
    EXPECT_FALSE(pBar->GetButtonStyle(pBar->CommandToIndex(ID_VIRLAN_PLAY)) & TBBS_CHECKED)
        << "the play button is released within a tick";
    EXPECT_NE(p->m_pDoc->GetPlayStatus(), VIRLAN_STATUS_ENDED) << "rewound";
    int notes = 0;
    // Counts notes that really sound. The low byte must be a note-on for any channel, and the
    // velocity in the third byte must not be zero, since a note-on with velocity zero means note
    // off. For 0x00643C90 the status is 0x90 and the velocity 0x64, or 100, so it counts.
    for (UINT dev = 0; dev < 4; ++dev)
        for (const auto& e : plat::test::CaptureEvents(dev))
            if (e.kind == plat::test::CaptureEvent::shortMsg && (e.msg & 0xF0) == 0x90 && (e.msg >> 16 & 0x7F))
                ++notes;
    EXPECT_GT(notes, 0) << "the score was heard";
}

TEST_F(ControlTest, TheViewsZoomIsTheControls)
{
    const std::string score = WriteScore("zoom.qdf");
    CVirlanCtrl* p = NewControl();
    ASSERT_TRUE(Activate(p));
    ASSERT_TRUE(p->m_pDoc->OnOpenDocument(score.c_str()));
    // The zoom travels both ways: a change made in the view is what the property reads, and the
    // next ZoomIn starts from it, 150 plus 25 giving 175.
    p->m_pView->ChangeZoom(150, TRUE);
    EXPECT_STREQ(Get(p, "Zoom"), "150");
    EXPECT_EQ(Call(p, "ZoomIn"), S_OK);
    EXPECT_EQ(p->m_pView->GetZoom(), 175);
}

TEST_F(ControlTest, ControlsShareOneMidiDialogAndTheLastOneUnloads)
{
    CVirlanCtrl* a = NewControl();
    CEkraMIDIDlg* pDlg = GetEkraMIDIDlg();
    ASSERT_NE(pDlg, nullptr);
    CVirlanCtrl* b = NewControl();
    EXPECT_EQ(GetEkraMIDIDlg(), pDlg);
    ASSERT_TRUE(Activate(b));
    // The control without a window goes first; the other keeps the manager.
    std::erase(m_controls, a);
    a->Release();
    EXPECT_TRUE(AfxGetVirlanApp().m_bMidiManagerLoaded);
    EXPECT_EQ(GetEkraMIDIDlg(), pDlg);
    std::erase(m_controls, b);
    b->Release();
    EXPECT_FALSE(AfxGetVirlanApp().m_bMidiManagerLoaded);
    EXPECT_EQ(GetEkraMIDIDlg(), nullptr);
    // With the last control gone there is no dialog to ask, and -1 stands for no device.
    EXPECT_EQ(GetMidiOutputDevice(), -1);
    SelectMidiOutputDevice(0); // without a dialog: nothing
}

TEST_F(ControlTest, BeforeVersionSixTheManagerGoesWhenTheLibraryExits)
{
    const std::string ini = plat::GetPlatformRoot() + "/version.ini";
    // Written before the control is made, so the whole life of the control sees major version 5.
    WritePrivateProfileString("version", "major", "5", ini.c_str());
    CVirlanCtrl* p = NewControl();
    ASSERT_TRUE(Activate(p));
    std::erase(m_controls, p);
    p->Release();
    // The last control is gone, yet the manager stays; under this version it is ExitInstance that
    // unloads it. The call below is also what lets the check in TearDown hold.
    EXPECT_TRUE(AfxGetVirlanApp().m_bMidiManagerLoaded);
    EXPECT_NE(GetEkraMIDIDlg(), nullptr);
    AfxGetVirlanApp().ExitInstance();
    EXPECT_FALSE(AfxGetVirlanApp().m_bMidiManagerLoaded);
    EXPECT_EQ(GetEkraMIDIDlg(), nullptr);
}

TEST_F(ControlTest, SelectingTheCurrentPortConnectsAgainAndSendsGMSystemOn)
{
    CVirlanCtrl* p = NewControl();
    ASSERT_TRUE(Activate(p));
    const int port = GetMidiOutputDevice();
    ASSERT_GE(port, 0) << "the mapper's port is current";
    // Activation has already opened the port and may have sent messages, so the lists are emptied
    // before the selection under test.
    for (UINT dev = 0; dev < 4; ++dev)
        plat::test::ClearCaptureEvents(dev);
    SelectMidiOutputDevice(port);
    EXPECT_EQ(GetMidiOutputDevice(), port);
    // The captured message must match byte for byte, from F0 to F7. One match over the four
    // devices shows that choosing the port already in use is not skipped as no change, and that it
    // connects once, not twice.
    const std::vector<BYTE> gmOn = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    int sent = 0;
    for (UINT dev = 0; dev < 4; ++dev)
        for (const auto& e : plat::test::CaptureEvents(dev))
            if (e.kind == plat::test::CaptureEvent::longMsg && e.data == gmOn)
                ++sent;
    EXPECT_EQ(sent, 1);
}

TEST_F(ControlTest, AutoStartPlaysRightAfterTheOpenAndLaterChangesWaitForTheNext)
{
    const std::string score = WriteScore("auto.qdf");
    CVirlanCtrl* p = NewControl();
    ASSERT_TRUE(Activate(p));
    // The property takes both words and numbers as text: "true" here and "0" further down.
    ASSERT_EQ(Put(p, "AutoStart", "true"), S_OK);
    EXPECT_TRUE(p->m_pDoc->m_bAutoStart);
    ASSERT_TRUE(p->m_pDoc->OnOpenDocument(score.c_str()));
    // No time has passed since the open, so playing must have started within it.
    EXPECT_TRUE(p->m_pView->IsPlaying());
    ASSERT_EQ(Call(p, "Stop"), S_OK);
    // Gives the poll time to see that playing has stopped. The document refuses to open while its
    // playing flag is set, so the second open depends on this.
    Run(200);
    ASSERT_EQ(Put(p, "AutoStart", "0"), S_OK);
    EXPECT_FALSE(p->m_pView->IsPlaying()) << "the setting acts on the next open only";
    ASSERT_TRUE(p->m_pDoc->OnOpenDocument(score.c_str()));
    EXPECT_FALSE(p->m_pView->IsPlaying());
}

TEST_F(ControlTest, RegistrationAndClassObjects)
{
    ASSERT_EQ(DllRegisterServer(), S_OK);
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID("VIRLAN.VirlanCtrl.1", &clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_VirlanCtrl);
    const CString key = "CLSID\\" + StringFromGUID(CLSID_VirlanCtrl);
    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, key + "\\MiscStatus\\1", 0, KEY_READ, &h), ERROR_SUCCESS);
    // Zeroed and larger than the expected text, so the value read ends in a zero for the
    // comparison.
    char buf[64] = {};
    DWORD size = sizeof(buf), type = 0;
    RegQueryValueEx(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(h);
    EXPECT_STREQ(buf, "131473");
    const CString impl = key + "\\Implemented Categories\\" + StringFromGUID(CATID_SafeForInitializing);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, impl, 0, KEY_READ, &h), ERROR_SUCCESS);
    RegCloseKey(h);

    // The container's way: the registry leads to the library's factory.
    IDispatch* pDisp = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&pDisp)),
              S_OK);
    // This test makes no control through NewControl, so the one object here decides the answer:
    // the library is held while it lives and may go once it is released.
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    pDisp->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    void* pv = nullptr;
    EXPECT_EQ(DllGetClassObject(CLSID_VirlanPropPage, IID_IClassFactory, &pv), S_OK);
    static_cast<IClassFactory*>(pv)->Release();
    // An interface's identifier is not a class, so no factory exists for it.
    EXPECT_EQ(DllGetClassObject(IID_DVirlan, IID_IClassFactory, &pv), CLASS_E_CLASSNOTAVAILABLE);

    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(CLSIDFromProgID("VIRLAN.VirlanCtrl.1", &clsid), REGDB_E_CLASSNOTREG);
    const CString cat = "Component Categories\\" + StringFromGUID(CATID_SafeForScripting);
    // Other controls may be registered under the same category, so unregistering takes away this
    // control's keys and leaves the category itself.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, cat, 0, KEY_READ, &h), ERROR_SUCCESS) << "categories stay";
    RegCloseKey(h);

    // Each failure is armed just before the call it is meant for. The number decides which part of
    // the registration fails, and the error code must name that part.
    plat::test::FailNextRegistration(1);
    EXPECT_EQ(DllRegisterServer(), SELFREG_E_TYPELIB);
    plat::test::FailNextRegistration(2);
    EXPECT_EQ(DllRegisterServer(), SELFREG_E_CLASS);
}

TEST_F(ControlTest, MusicFontInstallationIntoTheFontsFolder)
{
    CVirlanApp& app = AfxGetVirlanApp();
    HKEY hSoftware = nullptr;
    // The parent key is created first so that the installation finds it, and closed at once
    // because just its existence matters.
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hSoftware,
                             nullptr),
              ERROR_SUCCESS);
    RegCloseKey(hSoftware);
    struct Case {
        const char* platform;
        const char* key;
    };
    // The two platforms list their fonts under different keys; the font file and the usage count
    // are the same for both.
    for (const Case& c : {Case{"nt", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"},
                          Case{"9x", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts"}}) {
        const std::string ini = plat::GetPlatformRoot() + "/version.ini";
        // Written before the installation, which picks the Fonts key by this platform.
        WritePrivateProfileString("version", "platform", c.platform, ini.c_str());
        EXPECT_EQ(app.InstallNimbFont(), NIMB_INSTALLED) << c.platform;
        const std::string installed = plat::GetPlatformDir("fonts") + "/NIMB.TTF";
        EXPECT_TRUE(std::filesystem::exists(installed)) << "the file the registry names exists";
        HKEY h = nullptr;
        ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, c.key, 0, KEY_READ, &h), ERROR_SUCCESS) << c.platform;
        char buf[64] = {};
        DWORD size = sizeof(buf), type = 0;
        EXPECT_EQ(RegQueryValueEx(h, "Nimb (TrueType)", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size),
                  ERROR_SUCCESS);
        RegCloseKey(h);
        EXPECT_STREQ(buf, "NIMB.TTF");
        ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", 0,
                               KEY_READ, &h),
                  ERROR_SUCCESS);
        DWORD one = 0;
        // The size goes in as the buffer's length and comes back as the length read, so it must be
        // set again after the font's name was read with it.
        size = sizeof(one);
        EXPECT_EQ(RegQueryValueEx(h, installed.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&one), &size),
                  ERROR_SUCCESS);
        // Both rounds look at the same count. The second round installs over the file of the
        // first, and the count must stay at 1 instead of rising to 2.
        EXPECT_EQ(one, 1u);
        RegCloseKey(h);
    }
}

} // namespace
