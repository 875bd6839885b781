// The control framework: values, dispatch, events, persistence,
// registration, the tool bar's command states, and data-path downloads.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "plat/datapath.h"
#include "plat/frame.h"
#include "plat/olectl.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "plat/ctrlbars.h"
#include "test_support.h"

namespace {

TEST(Variant, ConversionsAsScriptsExpect)
{
    // A row that expects a failure leaves text empty, because the loop reads it only after S_OK.
    struct Case {
        VARIANT from;
        VARTYPE to;
        HRESULT hr;
        const char* text; // of the converted value
    };
    // 40000 is a good number but exceeds the 32767 that VT_I2 holds, so it must overflow rather
    // than wrap; "12abc" and the empty text are no numbers at all and give a type mismatch. Blanks
    // around " -25 " are accepted. TRUE becomes -1 as a number, not 1.
    const Case cases[] = {
        {VARIANT::Str("125"), VT_I2, S_OK, "125"},
        {VARIANT::Str(" -25 "), VT_I2, S_OK, "-25"},
        {VARIANT::Str("40000"), VT_I2, DISP_E_OVERFLOW, ""},
        {VARIANT::Str("12abc"), VT_I2, DISP_E_TYPEMISMATCH, ""},
        {VARIANT::Str(""), VT_I4, DISP_E_TYPEMISMATCH, ""},
        {VARIANT::Str("TRUE"), VT_BOOL, S_OK, "True"},
        {VARIANT::Str("0"), VT_BOOL, S_OK, "False"},
        {VARIANT::I4(70000), VT_I2, DISP_E_OVERFLOW, ""},
        {VARIANT::I2(-3), VT_BSTR, S_OK, "-3"},
        {VARIANT::Bool(TRUE), VT_I4, S_OK, "-1"},
    };
    for (const Case& c : cases) {
        VARIANT out;
        EXPECT_EQ(VariantChangeType(&out, &c.from, c.to), c.hr) << VariantToText(c.from);
        // A refused conversion is held only to its error code; what it leaves in out is not
        // checked.
        if (c.hr == S_OK) {
            EXPECT_EQ(out.vt, c.to);
            EXPECT_STREQ(VariantToText(out), c.text);
        }
    }
}

TEST(Guid, TextRoundTripAndBadTexts)
{
    const GUID g = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    // The eight trailing bytes print in order with a dash after the second, so 1, 2, 3... becomes
    // 0102-0304...
    EXPECT_STREQ(StringFromGUID(g), "{12345678-9ABC-DEF0-0102-030405060708}");
    GUID back{};
    ASSERT_TRUE(GUIDFromString(StringFromGUID(g), &back));
    EXPECT_TRUE(back == g);
    // In turn: no text, a last group one digit short, no opening brace, and a 13th digit where the
    // closing brace belongs. The last one has the full 38 characters, so a check of the length
    // alone would let it through.
    for (const char* bad : {"", "{12345678-9ABC-DEF0-0102-03040506070}", "12345678-9ABC-DEF0-0102-030405060708}",
                            "{12345678-9ABC-DEF0-0102-0304050607089"})
        EXPECT_FALSE(GUIDFromString(bad, &back)) << bad;
}

// A control with one property of each kind and a method.
class CTestControl : public COleControl {
public:
    // Starts at the same 10 that DoPropExchange gives as the default for Size.
    short m_nSize = 10;
    BOOL m_bFlag = FALSE;
    CString m_strName;
    int m_nCalls = 0;
    // Counts the runs of OnChanged, which the map ties to Size and Flag. Name goes through its get
    // and set pair and does not count here.
    int m_nChanges = 0;

