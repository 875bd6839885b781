// The bridge, loaded by name from a folder beside a stand-in partner, as the
// manager loads it: the connection and its checks, and what each export hands
// the partner and gives back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "bridge16/pxthk.h"
#include "midimgr/backends.h"
#include "midimgr/golvindll.h"
#include "midimgr/vmi.h"
#include "plat/module.h"
#include "plat/profile.h"
#include "plat/root.h"
#include "plat/thunk.h"

namespace {

using FakeHandler = DWORD (*)(void* pContext, UINT uFunc, const BYTE* pbArgs, UINT cbArgs);
using SetHandlerFn = void (*)(FakeHandler, void*);

// Checks the bridge from outside, by loading copies of it and calling its exports by name. The
// Bridge fixture lays both libraries in a folder, loads the partner first, and has it report
// incoming calls to Record, which keeps the function number and argument bytes and answers through
// m_answer. One test drives the exports from the hand-written table kRows; others fix exact bytes,
// calls that must not be made, failed connections, and the way through the manager. Partner before
// bridge is the order throughout, since the bridge connects while it loads.
struct PartnerCall {
    UINT uFunc;
    std::vector<BYTE> bytes;
};

// Holds one reference to each library. A test that gives one up itself has to null the handle, or
// TearDown would free it a second time.
class Bridge : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_hBridge)
            FreeLibrary(m_hBridge);
        if (m_hPartner)
            FreeLibrary(m_hPartner);
    }

    // Copies the bridge and a partner into a new folder of their own; the
    // partner under the file name given.
    void Lay(const char* partnerSource = PXTHK16_PATH, const char* partnerFile = "libpxthk16.so")
    {
        // The counter gives a test that lays several times a new folder for each; copy_file fails
        // on a file that already exists.
        m_folder = plat::GetPlatformRoot() + "/bridge" + std::to_string(++m_laid);
        std::filesystem::create_directories(m_folder);
        std::filesystem::copy_file(PXTHK32_PATH, m_folder + "/libpxthk32.so");
        // With a null source only the bridge is laid, for the case of no partner at all.
        if (partnerSource)
            std::filesystem::copy_file(partnerSource, m_folder + "/" + partnerFile);
    }

    // Loads the partner first, so that the test holds it and can spoil its
    // thunk data before the bridge connects.
    THUNKDATA16* HoldPartner(const char* partnerFile = "libpxthk16.so")
    {
        m_hPartner = LoadLibrary((m_folder + "/" + partnerFile).c_str());
        EXPECT_NE(m_hPartner, nullptr) << plat::LastLoadError();
        auto setHandler = reinterpret_cast<SetHandlerFn>(GetProcAddress(m_hPartner, "FakePartnerSetHandler"));
        // The context is this fixture, so the static Record can reach the running test's call list
        // and answer.
        if (setHandler)
            setHandler(&Bridge::Record, this);
        // Null when the partner exports no thunk data under the agreed name; the test of refused
        // connections counts on that.
        return reinterpret_cast<THUNKDATA16*>(GetProcAddress(m_hPartner, pxthk::kThunkData16));
    }

    // As the manager does: the file found beside it without regard to case,
    // loaded by its full path.
    HMODULE LoadBridge()
    {
        // An empty path means the file was not found, and the handle stays null as after a failed
        // load.
        const std::string path = plat::FindFileNoCase(m_folder, "libpxthk32.so");
        m_hBridge = path.empty() ? nullptr : LoadLibrary(path.c_str());
        return m_hBridge;
    }

    // Whether the test's reference to the partner was the only one left.
    bool PartnerHeldOnlyByTest()
    {
        // The first call gives up the test's reference. The second must then fail: if it succeeds,
        // somebody else still held the partner, and the answer is false.
        const bool freed = FreeLibrary(m_hPartner) && !FreeLibrary(m_hPartner);
        // Both outcomes leave nothing for TearDown to free.
        m_hPartner = nullptr;
        return freed;
    }

    template <class Fn>
    Fn Export(const char* name)
    {
        // The cast checks nothing, so Fn has to be spelled exactly as the export's signature.
        return reinterpret_cast<Fn>(GetProcAddress(m_hBridge, name));
    }

    static DWORD Record(void* pContext, UINT uFunc, const BYTE* pbArgs, UINT cbArgs)
    {
        auto* self = static_cast<Bridge*>(pContext);
        // The bytes are copied because the bridge builds them in a local array that is gone once
        // the call returns.
        self->m_calls.push_back({uFunc, std::vector<BYTE>(pbArgs, pbArgs + cbArgs)});
        // Without an answer set the partner returns 0, as it does without a handler.
        return self->m_answer ? self->m_answer(uFunc, pbArgs, cbArgs) : 0;
    }

    std::string m_folder;
    int m_laid = 0;
    HMODULE m_hPartner = nullptr;
    HMODULE m_hBridge = nullptr;
    std::vector<PartnerCall> m_calls;
    // Often captures a test's locals by reference, so it may only be called while those are alive.
    std::function<DWORD(UINT, const BYTE*, UINT)> m_answer;
};

