// The maintenance probe and dumps, the packet-memory file, the maintenance
// dialog driven by its controls, the information window and the relay window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "library_fixture.h"
#include "midimgr/maintdlg.h"
#include "midimgr/maintdump.h"
#include "plat/dialog.h"

namespace pexatest {
namespace {

// Bits of delta outside MDP_DELTA are cut off, and the fields not set here stay zero through the
// value initialisation. The event is read from its low byte up: 0x00643C90 is status 90, note 3C,
// velocity 64 and a zero byte, the order in which the dumps print it.
tagMIDI_DATAPACK Pack(DWORD delta, DWORD event)
{
    tagMIDI_DATAPACK p{};
    p.Data_Deltatime = delta & MDP_DELTA;
    p.Data_Event = event;
    return p;
}

// Gives the low 32 bits of an address as two 16-bit halves, the form the dumps use: 0x12345678
// becomes "0x1234:5678". On a 64-bit build the upper half of the address is dropped by the DWORD
// cast, so each part stays within four digits and the text fits into b.
std::string Ptr(const void* p)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%04X:%04X", unsigned(DWORD(uintptr_t(p)) >> 16), unsigned(uintptr_t(p) & 0xFFFF));
    return b;
}

class Maintenance : public Manager {
protected:
    // Note on, note off a quarter later, the end.
    void* Song() { return Play({Pack(0, 0x00643C90), Pack(96, 0x00003C80), Pack(0, 0xFF002FFF)}); }
    // Runs a probe code against a buffer prefilled with 0x55, so a terminator found in it must
    // come from the probe. Use it only with codes that write a text, because the result is read up
    // to that terminator. pRaw receives the whole buffer, including the bytes behind the text.
    static std::string Check(int nCode, std::vector<char>* pRaw = nullptr)
    {
        std::vector<char> buf(VMI_CHECK_BUFFER, '\x55');
        vmiMidiCheck(nCode, buf.data());
        if (pRaw)
            *pRaw = buf;
        return Utf8(buf.data());
    }
};

TEST_F(Maintenance, ProbeWritesObjectDumpsIntoTheBufferWithoutABox)
{
    Register();
    void* obj = Song();
    auto* o = static_cast<CGolvinData*>(obj);
    // A value other than zero, so that the check further down can tell a kept counter from a reset
    // one.
    Clock()->wMaxNestCount = 3;

    std::vector<char> raw;
    const std::string table = Check(1098, &raw);
    const BYTE* first = o->FirstPacket();
    // One row covers packets 0 to 2, all in block 0. The second pointer is the start of packet 2,
    // which lies 24 bytes, or two packets of 12, after the first.
    EXPECT_EQ(table, "      dwNo     ｜ nBlockNo  ｜  hpPoint \r\n"
                     "-----------------------------------------------------------\r\n"
                     "     0 ～ 2    ｜   0 ～ 0  ｜ " +
                         Ptr(first) + " ～ " + Ptr(first + 24) + "  \r\n");
    // The object's pointer lies behind the text.
    void* behind = nullptr;
    // The pointer starts right after the terminator, at an offset set by the length of the text,
    // so it may be unaligned and is copied out bytewise instead of being read through a cast.
    std::memcpy(&behind, raw.data() + std::strlen(raw.data()) + 1, sizeof behind);
    EXPECT_EQ(behind, obj);

    const std::string dump = Check(1099);
    // A reverse search limited to position 0 can match only at the very start, so a result of 0
    // means that the dump begins with this text. The other tests check prefixes in the same way.
    EXPECT_EQ(dump.rfind("◆this pointer = " + Ptr(obj) + "◆\r\n", 0), 0u) << dump;
    // The event dword and the two bytes after it (the private time).
    for (const char* line : {" wStatus            \t:\t", " Data_Event         \t:\t90 3C 64 00 00 00 \r\n",
                             " Data_Grow          \t:\t********\r\n", " wTimebase          \t:\t96 \r\n",
                             " dwStdInterval      \t:\t", "［μSec］ \r\n", "--- Play ver 4---\r\n",
                             " hpOutTop           \t:\t", "     0 ～ 2    ｜"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
    EXPECT_TRUE(plat::test::MessageBoxes().empty());
    // The clock dump shown in a box does reset this counter; the box test below covers that side.
    EXPECT_EQ(Clock()->wMaxNestCount.load(), 3); // counters stay with a buffer

    // Without such an object only the pointer 0.
    EXPECT_EQ(Check(2099), "◆this pointer = 0x0000:0000◆\r\n");
    // The thousands digit picks the object: 1099 dumped the only one there is, while 2099 and 5099
    // ask for a second and a fifth and get just the zero pointer line.
    EXPECT_EQ(Check(5099), "◆this pointer = 0x0000:0000◆\r\n");
    vmiMidiDelObj(obj);
}

TEST_F(Maintenance, MidiTableDumpListsRowsOfSixteen)
{
    Register();
    // The port is opened first, so that the note sent to port 1 below has an open device behind
    // it.
    ASSERT_EQ(vmiMidiOutdevConnect(1), 0);
    void* obj = nullptr;
    vmiMidiMakeObj(&obj, 'P', window.Handle(), 0, 0, nullptr);
    vmiMidiOut(obj, 0x00643C91, 1); // note on, channel 2, through the object's table of port 1
    const std::string text = Check(1101);
    EXPECT_NE(text.find("***** MIDI Table  Channell『 1 』*****\r\nnote on table\r\n"), std::string::npos) << text;
    // Rows stand for the high hex digit of the note and columns for the low one. Note 0x3C is
    // therefore in row "3_" after twelve zeros, with the count 1.
    EXPECT_NE(text.find("3_   0   0   0   0   0   0   0   0   0   0   0   0   1   0   0   0\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("velocity\r\n"), std::string::npos);
    // The velocity table has the same layout, so the value stands in the same cell: 0x64 is
    // printed as decimal 100.
    EXPECT_NE(text.find("3_   0   0   0   0   0   0   0   0   0   0   0   0 100   0   0   0\r\n"), std::string::npos);
    vmiMidiDelObj(obj);
}

TEST_F(Maintenance, ClockDumpInABoxResetsTheMaximaAndOverflowIsCaught)
{
    Register();
    void* a = Song();
    // The three counters get different values other than zero, so that the zeros read after the
    // box prove a reset of each one.
    Clock()->wMaxNestCount = 4;
    Clock()->wMaxAjustCount = 5;
    Clock()->wPostErrCount = 6;
    plat::test::ClearMessageBoxes();
    // Without a buffer the dump goes to a message box, and that is also the case in which the
    // maxima are cleared.
    vmiMidiCheck(101, nullptr);
    auto boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string& t = boxes[0];
    EXPECT_EQ(t.rfind("◆ClkMaster pointer = " + Ptr(Clock()) + "◆\r\n dwTimeoutCounter  \t:\t", 0), 0u) << t;
    for (const char* part : {" wDelay            \t:\t5 \r\n", "\t1 DataObj \t Post 0 InfoWnd\r\n", "1[-1] \r\n",
                             " nMidiInSetPo - GetPo \t:\t255 - 255  \r\n", "1 Task registed\r\n",
                             "m_wMaxNestCount と m_wMaxAjustCount と m_wPostErrCount は 0 にします\r\n"})
        EXPECT_NE(t.find(part), std::string::npos) << part;
    // "+++ n": the length of the text before it, plus 10.
    const std::string cp932 = plat::test::MessageBoxes()[0].text;
    // The position is taken in the raw CP932 text and not in the UTF-8 copy, because the Japanese
    // characters have other byte lengths there and the printed number would not match.
    const size_t plus = cp932.rfind("+++ ");
    ASSERT_NE(plus, std::string::npos);
    // If the marker stood at byte 500, the number after it would have to be 510.
    EXPECT_EQ(std::stoi(cp932.substr(plus + 4)), int(plus) + 10);
    EXPECT_EQ(Clock()->wMaxNestCount.load(), 0);
    EXPECT_EQ(Clock()->wMaxAjustCount, 0u);
    EXPECT_EQ(Clock()->wPostErrCount.load(), 0u);

    // Many objects: the list is cut at the bound, and the box says so.
    std::vector<void*> many;
    // These objects have no window and no parent; they exist only to make the object list longer
    // than the check buffer can hold.
    for (int i = 0; i < 800; i++) {
        void* o = nullptr;
        vmiMidiMakeObj(&o, 'P', nullptr, 0, 0, nullptr);
        many.push_back(o);
    }
    plat::test::ClearMessageBoxes();
    vmiMidiCheck(101, nullptr);
    // The box then holds the message alone, with nothing of the shortened dump.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"stack buffer for check string overflow"});
    std::vector<char> raw;
    Check(101, &raw);
    // With a caller's buffer the text is cut instead, and it must leave room for the terminator,
    // hence strictly less than the buffer size.
    EXPECT_LT(std::strlen(raw.data()), VMI_CHECK_BUFFER);
    for (void* o : many)
        vmiMidiDelObj(o);
    vmiMidiDelObj(a);
}

// Returns nonzero while the wait should go on. Starting from 3, the calls leave 2, 1 and 0, so the
// third one ends the wait.
int CountDown(void* p) { return --*static_cast<int*>(p) > 0; }

TEST_F(Maintenance, ProbeWaitsSecondsAndOtherCodesDoNothing)
{
    Register();
    const DWORD start = timeGetTime();
    vmiMidiCheck(5, nullptr);
    // Code 5 has to last five full seconds; the upper limit allows 100 ms of delay on top.
    EXPECT_GE(timeGetTime() - start, 5000u);
    EXPECT_LT(timeGetTime() - start, 5100u);
    int left = 3;
    // For the waiting codes the second argument is not a text buffer but this pair of a function
    // and the argument passed to it.
    tagVMI_CHECK_WAIT wait{CountDown, &left};
    const DWORD again = timeGetTime();
    // Code 10 would take ten seconds by itself, so a return within 100 ms shows that the result of
    // CountDown was obeyed.
    vmiMidiCheck(10, &wait);
    EXPECT_LT(timeGetTime() - again, 100u); // the function ended it
    // 0 and 11 lie on either side of the waiting codes used above. The small buffer is enough only
    // because these codes must not write into it; its first byte would show it if they did.
    for (int code : {0, 11, 99, -3}) {
        std::vector<char> buf(16, 'x');
        vmiMidiCheck(code, buf.data());
        EXPECT_EQ(buf[0], 'x') << code;
    }
    EXPECT_TRUE(plat::test::MessageBoxes().empty());
}

TEST_F(Maintenance, SteppingOutputsOnePacketABox)
{
    Register();
    void* obj = Song();
    // Ignore stops asking: every packet goes out, each with a 'P' notice.
    plat::test::SetMessageBoxReply(IDIGNORE);
    // Thousands digit 1 again means the first object; the rest of the code starts the stepping.
    vmiMidiCheck(1051, nullptr);
    EXPECT_EQ(plat::test::MessageBoxes().size(), 1u);
    EXPECT_EQ(Utf8(plat::test::MessageBoxes()[0].text.c_str()).rfind("◆this pointer = " + Ptr(obj), 0), 0u);
    EXPECT_EQ(vmiMidiGetStartPos(obj), 2u); // the two notes; the end stops it
    EXPECT_FALSE(static_cast<CGolvinData*>(obj)->IsPlaying());
    int notices = 0;
    // The window may have received other messages too, so only object notices with 'P' are
    // counted; each comparison adds 0 or 1.
    for (const Notice& n : window.notices)
        notices += n.msg == WM_VMI_OBJNOTIFY && n.wParam == 'P';
    EXPECT_EQ(notices, 2);
    EXPECT_TRUE(Clock()->IsExternal()) << "the clock goes on as it was";

    // Abort (the first answer) stops at once; 1050 first says why it stops the clock.
    vmiMidiRew(obj);
    // The first run left the object at position 2, so it was rewound to have packets to step
    // through again, and the old boxes are dropped to make the count below exact.
    plat::test::ClearMessageBoxes();
    plat::test::SetMessageBoxReply(0);
    vmiMidiCheck(1050, nullptr);
    const auto boxes = BoxTexts();
    // One box explains the stopped clock and the other is the packet box, where the abort ends the
    // stepping.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("0001"), std::string::npos) << boxes[0];
    EXPECT_FALSE(static_cast<CGolvinData*>(obj)->IsPlaying());
    vmiMidiDelObj(obj);
}

// The rows of one block as the file lays them out.
std::string Rows(const BYTE* p, size_t n)
{
    std::string out;
    char b[32];
    for (size_t at = 0; at < n; at++) {
        // The first byte of a row carries the offset in eight hex digits before it and the
        // sixteenth carries the line end. A length that is not a multiple of 16 would leave the
        // last row without a line end.
        if (at % 16 == 0)
            std::snprintf(b, sizeof b, " %08x %02x ", unsigned(at), p[at]);
        else
            std::snprintf(b, sizeof b, at % 16 == 15 ? "%02x \r\n" : "%02x ", p[at]);
        out += b;
    }
    return out;
}

// Switches the current folder for one scope. The folder belongs to the whole process, so the
// destructor must put it back for the tests that follow, even when an ASSERT leaves the test
// early.
class CurrentFolder {
public:
    // The old folder is saved in the initialiser list, before the body changes it; read any later,
    // it would already be the new one.
    explicit CurrentFolder(const std::string& dir) : m_old(std::filesystem::current_path())
    {
        // The folder has to exist first, because changing into a missing one throws.
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    ~CurrentFolder() { std::filesystem::current_path(m_old); }

private:
    std::filesystem::path m_old;
};

TEST_F(Maintenance, Test4WritesThePacketMemoryIntoTheCurrentFolder)
{
    Register();
    void* obj = Song();
    auto* o = static_cast<CGolvinData*>(obj);
    ASSERT_EQ(o->GetBlockCount(), 1);
    const CGolvinMemBlock* block = o->GetBlock(0);
    // 10224 is 0x27f0, the size the file header has to show in hex.
    ASSERT_EQ(block->m_dwSize, 10224u);
    ASSERT_EQ(vmiMaintenanceDialog(), 1);
    HWND dlg = pexa::MaintenanceDialog()->GetSafeHwnd();
    const std::string dir = plat::GetPlatformDir("temp") + "/dump";
    // Must come before the click, since the file is written under a bare name into whatever folder
    // is current then.
    CurrentFolder here(dir);
    ASSERT_TRUE(plat::test::ClickButton(dlg, IDC_MNT_TEST4));
    std::ifstream in(dir + "/mnt_data.txt", std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    char head[128];
    // 0x400 is 1024: the file shows only the first 1024 bytes of the block, not all 10224.
    std::snprintf(head, sizeof head, "CGolvinMemBlock %x\r\n m_wBlockNo 0\r\n m_dwSize 27f0\r\ndwCheckSize 400\r\n",
                  unsigned(DWORD(uintptr_t(block))));
    // The first packet by hand: delta 0, then 90 3C 64 00.
    const std::string text = got.str();
    // The 34 characters are a space, eight offset digits and a space, which make 10, and then
    // eight bytes of three characters each, which make 24.
    EXPECT_EQ(text.substr(0, std::strlen(head) + 34),
              std::string(head) + " 00000000 00 00 00 00 90 3c 64 00 ");
    EXPECT_EQ(text, std::string(head) + Rows(block->m_hpTop, 1024) + "\r\n");
    // Four header lines, 1024 / 16 = 64 rows and one empty line at the end.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4 + 64 + 1);

    // A link in the file's place is not followed.
    std::filesystem::remove(dir + "/mnt_data.txt");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read back.
    std::ofstream(dir + "/elsewhere") << "keep";
    // The earlier dump had to be removed first, because a link cannot be created under a name that
    // exists.
    std::filesystem::create_symlink(dir + "/elsewhere", dir + "/mnt_data.txt");
    // The write must report failure and leave the file behind the link untouched, which the word
    // read back shows.
    EXPECT_FALSE(pexa::WritePacketMemory(Clock(), "mnt_data.txt"));
    std::ifstream kept(dir + "/elsewhere");
    std::string word;
    kept >> word;
    EXPECT_EQ(word, "keep");
    vmiMidiDelObj(obj);
}

TEST_F(Maintenance, DialogShowsPortsAndSwitchesThem)
{
    Register();
    EXPECT_EQ(vmiMaintenanceDialog(), 1);
    CGolvinDlgMaintenance* dlg = pexa::MaintenanceDialog();
    ASSERT_NE(dlg, nullptr);
    // The second call also returns 1 but must not build a second dialog, hence the comparison of
    // pointers.
    EXPECT_EQ(vmiMaintenanceDialog(), 1); // once: brought to the front
    EXPECT_EQ(pexa::MaintenanceDialog(), dlg);
    HWND h = dlg->GetSafeHwnd();
    char caption[128];
    GetWindowText(h, caption, sizeof caption);
    EXPECT_EQ(Utf8(caption), "ゴルビンのメンテナンス 5.00 14");
    // Until enough idle notices have come in, this field shows the caption; the test of the idle
    // notices relies on the same state.
    EXPECT_EQ(plat::test::ItemText(h, IDC_MNT_PORTOP), pexa::Caption());
    // At the right edge, as high as the desktop.
    RECT rc, desk;
    GetWindowRect(h, &rc);
    GetWindowRect(GetDesktopWindow(), &desk);
    EXPECT_EQ(rc.right, desk.right);
    EXPECT_EQ(rc.bottom - rc.top, desk.bottom - desk.top);

    HWND closed = GetDlgItem(h, IDC_MNT_OUT_CLOSED), open = GetDlgItem(h, IDC_MNT_OUT_OPEN);
    EXPECT_EQ(SendMessage(closed, LB_GETITEMHEIGHT, 0, 0), 12);
    const auto names = plat::test::ListItems(closed);
    ASSERT_EQ(names.size(), 3u); // two devices and the mapper
    EXPECT_EQ(Utf8(names[0].c_str()), "No 0）Fake A");
    EXPECT_TRUE(plat::test::ListItems(open).empty());
    // A double click opens the port and moves its entry to the other list, so the lists and the
    // connection count are checked together.
    ASSERT_TRUE(plat::test::DoubleClickListItem(closed, 0));
    EXPECT_EQ(vmiMidiGetOutdevInfo(0, static_cast<HMIDIOUT*>(nullptr)), 1);
    EXPECT_EQ(plat::test::ListItems(closed).size(), 2u);
    ASSERT_EQ(plat::test::ListItems(open).size(), 1u);
    EXPECT_EQ(Utf8(plat::test::ListItems(open)[0].c_str()), "No 0）Fake A");
    // The buttons move the selection back.
    SendMessage(open, LB_SETCURSEL, 0, 0);
    // The button works on the selected entry, so a selection has to be set before the click.
    plat::test::ClickButton(h, IDC_MNT_OUT_UNUSE);
    EXPECT_EQ(vmiMidiGetOutdevInfo(0, static_cast<HMIDIOUT*>(nullptr)), 0);
    EXPECT_EQ(plat::test::ListItems(closed).size(), 3u);
    // Input ports the same way.
    HWND inClosed = GetDlgItem(h, IDC_MNT_IN_CLOSED);
    SendMessage(inClosed, LB_SETCURSEL, 0, 0);
    plat::test::ClickButton(h, IDC_MNT_IN_USE);
    EXPECT_EQ(plat::test::ListItems(GetDlgItem(h, IDC_MNT_IN_OPEN)).size(), 1u);
    ASSERT_TRUE(plat::test::DoubleClickListItem(GetDlgItem(h, IDC_MNT_IN_OPEN), 0));
    // There is one input device: opening it moved its entry across, and the double click brings it
    // back.
    EXPECT_EQ(plat::test::ListItems(inClosed).size(), 1u);

    // The settings follow their check boxes.
    CGolvinDLL& app = pexa::App();
    // This setting is on from the start, so it is checked apart from the table below, whose
    // entries all start at 0.
    EXPECT_EQ(IsDlgButtonChecked(h, IDC_MNT_RESETCLOSE), 1u);
    // Each control is paired with a function that reads the live setting at the time of the call.
    // The MIDI input flag is inverted, because its box switches the input off, so that every entry
    // goes from 0 to 1.
    const struct {
        int id;
        std::function<int()> value;
    } settings[] = {
        {IDC_MNT_STOPOUT, [&] { return app.m_bStopOutput.load(); }},
        {IDC_MNT_NOTHRU, [&] { return app.m_bForbidThru.load(); }},
        {IDC_MNT_NOTESOFF, [&] { return app.m_bAllNotesOff.load(); }},
        {IDC_MNT_MIDIIN, [&] { return Clock()->bMidiInEnable ? 0 : 1; }},
        {IDC_MNT_FOREBACK, [&] { return app.GetOutPort(2)->m_bUseBACK.load(); }},
    };
    for (const auto& s : settings) {
        EXPECT_EQ(s.value(), 0) << s.id;
        plat::test::ClickButton(h, s.id);
        EXPECT_EQ(s.value(), 1) << s.id;
    }
    plat::test::ClickButton(h, IDC_MNT_FOREBACK);
    EXPECT_EQ(app.GetOutPort(2)->m_bUseFORE.load(), 0);

    // The close button destroys it; it comes back where it was.
    SetWindowPos(h, nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ASSERT_TRUE(plat::test::ClickButton(h, IDCANCEL));
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(pexa::MaintenanceDialog(), nullptr);
    ASSERT_EQ(vmiMaintenanceDialog(), 1);
    // The old handle is dead, so the position is read from the new dialog; 10 and 20 must have
    // survived the destruction of the first one.
    GetWindowRect(pexa::MaintenanceDialog()->GetSafeHwnd(), &rc);
    EXPECT_EQ(rc.left, 10);
    EXPECT_EQ(rc.top, 20);
}

TEST_F(Maintenance, TimerChoiceDrivesTheClock)
{
    Register();
    ASSERT_EQ(vmiMaintenanceDialog(), 1);
    CGolvinDlgMaintenance* dlg = pexa::MaintenanceDialog();
    HWND h = dlg->GetSafeHwnd();
    // The clock was in its external mode, so WM_TIMER is chosen and runs it.
    EXPECT_EQ(IsDlgButtonChecked(h, IDC_MNT_WMTIMER), 1u);
    EXPECT_EQ(dlg->GetTimerModeCounter(), 0);
    // Opening the dialog has taken the clock out of its external mode, since WM_TIMER now drives
    // it.
    EXPECT_FALSE(Clock()->IsExternal());
    const DWORD before = Clock()->dwTimeoutCounter;
    // The clock is moved first and the messages are pumped afterwards, so the timer message finds
    // 100 ms already gone.
    plat::test::AdvanceTestClock(100);
    plat::test::PumpMessages();
    EXPECT_EQ(dlg->GetTimerModeCounter(), 1);
    // One count stands for 5 ms, so 100 ms give 100 / 5 = 20 counts from a single callback.
    EXPECT_EQ(Clock()->dwTimeoutCounter - before, 20u); // one callback standing for 100 ms
    // The outside ticks: 0x5F6 with 5 runs one tick.
    plat::test::ClickButton(h, IDC_MNT_EXTTIMER);
    // -1 marks the mode with outside ticks, in which the dialog counts no timer callbacks.
    EXPECT_EQ(dlg->GetTimerModeCounter(), -1);
    // The note has delta 0, so it is due at once and a single tick is enough to move the position.
    void* obj = Play({Pack(0, 0x00643C90), Pack(0, 0xFF002FFF)});
    vmiMidiStart(obj);
    const DWORD out = vmiMidiGetStartPos(obj);
    SendMessage(h, WM_VMI_MAINTTICK, 5, 0);
    EXPECT_GT(vmiMidiGetStartPos(obj), out);
    plat::test::ClickButton(h, IDC_MNT_MMTIMER);
    EXPECT_TRUE(Clock()->IsMultimedia());
    // The clock leaves the external mode again before the dialog closes, so the check after it
    // shows a real restore and not a mode that never changed.
    plat::test::ClickButton(h, IDC_MNT_WMTIMER);
    // Closing gives the clock back the mode it had.
    dlg->DestroyWindow();
    EXPECT_TRUE(Clock()->IsExternal());
    vmiMidiDelObj(obj);
}

TEST_F(Maintenance, TestButtonsStopRewindAndCutParents)
{
    Register();
    void* parent = Song();
    void* child = nullptr;
    vmiMidiMakeObj(&child, 'P', nullptr, 0, 0, parent);
    vmiMidiStart(parent);
    // Lets the parent run for a moment, so that stopping and rewinding it have something to undo.
    Tick(2);
    ASSERT_EQ(vmiMaintenanceDialog(), 1);
    HWND h = pexa::MaintenanceDialog()->GetSafeHwnd();
    plat::test::ClearMessageBoxes();
    plat::test::ClickButton(h, IDC_MNT_TEST1);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"全ての演奏オブジェクトを Stop → Rew します。"});
    EXPECT_FALSE(static_cast<CGolvinData*>(parent)->IsPlaying());
    EXPECT_EQ(vmiMidiGetStartPos(parent), 0u);
    void* got = nullptr;
    vmiMidiGetParentObj(&got, child);
    // The first button leaves the link between parent and child alone; only the second one cuts
    // it.
    EXPECT_EQ(got, parent);
    plat::test::ClickButton(h, IDC_MNT_TEST2);
    vmiMidiGetParentObj(&got, child);
    EXPECT_EQ(got, nullptr);
    // The box of the first button is still in the list, so only the last text is compared.
    EXPECT_EQ(BoxTexts().back(), "全ての演奏オブジェクトの親子関係を切り離します。");
    vmiMidiDelObj(child);
    vmiMidiDelObj(parent);
}

TEST_F(Maintenance, ViewsShowTheDumpsAndThePacketList)
{
    Register();
    void* obj = Song();
    ASSERT_EQ(vmiMaintenanceDialog(), 1);
    CGolvinDlgMaintenance* dlg = pexa::MaintenanceDialog();
    HWND h = dlg->GetSafeHwnd();
    EXPECT_FALSE(dlg->IsViewShown()); // toggled once at the start
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(h, IDC_MNT_VIEW)));
    plat::test::ClickButton(h, IDC_MNT_TOGGLEVIEW);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(h, IDC_MNT_VIEW)));
    EXPECT_EQ(Utf8(plat::test::ItemText(h, IDC_MNT_TOGGLEVIEW).c_str()), "↑");
    ASSERT_EQ(dlg->GetViewParts().size(), 1u);
    EXPECT_EQ(Utf8(dlg->GetViewParts()[0].c_str()).rfind("◆ClkMaster pointer", 0), 0u);
    EXPECT_NE(dlg->GetViewParts()[0].find("1 Task registed"), std::string::npos);

    plat::test::ClickButton(h, IDC_MNT_VIEWOBJECTS);
    EXPECT_TRUE(dlg->GetViewParts().empty()); // no object chosen
    // The object buttons have consecutive ids starting at IDC_MNT_OBJECT1, and several can be on
    // at once.
    plat::test::ClickButton(h, IDC_MNT_OBJECT1);
    plat::test::ClickButton(h, IDC_MNT_OBJECT1 + 1);
    EXPECT_EQ(IsDlgButtonChecked(h, IDC_MNT_OBJECT1), 1u);
    // One part for each chosen object. The second button has no object behind it and gives the
    // zero pointer line, as code 2099 does.
    ASSERT_EQ(dlg->GetViewParts().size(), 2u);
    EXPECT_EQ(Utf8(dlg->GetViewParts()[0].c_str()).rfind("◆this pointer = " + Ptr(obj), 0), 0u);
    EXPECT_EQ(Utf8(dlg->GetViewParts()[1].c_str()), "◆this pointer = 0x0000:0000◆\r\n");
    EXPECT_LT(dlg->GetViewParts()[0].size(), CGolvinDlgMaintenance::kDumpText);
    plat::test::ClickButton(h, IDC_MNT_OBJECT1 + 1); // toggles off again
    EXPECT_EQ(dlg->GetViewParts().size(), 1u);

    plat::test::ClickButton(h, IDC_MNT_VIEWPACKETS);
    std::vector<std::string> lines;
    for (const std::string& l : dlg->GetViewParts())
        lines.push_back(Utf8(l.c_str()));
    // The columns are number, delta, status and two data bytes in hex and decimal. The end event
    // 0xFF002FFF gives FF, 2F (47) and 0; its top byte is not shown. Only the first object is
    // still chosen, so its three packets make up the list.
    EXPECT_EQ(lines, (std::vector<std::string>{"   0 <       0>  90    3C（ 60）   64（100）",
                                               "   1 <      96>  80    3C（ 60）    0（  0）",
                                               "   2 <       0>  FF    2F（ 47）    0（  0）"}));
    EXPECT_EQ(plat::test::ListItems(GetDlgItem(h, IDC_MNT_VIEW)).size(), 3u);
    vmiMidiDelObj(obj);
}

TEST_F(Maintenance, IdleNoticesShowThePortsInTurn)
{
    Register();
    ASSERT_EQ(vmiMaintenanceDialog(), 1);
    HWND h = pexa::MaintenanceDialog()->GetSafeHwnd();
    // Only port 1 is connected, so its count differs from the others and shows when its turn
    // comes.
    vmiMidiOutdevConnect(1);
    auto text = [&](int id) { return Utf8(plat::test::ItemText(h, id).c_str()); };
    // Two notices change nothing yet. The third shows port 0, the fourth port 1, the fifth port 2
    // and the sixth port 0 again.
    for (int i = 0; i < 2; i++)
        SendMessage(h, WM_VMI_INFONOTIFY, 1, 0);
    EXPECT_EQ(plat::test::ItemText(h, IDC_MNT_PORTOP), pexa::Caption()); // not before the third
    SendMessage(h, WM_VMI_INFONOTIFY, 1, 0);
    const std::string op = text(IDC_MNT_PORTOP);
    // " (Fake A)" is nine bytes long; the field may hold other text before it, so only the end is
    // compared.
    EXPECT_EQ(op.substr(op.size() - 9), " (Fake A)") << op;
    const std::string err = text(IDC_MNT_PORTERR);
    EXPECT_EQ(err.substr(err.size() - std::strlen(" 接続数：0 ")), " 接続数：0 ") << err;
    EXPECT_EQ(text(IDC_MNT_ERRTOTAL), "Total Err: 0\r\n");
    SendMessage(h, WM_VMI_INFONOTIFY, 1, 0);
    EXPECT_NE(text(IDC_MNT_PORTERR).find(" 接続数：1 "), std::string::npos);
    // Ports 2 (the mapper), then round to 0 again.
    SendMessage(h, WM_VMI_INFONOTIFY, 1, 0);
    SendMessage(h, WM_VMI_INFONOTIFY, 1, 0);
    // The mapper would show a count of 0 as well, so the device name on the next line is what
    // proves the return to port 0.
    EXPECT_NE(text(IDC_MNT_PORTERR).find(" 接続数：0 "), std::string::npos);
    EXPECT_EQ(text(IDC_MNT_PORTOP).substr(text(IDC_MNT_PORTOP).size() - 9), " (Fake A)");
    vmiMidiOutdevDisconnect(1);
}

TEST_F(Maintenance, RelayWindowPassesThePartnersMessagesToTheBackEnd)
{
    // This fake library, the DirectX version and the file beside the program set up the back end.
    // The next test leaves them out and gets GPE_BADPORT instead.
    FakeLibrary sondix(FakePath("full", pexa::kSondixFile));
    SetDirectX("4.09.00.0904");
    Beside({"sondix"});
    Register();
    HWND relay = pexa::RelayWindow();
    ASSERT_NE(relay, nullptr);
    EXPECT_FALSE(IsWindowVisible(relay));
    RECT rc;
    GetWindowRect(relay, &rc);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.right - rc.left, 100);
    EXPECT_EQ(rc.bottom - rc.top, 100);
    // Drops the calls recorded during registration, so that the list holds just the two sent
    // below.
    sondix.Reset();
    EXPECT_EQ(SendMessage(relay, WM_THK16MIDI, 0, 0x643C90), 0);
    EXPECT_EQ(SendMessage(relay, WM_THK16WAVE, 0, 0x403C90), 0);
    EXPECT_EQ(sondix.Calls(), "SdxMidiOut 643C90\nSdxWaveMidiOut 403C90\n");
    // A second client leaving keeps it; the last one's goodbye takes it.
    ASSERT_EQ(vmiMidiHelloGolvin(VMI_NOCONNECTIONS, nullptr, VMI_VERSION), 2);
    EXPECT_EQ(vmiMidiByeGolvin(VMI_NOCONNECTIONS, nullptr), 1);
    EXPECT_TRUE(IsWindow(relay));
    EXPECT_EQ(vmiMidiByeGolvin(VMI_NOCONNECTIONS, nullptr), 0);
    EXPECT_FALSE(IsWindow(relay));
}

TEST_F(Maintenance, RelayWithoutBackEndRecordsTheError)
{
    Register();
    HWND relay = pexa::RelayWindow();
    ASSERT_NE(relay, nullptr);
    // The total is compared with its earlier value, so errors counted before this point do not
    // matter.
    const int before = pexa::App().m_nErrorTotal;
    SendMessage(relay, WM_THK16MIDI, 0, 0x643C90);
    SendMessage(relay, WM_THK16WAVE, 0, 0x643C90);
    EXPECT_EQ(pexa::App().m_nErrorTotal, before + 2);
    EXPECT_EQ(pexa::App().m_nLibLastError, GPE_BADPORT);
}

TEST_F(Maintenance, InformationWindowCollectsTextsWhileRegistered)
{
    // Before any registration a text goes to a box.
    pexa::ShowInformation("early");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"early"});
    EXPECT_EQ(pexa::InformationWindow(), nullptr);
    Register();
    // Removes the box with "early", so the empty list further down proves that the later texts
    // went to the window.
    plat::test::ClearMessageBoxes();
    pexa::ShowInformation("one");
    pexa::ShowInformation("two");
    pexa::ShowErrorInformation("bad");
    CGolvinDlgInfo* info = pexa::InformationWindow();
    ASSERT_NE(info, nullptr);
    HWND h = info->GetSafeHwnd();
    EXPECT_TRUE(IsWindowVisible(h));
    // Texts are joined by line ends in order of arrival, while errors go to a field of their own.
    EXPECT_EQ(plat::test::ItemText(h, IDC_INFO_TEXTS), "one\r\ntwo");
    EXPECT_EQ(plat::test::ItemText(h, IDC_INFO_ERRORS), "bad");
    EXPECT_TRUE(plat::test::MessageBoxes().empty());
    char title[64];
    GetWindowText(h, title, sizeof title);
    EXPECT_STREQ(title, pexa::Caption());
    plat::test::ClickButton(h, IDC_INFO_CLEAR);
    EXPECT_EQ(plat::test::ItemText(h, IDC_INFO_TEXTS), "");
    EXPECT_EQ(plat::test::ItemText(h, IDC_INFO_ERRORS), "");
    // "♪" opens the maintenance dialog.
    plat::test::ClickButton(h, IDC_INFO_MAINT);
    EXPECT_NE(pexa::MaintenanceDialog(), nullptr);
    // A port error report closes the window.
    pexa::App().ShowPortError("op", "port", "error");
    // Lets posted messages run before the window is checked.
    plat::test::PumpMessages();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(pexa::InformationWindow(), nullptr);
    // Any goodbye takes the dialogs.
    pexa::ShowInformation("again");
    // A second client joins so that its goodbye leaves one behind: the dialogs must go even then,
    // unlike the relay window, which stays until the last client leaves.
    ASSERT_EQ(vmiMidiHelloGolvin(VMI_NOCONNECTIONS, nullptr, VMI_VERSION), 2);
    EXPECT_EQ(vmiMidiByeGolvin(VMI_NOCONNECTIONS, nullptr), 1);
    EXPECT_EQ(pexa::InformationWindow(), nullptr);
    EXPECT_EQ(pexa::MaintenanceDialog(), nullptr);
}

} // namespace
} // namespace pexatest