    BSTR GetName() { return m_strName; }
    void SetName(const BSTR& s) { m_strName = s; }
    void OnChanged() { ++m_nChanges; }
    void Poke() { ++m_nCalls; }
    const CDispatchMap& GetDispatchMap() const override
    {
        // Built once on first use and shared by all controls of this class. The chain to
        // StockDispatchMap lets members not listed here, such as the ready state, still be found.
        // The numbers 1 to 4 are the ids that the tests hand to Invoke, so they must stay in step.
        static const CDispatchMap map = CDispatchMap(&StockDispatchMap())
                                            .Property("Name", 1, &CTestControl::GetName, &CTestControl::SetName)
                                            .Property("Size", 2, &CTestControl::m_nSize, &CTestControl::OnChanged)
                                            .Property("Flag", 3, &CTestControl::m_bFlag, &CTestControl::OnChanged)
                                            .Method("Poke", 4, &CTestControl::Poke);
        return map;
    }
    void DoPropExchange(CPropExchange* pPX) override
    {
        COleControl::DoPropExchange(pPX);
        // The && chain stops at the first exchange that returns false: after a bad Size, neither
        // Flag nor Name is exchanged in that pass.
        m_bExchangeOk = PX_Short(pPX, "Size", m_nSize, 10) && PX_Bool(pPX, "Flag", m_bFlag, FALSE) &&
                        PX_String(pPX, "Name", m_strName, "none");
    }
    // DoPropExchange returns nothing, so its outcome is kept here for the tests; each pass
    // overwrites the one before.
    BOOL m_bExchangeOk = TRUE;
};

// Release only counts down and never deletes, so a sink can live on the stack and its count can
// still be read after the control is gone. The initial 1 stands for the test's own reference.
struct Sink final : IDispatch {
    std::vector<std::pair<DISPID, LONG>> events;
    ULONG refs = 1;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetIDsOfNames(LPCSTR, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID id, WORD, const VARIANT* pArgs, UINT nArgs, VARIANT*) override
    {
        // Keeps the long of the first argument, or 0 for an event without arguments. A change to
        // ready state 4 is thus stored as the pair (DISPID_READYSTATECHANGE, 4).
        events.emplace_back(id, nArgs ? pArgs[0].lVal : 0);
        return S_OK;
    }
};

TEST(Dispatch, MembersByNameAndIdWithTheirErrors)
{
    // Made with new because the control is reference counted: the Release at the end gives up the
    // only reference the test holds.
    auto* p = new CTestControl;
    DISPID id = 0;
    // Names match without regard to case. "size" is in the control's own map, while "readystate"
    // is reached only through the chained stock map.
    EXPECT_EQ(p->GetIDsOfNames("size", &id), S_OK);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(p->GetIDsOfNames("readystate", &id), S_OK);
    EXPECT_EQ(id, DISPID_READYSTATE);
    EXPECT_EQ(p->GetIDsOfNames("Nothing", &id), DISP_E_UNKNOWNNAME);

    const VARIANT text = VARIANT::Str("150");
    // The text "150" is converted to the property's short before it is stored, and OnChanged runs
    // once after that.
    EXPECT_EQ(p->Invoke(2, DISPATCH_PROPERTYPUT, &text, 1, nullptr), S_OK);
    EXPECT_EQ(p->m_nSize, 150);
    EXPECT_EQ(p->m_nChanges, 1);
    VARIANT result;
    EXPECT_EQ(p->Invoke(2, DISPATCH_PROPERTYGET, nullptr, 0, &result), S_OK);
    // A read answers in the property's own type, not in the string type of the value last put.
    EXPECT_EQ(result.vt, VT_I2);
    EXPECT_EQ(result.iVal, 150);

    const VARIANT bad = VARIANT::Str("big");
    EXPECT_EQ(p->Invoke(2, DISPATCH_PROPERTYPUT, &bad, 1, nullptr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(p->m_nSize, 150) << "a refused value changes nothing";
    // A put needs its one value, and Poke takes no arguments, so both wrong counts are refused
    // with the same error.
    EXPECT_EQ(p->Invoke(2, DISPATCH_PROPERTYPUT, nullptr, 0, nullptr), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(p->Invoke(4, DISPATCH_METHOD, &text, 1, nullptr), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(p->Invoke(4, DISPATCH_METHOD, nullptr, 0, nullptr), S_OK);
    // Still 1 after two calls to member 4: the one refused for its argument never reached Poke.
    EXPECT_EQ(p->m_nCalls, 1);
    EXPECT_EQ(p->Invoke(99, DISPATCH_METHOD, nullptr, 0, nullptr), DISP_E_MEMBERNOTFOUND);
    const VARIANT four = VARIANT::I4(4);
    // The id itself is known, as the read below shows. Only the put is answered as if there were
    // no such member.
    EXPECT_EQ(p->Invoke(DISPID_READYSTATE, DISPATCH_PROPERTYPUT, &four, 1, nullptr), DISP_E_MEMBERNOTFOUND)
        << "the ready state is read-only";
    EXPECT_EQ(p->Invoke(DISPID_READYSTATE, DISPATCH_PROPERTYGET, nullptr, 0, &result), S_OK);
    EXPECT_EQ(result.lVal, READYSTATE_LOADING);
    p->Release();
}

TEST(Dispatch, EventsReachAdvisedSinksOnly)
{
    auto* p = new CTestControl;
    Sink a, b;
    DWORD ca = 0, cb = 0;
    ASSERT_EQ(p->Advise(&a, &ca), S_OK);
    ASSERT_EQ(p->Advise(&b, &cb), S_OK);
    // Unadvise picks a connection by its cookie alone, so two sinks must never share one.
    EXPECT_NE(ca, cb);
    // Setting the state fires nothing by itself: sink a ends with exactly two events, one for each
    // FireReadyStateChange.
    p->InternalSetReadyState(READYSTATE_COMPLETE);
    p->FireReadyStateChange();
    // Sink b leaves between the two events and so hears only the first. Its cookie is spent after
    // that, and a second Unadvise with it is an error.
    EXPECT_EQ(p->Unadvise(cb), S_OK);
    EXPECT_EQ(p->Unadvise(cb), E_INVALIDARG);
    p->FireReadyStateChange();
    ASSERT_EQ(a.events.size(), 2u);
    EXPECT_EQ(a.events[0], std::make_pair(DISPID_READYSTATECHANGE, LONG(4)));
    EXPECT_EQ(b.events.size(), 1u);
    EXPECT_EQ(b.refs, 1u) << "Unadvise gives the sink's reference back";
    // Sink a is still advised here, so its count can fall back from 2 to 1 only if the control
    // drops the reference as it goes.
    p->Release();
    EXPECT_EQ(a.refs, 1u) << "the control gives its sinks back when it goes";
}

TEST(Persistence, BagValuesDefaultsAndBadValues)
{
    auto* p = new CTestControl;
    CPropertyBag bag;
    // The bag matches names without regard to case, so "SIZE" feeds the property "Size". Both
    // values are text and are converted to a short and a BOOL on loading. Name is left out on
    // purpose to bring in its default.
    bag.Write("SIZE", VARIANT::Str("80"));
    bag.Write("Flag", VARIANT::Str("true"));
    ASSERT_EQ(p->Load(bag), S_OK);
    EXPECT_EQ(p->m_nSize, 80);
    EXPECT_TRUE(p->m_bFlag);
    EXPECT_STREQ(p->m_strName, "none") << "a missing value takes its default";
    EXPECT_TRUE(p->m_bExchangeOk);

    CPropertyBag saved;
    // A value equal to its default is written too: Name is "none" here and still turns up in the
    // saved bag.
    p->Save(saved, TRUE);
    ASSERT_NE(saved.Read("size"), nullptr);
    EXPECT_EQ(saved.Read("size")->iVal, 80);
    EXPECT_STREQ(saved.Read("Name")->bstrVal, "none");

    CPropertyBag broken;
    broken.Write("Size", VARIANT::Str("huge"));
    // Size is the first link of the exchange chain, so its failure ends the pass. The 80 of the
    // first load stays; the property does not fall back to its default of 10.
    p->Load(broken);
    EXPECT_FALSE(p->m_bExchangeOk);
    EXPECT_EQ(p->m_nSize, 80) << "a value that does not convert is not stored";

    // With no bag to read from, the exchange hands out the defaults, which replaces the 80 by 10.
    p->InitNew();
    EXPECT_EQ(p->m_nSize, 10);
    p->Release();
}

// Reads a value as text, with a null name for the key's default value. The two markers keep a
// missing key apart from a missing value, which the removal checks rely on.
CString RegString(HKEY root, const char* key, const char* name)
{
    HKEY h = nullptr;
    if (RegOpenKeyEx(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
        return CString("<no key>");
    // Zero-filled, so shorter data always ends in a NUL. Data beyond 512 bytes makes the query
    // fail and comes back as "<no value>".
    char buf[512] = {};
    DWORD type = 0, size = sizeof(buf);
    const LONG r = RegQueryValueEx(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(h);
    return r == ERROR_SUCCESS ? CString(buf) : CString("<no value>");
}

const CLSID kClass = {0xAA, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
const GUID kLib = {0xBB, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

TEST(Registration, ControlClassCategoriesAndRemoval)
{
    // The order matters: the class and its library are registered and checked first, then put into
    // a category, and then removed to see what goes and what stays.
    ASSERT_TRUE(AfxOleRegisterControlClass("/opt/x/libX.so", kClass, "X.Ctrl.1", "X Control", 1,
                                           afxRegApartmentThreading, 0x20191, kLib, 1, 0));
    ASSERT_TRUE(AfxOleRegisterTypeLib("/opt/x/libX.so", kLib, 1, 0));
    const CString key = "CLSID\\" + StringFromGUID(kClass);
    EXPECT_STREQ(RegString(HKEY_CLASSES_ROOT, key, nullptr), "X Control");
    EXPECT_STREQ(RegString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", nullptr), "/opt/x/libX.so");
    EXPECT_STREQ(RegString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel"), "Apartment");
    // The flags are stored as decimal text: 0x20191 is 131072 + 401 = 131473.
    EXPECT_STREQ(RegString(HKEY_CLASSES_ROOT, key + "\\MiscStatus\\1", nullptr), "131473");
    EXPECT_STREQ(RegString(HKEY_CLASSES_ROOT, key + "\\Version", nullptr), "1.0");
    CLSID found{};
    ASSERT_EQ(CLSIDFromProgID("X.Ctrl.1", &found), S_OK);
    EXPECT_TRUE(found == kClass);

    ICatRegister* pcr = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                               reinterpret_cast<void**>(&pcr)),
              S_OK);
    // 200 letters are far more than the 127 that are kept, so the cut shows. The locale 0x409
    // becomes the value name "409", in hexadecimal without a prefix.
    const CATEGORYINFO info{CATID_SafeForScripting, 0x409, CString('d', 200)};
    EXPECT_EQ(pcr->RegisterCategories(1, &info), S_OK);
    EXPECT_EQ(pcr->RegisterClassImplCategories(kClass, 1, &CATID_SafeForScripting), S_OK);
    pcr->Release();
    const CString cat = "Component Categories\\" + StringFromGUID(CATID_SafeForScripting);
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, cat, "409").GetLength(), 127) << "descriptions are cut to 127";

    // By now the class key has subkeys such as InprocServer32 and Version. RegDeleteKey refuses a
    // key with subkeys, so unregistering has to clear the whole branch before the key can be gone.
    EXPECT_TRUE(AfxOleUnregisterClass(kClass, "X.Ctrl.1"));
    EXPECT_TRUE(AfxOleUnregisterTypeLib(kLib, 1, 0));
    EXPECT_STREQ(RegString(HKEY_CLASSES_ROOT, key, nullptr), "<no key>");
    EXPECT_EQ(CLSIDFromProgID("X.Ctrl.1", &found), REGDB_E_CLASSNOTREG);
    // A category can be shared by many classes, so removing one class must leave its description
    // in place.
    EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, cat, "409").GetLength(), 127) << "categories stay";
    void* pv = nullptr;
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &pv), REGDB_E_CLASSNOTREG);
}

// ---- Tool bar ---------------------------------------------------------------

class CBarFrame : public CFrameWnd {
public:
    CToolBar m_bar;
    int m_nRuns = 0;
    // The state that OnUpdateRun reports; the button follows it only when the bar next runs its
    // update.
    BOOL m_bOn = FALSE;
    afx_msg void OnRun() { ++m_nRuns; }
    afx_msg void OnUpdateRun(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_bOn); }
    DECLARE_MESSAGE_MAP()
};

// Command 100 has both a run and an update handler. Command 101 has neither, and the test depends
// on that to see its button disabled.
BEGIN_MESSAGE_MAP(CBarFrame, CFrameWnd)
ON_COMMAND(100, OnRun)
ON_UPDATE_COMMAND_UI(100, OnUpdateRun)
END_MESSAGE_MAP()

TEST(ToolBar, ButtonsCommandsAndUpdateStates)
{
    auto* pFrame = new CBarFrame;
    ASSERT_TRUE(pFrame->Create(nullptr, "f", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200)));
    CToolBar& bar = pFrame->m_bar;
    ASSERT_TRUE(bar.CreateEx(pFrame, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP));
    bar.SetSizes(SIZE{30, 29}, SIZE{23, 23});
    const UINT ids[] = {100, ID_SEPARATOR, 101};
    bar.SetButtons(ids, 3);
    CRect r0, r1, r2;
    bar.GetItemRect(0, &r0);
    bar.GetItemRect(1, &r1);
    bar.GetItemRect(2, &r2);
    // The items lie side by side: a button takes the 30 set by SetSizes and the separator takes 8,
    // so the third item starts 38 to the right of the first.
    EXPECT_EQ(r0.Width(), 30);
    EXPECT_EQ(r1.left, r0.right);
    EXPECT_EQ(r2.left, r1.right + 0) << "separators take their width";
    EXPECT_EQ(r1.Width(), 8);
    // The separator counts as an item, which puts command 101 at index 2 rather than 1.
    EXPECT_EQ(bar.CommandToIndex(101), 2);

    // The command runs inside the click itself: m_nRuns is checked at once, with no messages
    // pumped in between.
    bar.ClickButton(0);
    EXPECT_EQ(pFrame->m_nRuns, 1);
    pFrame->m_bOn = TRUE;
    // The bar asks the frame about each command. TRUE also disables buttons whose command nobody
    // handles, which hits 101 at index 2 but not 100.
    bar.OnUpdateCmdUI(pFrame, TRUE);
    EXPECT_TRUE(bar.GetButtonStyle(0) & TBBS_CHECKED);
    EXPECT_TRUE(bar.GetButtonStyle(2) & TBBS_DISABLED) << "no handler: disabled";
    bar.ClickButton(2);
    pFrame->m_bOn = FALSE;
    bar.OnUpdateCmdUI(pFrame, FALSE);
    EXPECT_FALSE(bar.GetButtonStyle(0) & TBBS_CHECKED);
    // Changes command, style and picture of the existing item in place; GetButtonInfo must give
    // all three back.
    bar.SetButtonInfo(2, 102, TBBS_DROPDOWN, 7);
    UINT id, style;
    int image;
    bar.GetButtonInfo(2, id, style, image);
    EXPECT_EQ(id, 102u);
    EXPECT_EQ(image, 7);
    EXPECT_TRUE(style & TBBS_DROPDOWN);
    // An MFC frame deletes itself when its window is destroyed, so pFrame and bar must not be used
    // after this.
    pFrame->DestroyWindow();
}

// ---- Data paths ---------------------------------------------------------------

class CRecordingPath : public CDataPathProperty {
public:
    std::string bytes;
    // One entry for each notification, in order of arrival, so the first and last can be checked
    // for their marks.
    std::vector<DWORD> flags;
    bool stopped = false;
    // Means something only once stopped is true; until then it is just the initial S_OK.
    HRESULT hr = S_OK;

protected:
    void OnDataAvailable(DWORD dwSize, DWORD bscf) override
    {
        flags.push_back(bscf);
        char buf[1000];
        // dwSize is the total that has arrived so far, not the size of this piece, so it is
        // compared with all bytes collected. With 1000 bytes held and dwSize 2500, the loop reads
        // 1000 and then 500.
        while (bytes.size() < dwSize) {
            const UINT n = Read(buf, sizeof(buf));
            // A read of nothing ends the loop, which would otherwise spin while the total is not
            // reached.
            if (!n)
                break;
            bytes.append(buf, n);
        }
    }
    void OnStopBinding(HRESULT h, LPCSTR) override
    {
        stopped = true;
        hr = h;
    }
};

// The notifications come in through the message loop, so a waiting test has to pump it. The 20
// seconds keep a download that never stops from hanging the run; in that case p.stopped is still
// false on return.
void RunUntilStopped(CRecordingPath& p)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!p.stopped && std::chrono::steady_clock::now() < end) {
        if (!plat::test::PumpMessages())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The bytes follow from their position, so lost or swapped pieces show up. i * 7 alone would
// repeat every 256 bytes; i / 251 shifts the pattern, so byte 0 is 0 but byte 256 is (1792 + 1) &
// 0xFF = 1.
std::string MakeBytes(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 7 + i / 251) & 0xFF);
    return s;
}