// Low byte first: 45 23 01 00 reads as 0x00012345.
DWORD Read32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
WORD Read16(const BYTE* p) { return WORD(p[0] | p[1] << 8); }

// ---------------------------------------------------------------------------
// Calling any export from a list of integer values, typed as its signature.

struct Outcome {
    std::vector<uint64_t> given; // each argument as the export received it
    // Stays 0 for an export that returns nothing.
    int64_t result = 0;
};
using Invoke = std::function<Outcome(FARPROC, const std::vector<uintptr_t>&)>;

// Makes the value fit the parameter's type, so integers are narrowed as in a real call: for a
// BYTE, 0x5A5A8011 becomes 0x11.
template <class T>
T ArgFrom(uintptr_t v)
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(v);
    else
        return static_cast<T>(v);
}

// Keeps the sign of the result's own type: an int of -1 stays -1, while a UINT of 0xFFFF gives
// 65535. The result checks tell the two extensions apart by this.
template <class T>
int64_t AsInteger(T v)
{
    if constexpr (std::is_pointer_v<T>)
        return int64_t(reinterpret_cast<uintptr_t>(v));
    else
        return int64_t(v);
}

template <class R, class... A, size_t... I>
Outcome InvokeWith(R (*fn)(A...), const std::vector<uintptr_t>& v, std::index_sequence<I...>)
{
    // The typed values are kept in a tuple so that the same ones can be recorded in given and
    // passed to the function. Expectations then follow what the export really received, not the
    // wider raw number.
    std::tuple<A...> args{ArgFrom<A>(v[I])...};
    Outcome o;
    o.given = {uint64_t(AsInteger(std::get<I>(args)))...};
    if constexpr (std::is_void_v<R>)
        std::apply(fn, args);
    else
        o.result = AsInteger(std::apply(fn, args));
    return o;
}

// The parameter is there only so that the compiler can deduce R and A; it is never called, and the
// macro below passes a null pointer.
template <class R, class... A>
Invoke MakeInvoke(R (*)(A...))
{
    return [](FARPROC p, const std::vector<uintptr_t>& v) {
        return InvokeWith(reinterpret_cast<R (*)(A...)>(p), v, std::index_sequence_for<A...>());
    };
}

#define BRIDGE_INVOKER(name, result, params, args) {#name, MakeInvoke(static_cast<result(*) params>(nullptr))},
const std::map<std::string, Invoke>& Invokers()
{
    // Built once from the same list the manager binds by, so an export added to that list appears
    // here by itself.
    static const std::map<std::string, Invoke> invokers = {PEXA_THK32_FUNCTIONS(BRIDGE_INVOKER)};
    return invokers;
}
#undef BRIDGE_INVOKER

// ---------------------------------------------------------------------------
// The exports in ordinal order, laid out by hand: the partner's function
// number, one letter per argument and one for the result.
//   D 32 bits whole, W the low 16 bits, B 16-bit BOOL, P pointer as 16:16,
//   S pointer to a pointer-sized value, which the partner sees as 32 bits,
//   H window as its 16-bit handle (the 16-bit kind of a window argument).
//   Result: - none, s 16-bit sign-extended, z 16-bit zero-extended,
//   D 32 bits from DX:AX, H window from its 16-bit handle.
struct Row {
    const char* name;
    UINT uFunc;
    const char* args;
    char result;
};