TEST(DataPath, FilesArriveWholeInOrderWithFirstAndLastFlags)
{
    const std::string bytes = MakeBytes(200000); // several chunks
    // The blank in the name is needed for the escaped spelling below, which turns it into %20.
    const std::string path = plat::test::TempPath("score one.qdf");
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // path opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    std::string escaped = "file://" + path;
    escaped.replace(escaped.find(' '), 1, "%20");
    for (const std::string& src : {path, escaped, "file:" + path}) {
        CRecordingPath p;
        ASSERT_TRUE(p.Open(src.c_str())) << src;
        RunUntilStopped(p);
        EXPECT_EQ(p.hr, S_OK) << src;
        EXPECT_TRUE(p.bytes == bytes) << src;
        // The first and last notifications must be separate entries, since each is compared with a
        // single exact flag.
        ASSERT_GE(p.flags.size(), 2u);
        EXPECT_EQ(p.flags.front(), BSCF_FIRSTDATANOTIFICATION);
        EXPECT_EQ(p.flags.back(), BSCF_LASTDATANOTIFICATION);
    }
}

TEST(DataPath, RefusedSourcesEndInAFailure)
{
    const std::string big = plat::test::TempPath("big.qdf");
    std::ofstream(big, std::ios::binary) << MakeBytes(5000);
    // The limit applies to all data paths, not to one object. 4096 puts the 5000-byte file over
    // it.
    plat::SetDataPathSizeLimit(4096);
    struct Case {
        std::string src;
        HRESULT hr;
    };
    const Case cases[] = {
        {plat::test::TempPath("none.qdf"), INET_E_DATA_NOT_AVAILABLE},
        {plat::test::TestRoot(), INET_E_DATA_NOT_AVAILABLE}, // a folder
        {big, INET_E_DOWNLOAD_FAILURE},                       // over the limit
        {"ftp://example.org/x.qdf", INET_E_UNKNOWN_PROTOCOL},
        {"javascript:alert(1)", INET_E_UNKNOWN_PROTOCOL},
        {"file://otherhost/etc/passwd", INET_E_UNKNOWN_PROTOCOL},
    };
    for (const Case& c : cases) {
        CRecordingPath p;
        // Open accepts all of these sources; the refusal comes later through OnStopBinding, so the
        // code is read only after the wait.
        ASSERT_TRUE(p.Open(c.src.c_str())) << c.src;
        RunUntilStopped(p);
        EXPECT_TRUE(p.stopped) << c.src;
        EXPECT_EQ(p.hr, c.hr) << c.src;
        for (DWORD f : p.flags)
            EXPECT_FALSE(f & BSCF_LASTDATANOTIFICATION) << c.src << ": no complete download is announced";
    }
    // Back to 64 MiB, or the limit of 4096 would also stop the larger downloads of later tests.
    plat::SetDataPathSizeLimit(size_t(64) << 20);
    CRecordingPath empty;
    // Only an empty source is turned down by Open itself.
    EXPECT_FALSE(empty.Open(""));
}

TEST(DataPath, AddressesResolveAndMapToFiles)
{
    struct Case {
        const char* base;
        const char* src;
        const char* resolved;
    };
    // A folder as base gets the name appended, while a web page as base first loses its last part,
    // page.html. A source that is already absolute ignores the base, and an empty base changes
    // nothing.
    const Case cases[] = {
        {"", "a.qdf", "a.qdf"},
        {"/srv/page", "a.qdf", "/srv/page/a.qdf"},
        {"http://h/dir/page.html", "a.qdf", "http://h/dir/a.qdf"},
        {"http://h/dir/page.html", "https://o/b.qdf", "https://o/b.qdf"},
        {"/srv/page", "/abs/a.qdf", "/abs/a.qdf"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(plat::ResolveDataPath(c.base, c.src), c.resolved) << c.base << " + " << c.src;
    // %20 is decoded, and the query and fragment are dropped from the file name.
    EXPECT_STREQ(plat::LocalPathOfAddress("file:///tmp/a%20b.qdf?x=1#f"), "/tmp/a b.qdf");
    // localhost counts as this machine; another host in a file address is refused, as in the test
    // above.
    EXPECT_STREQ(plat::LocalPathOfAddress("file://localhost/tmp/a.qdf"), "/tmp/a.qdf");
    EXPECT_STREQ(plat::LocalPathOfAddress("file:///tmp/a%00.qdf"), "") << "a NUL cannot cut the name";
    EXPECT_STREQ(plat::LocalPathOfAddress("http://h/a.qdf"), "");
    EXPECT_STREQ(plat::LocalPathOfAddress("C:\\x.qdf"), "C:\\x.qdf") << "a drive letter is no scheme";
}

// A loopback server that answers every request with one canned reply.
class LoopbackServer {
public:
    explicit LoopbackServer(std::string reply) : m_reply(std::move(reply))
    {
        // The address keeps port 0, so the system picks a free port and getsockname reads it back
        // for Url. listen runs before the constructor returns, so a client may connect at once,
        // even before the thread reaches accept.
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        listen(m_fd, 4);
        m_thread = std::thread([this] {
            while (!m_stop) {
                const int c = accept(m_fd, nullptr, nullptr);
                if (c < 0)
                    break;
                // The request is read once and thrown away; the reply does not depend on it.
                char buf[4096];
                (void)!read(c, buf, sizeof(buf));
                size_t off = 0;
                // write may take only part of a long reply, so it goes on from the offset reached.
                while (off < m_reply.size()) {
                    const ssize_t n = write(c, m_reply.data() + off, m_reply.size() - off);
                    if (n <= 0)
                        break;
                    off += size_t(n);
                }
                close(c);
            }
        });
    }
    ~LoopbackServer()
    {
        m_stop = true;
        // On Linux this makes an accept that is waiting fail, which ends the thread's loop.
        // Without it the join below could wait forever.
        shutdown(m_fd, SHUT_RDWR);
        close(m_fd);
        m_thread.join();
    }
    // The path has to bring its own leading slash.
    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    std::string m_reply;
    int m_fd = -1;
    int m_port = 0;
    // Atomic because the destructor sets it while the server thread reads it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(DataPath, HttpDownloadsAndRefusedRedirects)
{
    const std::string body = MakeBytes(100000);
    {
        LoopbackServer ok("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body);
        CRecordingPath p;
        ASSERT_TRUE(p.Open(ok.Url("/s.qdf").c_str()));
        RunUntilStopped(p);
        EXPECT_EQ(p.hr, S_OK) << static_cast<LPCSTR>(p.GetError());
        EXPECT_TRUE(p.bytes == body);
        EXPECT_EQ(p.flags.back(), BSCF_LASTDATANOTIFICATION);
    }
    const std::string secret = plat::test::TempPath("secret");
    // The redirect below leads to a file that exists and can be read, so the failure comes from
    // refusing the step from http to file, not from a missing target.
    std::ofstream(secret) << "not for pages";
    const std::string replies[] = {
        "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
        "HTTP/1.1 302 Found\r\nLocation: file://" + secret + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
    };
    for (const std::string& reply : replies) {
        LoopbackServer server(reply);
        CRecordingPath p;
        ASSERT_TRUE(p.Open(server.Url("/s.qdf").c_str()));
        RunUntilStopped(p);
        // Any failure code will do here; what counts is that neither reply passes as a finished
        // download.
        EXPECT_TRUE(FAILED(p.hr)) << reply;
        EXPECT_EQ(p.bytes.find("not for pages"), std::string::npos);
    }
}

} // namespace