constexpr Row kRows[] = {
    {"thk32MidiObjFix", 80, "DBD", '-'},
    {"thk32MidiGetAfterData", 79, "DPSPSPW", 'z'},
    {"thk32MidiGetNowData", 78, "DPSPSPW", 'z'},
    {"thk32MidiGetEditData", 77, "DPSPSPW", 'z'},
    {"thk32MidiGetVarietyData", 76, "DWDPW", '-'},
    {"thk32MidiSetVarietyData", 75, "DWDP", 'z'},
    {"thk32MidiSetPacketData", 74, "DDPP", 'z'},
    {"thk32MidiGetPacketData", 73, "DDPPPPPPP", 'z'},
    {"thk32MidiGetExPacketData", 72, "DDWPPPPP", 'z'},
    {"thk32MidiCheck", 71, "WP", '-'},
    {"thk32MidiGetOutdevNum", 70, "", 's'},
    {"thk32MidiGetOutdevInfo1", 69, "WPW", 's'},
    {"thk32MidiGetOutdevInfo2", 68, "WP", 's'},
    {"thk32MidiOutdevConnect", 67, "W", 's'},
    {"thk32MidiOutdevDisconnect", 66, "W", 's'},
    {"thk32MidiOutdevCheck", 65, "W", 'z'},
    {"thk32MidiGetIndevNum", 64, "", 's'},
    {"thk32MidiGetIndevInfo1", 63, "WPW", 's'},
    {"thk32MidiGetIndevInfo2", 62, "WP", 's'},
    {"thk32MidiIndevConnect", 61, "W", 's'},
    {"thk32MidiIndevDisconnect", 60, "W", 's'},
    {"thk32MidiIndevCheck", 59, "W", 'z'},
    {"thk32MidiOut1", 58, "DW", '-'},
    {"thk32MidiOut2", 57, "WWWW", '-'},
    {"thk32MidiDelObj", 56, "D", '-'},
    {"thk32MidiIsObj", 55, "D", 'z'},
    {"thk32MidiIsPlayObj", 54, "D", 'z'},
    {"thk32MidiIsRecObj", 53, "D", 'z'},
    {"thk32MidiSetPBlockSizP", 52, "D", '-'},
    {"thk32MidiSetPBlockSizR", 51, "D", '-'},
    {"thk32MidiClockStart", 50, "", '-'},
    {"thk32MidiClockStop", 49, "", '-'},
    {"thk32MidiOut3", 48, "DDW", '-'},
    {"thk32MidiOut4", 47, "DWWWW", '-'},
    {"thk32MidiSetTempo", 46, "DDW", '-'},
    {"thk32MidiSetRelTempo", 45, "DW", '-'},
    {"thk32MidiSetVelocityLock", 44, "DWW", '-'},
    {"thk32MidiSetVelocityOffset", 43, "DWW", '-'},
    {"thk32MidiSetKeyOffset", 42, "DWW", '-'},
    {"thk32MidiGetDeltatimeSum", 41, "D", 'D'},
    {"thk32MidiStart", 40, "D", '-'},
    {"thk32MidiStop", 39, "D", '-'},
    {"thk32MidiRew", 38, "D", '-'},
    {"thk32MidiGetStatus", 37, "D", 'z'},
    {"thk32MidiSetPostWnd", 36, "DH", 'H'},
    {"thk32MidiSetPlayMode", 35, "DW", '-'},
    {"thk32MidiLoadGolvin", 34, "B", 'z'},
    {"thk32MidiHelloGolvin", 33, "WPW", 's'},
    {"thk32MidiByeGolvin", 32, "WP", 's'},
    {"thk32MidiOutEx", 31, "PDW", '-'},
    {"thk32MidiGetOutdevInfo3", 30, "WS", 's'},
    {"thk32MidiGetIndevInfo3", 29, "WS", 's'},
    {"thk32MidiClockWork", 28, "", '-'},
    {"thk32MidiClockIdle", 27, "", '-'},
    {"thk32MidiSetPlayData", 26, "DPPPPW", 's'},
    {"thk32MidiSetParentObj", 25, "DD", '-'},
    {"thk32MidiGetPacketNum", 24, "D", 'D'},
    {"thk32MidiSetStartPos", 23, "DD", 'z'},
    {"thk32MidiGetStartPos", 22, "D", 'D'},
    {"thk32MidiPtTblGetSize", 21, "D", 'z'},
    {"thk32MidiPtTblGetAt", 20, "DWPP", 'z'},
    {"thk32MidiPtTblRemoveAll", 19, "D", '-'},
    {"thk32MidiPtTblAdd", 18, "DDD", 's'},
    {"thk32MidiSetEventPara1", 17, "WDDD", '-'},
    {"thk32MidiSetControlRate", 16, "DWW", '-'},
    {"thk32MaintenanceDialog", 15, "", 'z'},
    {"thk32MidiSetEventPara2", 14, "WDDDP", 'D'},
    {"thk32MidiSettingThru", 13, "WWWWWWW", '-'},
    {"thk32MidiSetVelocityCurve", 12, "WP", 'z'},
    {"thk32MidiMakeObj2", 11, "SWHWWD", '-'},
    {"thk32MidiRegistInfoWnd", 10, "HW", '-'},
    {"thk32MidiEraseInfoWnd", 9, "H", '-'},
    {"thk32MidiGetParentObj2", 8, "SD", '-'},
    {"thk32MidiSetType", 7, "DW", 'z'},
    {"thk32MidiGetType", 6, "D", 'z'},
    {"thk32MidiSetRecFormat", 5, "DDBP", 's'},
    {"thk32MidiSelectIndev", 4, "DW", '-'},
    {"thk32MidiSetCallbackDelay", 3, "DW", '-'},
    {"thk32MidiGetMeMem", 2, "PDW", 'z'},
    {"thk32ArrangeGolvinObjFormA", 1, "DD", 'z'},
    {"ths72WdefOkjTIVxpfQaf", 0, "H", 'z'},
};

// AX with its sign bit set separates the extensions: 's' gives -1 and 'z' gives 65535. The nonzero
// DX shows up if it leaks into a 16-bit result.
constexpr DWORD kAnswer = 0xABCDFFFF; // DX 0xABCD, AX 0xFFFF
const HWND kKnownWnd = plat::MakeHandle<HWND>(0x00345678);

} // namespace

// Drives the exports one by one from kRows: makes arguments by letter, checks pointers and slots
// while the partner is being called, then checks the recorded bytes, the released mappings and the
// result. The arguments are chosen so that a wrong width or conversion changes what arrives.
TEST_F(Bridge, EveryExportCallsItsPartnerFunctionWithItsArgumentsConverted)
{
    Lay();
    HoldPartner();
    ASSERT_NE(LoadBridge(), nullptr) << plat::LastLoadError();
    // Crossing the window once gives it a 16-bit handle, which the partner can later answer with
    // and the bridge can turn back.
    const WORD knownAlias = WOWHandle16(kKnownWnd, WOW_TYPE_HWND);

    // The manager binds exactly these names, all of them required but one.
    std::map<std::string, const Row*> rows;
    for (const Row& row : kRows)
        rows[row.name] = &row;
    // Catches a bound name without a row; the lookup further down catches a row that is not bound.
    for (const auto& [name, invoke] : Invokers())
        EXPECT_TRUE(rows.count(name)) << name << " is bound by the manager but not laid out here";
    EXPECT_EQ(GetProcAddress(m_hBridge, "thk32MidiGetParentObj1"), nullptr);

    // Nine is the longest argument list, that of thk32MidiGetPacketData. Each argument has a
    // buffer of its own, so pointers that change places are noticed.
    BYTE buffers[9][16] = {};
    uintptr_t slots[9] = {};
    // Taken after the bridge has loaded, so a later difference comes from a call.
    const int selectorsBefore = plat::test::MappedSelectorCount();

    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        FARPROC fn = GetProcAddress(m_hBridge, row.name);
        ASSERT_NE(fn, nullptr);
        auto invoker = Invokers().find(row.name);
        ASSERT_NE(invoker, Invokers().end());

        const size_t n = std::strlen(row.args);
        std::vector<uintptr_t> values(n);
        for (size_t k = 0; k < n; k++) {
            switch (row.args[k]) {
            // Argument 1, for example, is 0x80123401; the index in the low digits shows up
            // arguments in the wrong order.
            case 'D': values[k] = 0x80000000u | (0x123400u + k); break; // the top bit too
            case 'W': values[k] = 0x5A5A8000u | (0x11 * k); break;      // high halves to lose
            case 'B': values[k] = 0x00010000u; break;                   // nonzero in the high half only
            case 'P': values[k] = reinterpret_cast<uintptr_t>(buffers[k]); break;
            case 'S':
                slots[k] = uintptr_t(0xFEEDFACE00000000ull) | (0xC0DE0000u + k); // a high half to drop
                values[k] = reinterpret_cast<uintptr_t>(&slots[k]);
                break;
            case 'H': values[k] = reinterpret_cast<uintptr_t>(plat::MakeHandle<HWND>(DWORD(0x00120000u + k))); break;
            }
        }

        // During the call: each pointer reaches the caller's memory through its
        // 16:16 address; each slot holds the low half of the caller's value.
        std::vector<std::string> seen;
        m_calls.clear();
        // Runs inside the export's call, the only time the 16:16 addresses are valid. It captures
        // this row's variables and is replaced for the next row.
        m_answer = [&](UINT, const BYTE* pb, UINT cb) -> DWORD {
            UINT at = 0;
            // The test against cb keeps a call with too few bytes from being read past its end;
            // the missing bytes are reported by the size checks below.
            for (size_t k = 0; k < n && at < cb; k++) {
                const char kind = row.args[k];
                if (kind == 'P' || kind == 'S') {
                    void* flat = MapSL(Read32(pb + at));
                    if (kind == 'P' && flat != buffers[k])
                        seen.push_back("pointer " + std::to_string(k) + " does not reach the caller's buffer");
                    if (kind == 'S') {
                        DWORD inner = 0;
                        if (flat)
                            std::memcpy(&inner, flat, 4);
                        if (inner != 0xC0DE0000u + k)
                            seen.push_back("slot " + std::to_string(k) + " does not hold the low half");
                        if (flat) {
                            // Differs from what was sent, so the check of slots[k] can tell a
                            // value written back from one left alone.
                            const DWORD written = 0x7E570000u + DWORD(k);
                            std::memcpy(flat, &written, 4);
                        }
                    }
                }
                // Same widths as in the bridge: two bytes for words, flags and windows, four for
                // the rest.
                at += (kind == 'W' || kind == 'B' || kind == 'H') ? 2 : 4;
            }
            // The window comes back in AX, with a DX the bridge has to drop.
            return row.result == 'H' ? (0xABCD0000u | knownAlias) : kAnswer;
        };
        const Outcome outcome = invoker->second(fn, values);
        // Mismatches found during the call are reported here, after it has returned.
        for (const std::string& s : seen)
            ADD_FAILURE() << s;

        ASSERT_EQ(m_calls.size(), 1u);
        EXPECT_EQ(m_calls[0].uFunc, row.uFunc);
        const std::vector<BYTE>& bytes = m_calls[0].bytes;
        UINT at = 0;
        for (size_t k = 0; k < n; k++) {
            SCOPED_TRACE("argument " + std::to_string(k));
            const uint64_t given = outcome.given[k];
            switch (row.args[k]) {
            case 'D':
                ASSERT_LE(at + 4, bytes.size());
                EXPECT_EQ(Read32(&bytes[at]), DWORD(given));
                at += 4;
                break;
            case 'W':
                ASSERT_LE(at + 2, bytes.size());
                // given has already been narrowed by the signature, so a BYTE parameter is
                // expected as 0x0011 and not 0x8011.
                EXPECT_EQ(Read16(&bytes[at]), WORD(given));
                at += 2;
                break;
            case 'B':
                ASSERT_LE(at + 2, bytes.size());
                // 0x00010000 has an empty low half; plain cutting would deliver 0, merging the
                // halves gives 1.
                EXPECT_EQ(Read16(&bytes[at]), 1);
                at += 2;
                break;
            case 'H':
                ASSERT_LE(at + 2, bytes.size());
                EXPECT_NE(Read16(&bytes[at]), 0);
                // The handle's number is not fixed by the test; it only has to lead back to the
                // window that was passed.
                EXPECT_EQ(WOWHandle32(Read16(&bytes[at]), WOW_TYPE_HWND), plat::MakeHandle<HWND>(DWORD(given)));
                at += 2;
                break;
            case 'P':
            case 'S':
                ASSERT_LE(at + 4, bytes.size());
                // Only a null address can be ruled out here. What it pointed to was checked during
                // the call, and its mapping is released by now.
                EXPECT_NE(Read32(&bytes[at]), 0u);
                at += 4;
                break;
            }
            if (row.args[k] == 'S') {
                // Compares the full width, so the 0xFEEDFACE put in the upper half must be gone as
                // well.
                EXPECT_EQ(slots[k], 0x7E570000u + k) << "the partner's value, widened";
            }
        }
        // All bytes are accounted for, so the bridge passed nothing after the last argument.
        EXPECT_EQ(at, bytes.size());
        EXPECT_EQ(plat::test::MappedSelectorCount(), selectorsBefore) << "every mapping released";

        switch (row.result) {
        case 's': EXPECT_EQ(outcome.result, -1); break;
        case 'z': EXPECT_EQ(outcome.result, 0xFFFF); break;
        // The export returns an unsigned DWORD, so the expected value is positive although its top
        // bit is set.
        case 'D': EXPECT_EQ(outcome.result, int64_t(kAnswer)); break;
        case 'H': EXPECT_EQ(outcome.result, AsInteger(kKnownWnd)); break;
        }
    }
}

// Compares with bytes worked out by hand instead of from the table's letters, so a mistake shared
// by the table and its reader would still show.
TEST_F(Bridge, ArgumentFramesAndResultsAsTheyCross)
{
    Lay();
    HoldPartner();
    ASSERT_NE(LoadBridge(), nullptr) << plat::LastLoadError();
    using std::vector;
    struct Case {
        const char* what;
        std::function<int64_t()> call;
        UINT uFunc;
        vector<BYTE> bytes;
        DWORD answer;
        int64_t result;
    };
    auto setTempo = Export<void (*)(void*, DWORD, UINT)>("thk32MidiSetTempo");
    auto loadGolvin = Export<int (*)(int)>("thk32MidiLoadGolvin");
    auto out2 = Export<void (*)(BYTE, BYTE, BYTE, int)>("thk32MidiOut2");
    auto connect = Export<int (*)(UINT)>("thk32MidiOutdevConnect");
    auto status = Export<UINT (*)(void*)>("thk32MidiGetStatus");
    auto deltaSum = Export<DWORD (*)(void*)>("thk32MidiGetDeltatimeSum");
    auto hello = Export<int (*)(UINT, LPCSTR, int)>("thk32MidiHelloGolvin");
    auto offset = Export<void (*)(void*, int, BYTE)>("thk32MidiSetKeyOffset");
    void* obj = reinterpret_cast<void*>(uintptr_t(0x00012345));
    // The expected bytes are low byte first: 600000 is 0x000927C0, so C0 27 09 00; of 0x101E0 only
    // 0x01E0 is left, so E0 01; and -12 is F4 FF.
    const Case cases[] = {
        {"32-bit whole, then the low half", [&] { setTempo(obj, 600000, 0x101E0); return 0; }, 46,
         {0x45, 0x23, 0x01, 0x00, 0xC0, 0x27, 0x09, 0x00, 0xE0, 0x01}, 0, 0},
        {"a BOOL set only in its high half stays set", [&] { return loadGolvin(0x00010000); }, 34, {0x01, 0x00}, 1, 1},
        {"a BOOL of two halves is their OR", [&] { return loadGolvin(0x00300005); }, 34, {0x35, 0x00}, 1, 1},
        {"a false BOOL", [&] { return loadGolvin(0); }, 34, {0x00, 0x00}, 0, 0},
        {"the high halves of 16-bit values are lost", [&] { out2(0x90, 0x3C, 0x64, 0x10002); return 0; }, 57,
         {0x90, 0x00, 0x3C, 0x00, 0x64, 0x00, 0x02, 0x00}, 0, 0},
        {"a negative 16-bit value", [&] { offset(obj, -12, 3); return 0; }, 42,
         {0x45, 0x23, 0x01, 0x00, 0xF4, 0xFF, 0x03, 0x00}, 0, 0},
        {"AX 0xFFFF sign-extended", [&] { return connect(1); }, 67, {0x01, 0x00}, 0x0000FFFF, -1},
        {"AX 0xFFFF zero-extended", [&] { return status(obj); }, 37, {0x45, 0x23, 0x01, 0x00}, 0x0000FFFF, 65535},
        {"DX is no part of a 16-bit result", [&] { return connect(1); }, 67, {0x01, 0x00}, 0x12340007, 7},
        {"32 bits from DX:AX", [&] { return deltaSum(obj); }, 41, {0x45, 0x23, 0x01, 0x00}, 0x00021000, 0x21000},
        {"a NULL pointer crosses as 0", [&] { return hello(0x8000, nullptr, 5); }, 33,
         {0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00}, 0xFFFE, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_calls.clear();
        // Refers to c of this round, so it has to be set again before each call.
        m_answer = [&](UINT, const BYTE*, UINT) { return c.answer; };
        EXPECT_EQ(c.call(), c.result);
        ASSERT_EQ(m_calls.size(), 1u);
        EXPECT_EQ(m_calls[0].uFunc, c.uFunc);
        EXPECT_EQ(m_calls[0].bytes, c.bytes);
    }
}

// Tries an object too wide to cross and a text that cannot be mapped, and looks at the call list
// as well as the result, since 0 alone could also be the partner's answer.
TEST_F(Bridge, ACallThatCannotCrossAsAskedIsNotMade)
{
    Lay();
    HoldPartner();
    ASSERT_NE(LoadBridge(), nullptr) << plat::LastLoadError();
    // The partner would answer 1, so a 0 has to come from the bridge itself.
    m_answer = [](UINT, const BYTE*, UINT) -> DWORD { return 1; };
    auto status = Export<UINT (*)(void*)>("thk32MidiGetStatus");
    auto hello = Export<int (*)(UINT, LPCSTR, int)>("thk32MidiHelloGolvin");
    auto setPostWnd = Export<HWND (*)(void*, HWND)>("thk32MidiSetPostWnd");

    // An object wider than 32 bits is none of the partner's.
    EXPECT_EQ(status(reinterpret_cast<void*>(uintptr_t(0x100000001ull))), 0u);
    EXPECT_TRUE(m_calls.empty());

    // With every selector taken a text would reach the partner as NULL.
    std::vector<DWORD> taken;
    static const char kText = 'x';
    // Maps one byte again and again until no address is given any more. Each address is kept,
    // because it has to be released below.
    for (DWORD seg; (seg = SMapLS(&kText)) != 0;)
        taken.push_back(seg);
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(hello(0, "golvin.ini", 5), 0);
    EXPECT_TRUE(m_calls.empty());
    EXPECT_EQ(hello(0, nullptr, 5), 1); // NULL needs no selector
    EXPECT_EQ(m_calls.size(), 1u);
    // The mappings must be given back before the last call, which shows that the same text crosses
    // once there is room again.
    for (DWORD seg : taken)
        SUnMapLS(seg);
    EXPECT_EQ(hello(0, "golvin.ini", 5), 1);

    // A previous window that never crossed is no window.
    m_answer = [](UINT, const BYTE*, UINT) -> DWORD { return 0xFFF0; };
    // 0xFFF0 stands for no window that crossed, so it has to come back as null and not as some
    // made-up handle.
    EXPECT_EQ(setPostWnd(nullptr, nullptr), nullptr);
}

TEST_F(Bridge, ConnectsToThePartnerBesideItWhateverItsCase)
{
    Lay(PXTHK16_PATH, "LibPxThk16.SO");
    HoldPartner("LibPxThk16.SO");
    ASSERT_NE(LoadBridge(), nullptr) << plat::LastLoadError();
    m_answer = [](UINT, const BYTE*, UINT) -> DWORD { return 3; };
    // Any answer but the partner's 3 would mean that the connection did not reach it.
    EXPECT_EQ(Export<int (*)(UINT)>("thk32MidiIndevConnect")(0), 3);

    // Unloading the bridge lets its partner go.
    EXPECT_TRUE(FreeLibrary(m_hBridge));
    // Cleared so that TearDown does not free the bridge twice. The bridge has to go before the
    // partner's references are counted.
    m_hBridge = nullptr;
    EXPECT_TRUE(PartnerHeldOnlyByTest());
}

// Spoils one agreed detail of the partner in each round, in memory and before the bridge loads,
// and expects the load to fail without leaving a reference to the partner behind.
TEST_F(Bridge, RefusesToLoadWithoutAPartnerThatAnswersAsAgreed)
{
    struct Case {
        const char* what;
        const char* partner;
        // Null marks the partner built without thunk data, which leaves nothing to change.
        std::function<void(THUNKDATA16&)> spoil;
    };
    // The count is set to 80, one short of the 81 required, and the empty entry is number 40,
    // inside the table, so checking only its ends would miss it.
    const Case cases[] = {
        {"its thunk data with another signature", PXTHK16_PATH, [](THUNKDATA16& d) { d.szSignature[3] = '2'; }},
        {"another consistency value", PXTHK16_PATH, [](THUNKDATA16& d) { d.dwConsistency ^= 1; }},
        {"fewer functions than the bridge calls", PXTHK16_PATH,
         [](THUNKDATA16& d) { d.cTargets = pxthk::kFunctions - 1; }},
        {"no function table", PXTHK16_PATH, [](THUNKDATA16& d) { d.pTargetTable = nullptr; }},
        {"a function missing from its table", PXTHK16_PATH,
         [](THUNKDATA16& d) { const_cast<THUNK16PROC*>(d.pTargetTable)[40] = nullptr; }},
        {"no thunk data under its name", PXTHK16_NODATA_PATH, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy in each round keeps one round's damage out of the next.
        Lay(c.partner);
        THUNKDATA16* data = HoldPartner();
        if (c.spoil) {
            ASSERT_NE(data, nullptr);
            c.spoil(*data);
        } else {
            EXPECT_EQ(data, nullptr);
        }
        EXPECT_EQ(LoadBridge(), nullptr);
        // Tells a bridge that was loaded but declined to connect from a file that could not be
        // loaded at all.
        EXPECT_NE(plat::LastLoadError().find("refused"), std::string::npos) << plat::LastLoadError();
        // Also clears m_hPartner, so the next round can load its own.
        EXPECT_TRUE(PartnerHeldOnlyByTest()) << "the failed connection let its partner go";
    }

    // No partner at all.
    Lay(nullptr);
    EXPECT_EQ(LoadBridge(), nullptr);
}

// The whole road: the manager, told it runs on Windows 9x, finds the bridge
// beside it, binds it by name and is served by the partner through it.
TEST_F(Bridge, TheManagerOnWindows9xIsServedThroughIt)
{
    Lay();
    HoldPartner();
    // Written before the manager is first called, since this setting makes it choose the bridge.
    WritePrivateProfileString("version", "platform", "9x", (plat::GetPlatformRoot() + "/version.ini").c_str());
    pexa::test::SetModuleFolder(m_folder);
    // Runs on leaving the test, even after a failed ASSERT, and before TearDown: the manager is
    // reset while the test still holds the partner, and the module folder is put back for later
    // tests.
    struct Reset {
        ~Reset()
        {
            pexa::App().Reset();
            pexa::test::SetModuleFolder("");
        }
    } reset;

    // Plays just enough of the partner for the manager: loading, one registration, making an
    // object and its status. Other functions answer 0.
    m_answer = [](UINT uFunc, const BYTE* pb, UINT cb) -> DWORD {
        switch (uFunc) {
        case 34: return 1;      // loaded
        case 33: return 1;      // one registration
        case 11:                // a new object: the partner's own 32-bit value
            if (cb >= 4)
                if (void* slot = MapSL(Read32(pb))) {
                    const DWORD obj = 0x00C0FFEE;
                    // The slot is only 32 bits wide on this side, so exactly four bytes may be
                    // written.
                    std::memcpy(slot, &obj, 4);
                }
            return 0;
        case 37: return 0x8001; // status
        default: return 0;
        }
    };
    EXPECT_EQ(vmiMidiLoadGolvin(1), 1);
    ASSERT_TRUE(pexa::App().IsBridge());
    EXPECT_EQ(vmiMidiHelloGolvin(VMI_NOCONNECTIONS, "b.ini", 5), 1);

    // The upper half is filled beforehand, so the check below fails if only the low 32 bits are
    // replaced.
    void* obj = reinterpret_cast<void*>(uintptr_t(0xDEADBEEF00000000ull));
    vmiMidiMakeObj(&obj, 'P', nullptr, 24, 0, nullptr);
    EXPECT_EQ(obj, reinterpret_cast<void*>(uintptr_t(0x00C0FFEE)));
    // Drops the calls made while loading, registering and making the object, so that the next two
    // stand at 0 and 1.
    m_calls.clear();
    vmiMidiSetTempo(obj, 600000, 480);
    EXPECT_EQ(vmiMidiGetStatus(obj), 0x8001u);
    ASSERT_EQ(m_calls.size(), 2u);
    EXPECT_EQ(m_calls[0].uFunc, 46u);
    // Object 0x00C0FFEE, tempo 600000 and time base 480 (0x01E0), ten bytes in all, low byte
    // first.
    EXPECT_EQ(m_calls[0].bytes, (std::vector<BYTE>{0xEE, 0xFF, 0xC0, 0x00, 0xC0, 0x27, 0x09, 0x00, 0xE0, 0x01}));
    EXPECT_EQ(m_calls[1].uFunc, 37u);

    // The last registration goes: the manager lets the bridge go, and the
    // bridge its partner.
    EXPECT_EQ(vmiMidiByeGolvin(VMI_NOCONNECTIONS, "b.ini"), 0);
    EXPECT_FALSE(pexa::App().IsBridge());
    // The goodbye has to reach the partner before the bridge is let go, so it is the last call
    // recorded.
    EXPECT_EQ(m_calls.back().uFunc, 32u);
    EXPECT_TRUE(PartnerHeldOnlyByTest());
}
