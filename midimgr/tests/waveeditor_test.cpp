// The wave editor run modally through EditWaveDialog and driven as a user
// would: the tool bar, keys, the mouse on the waveform, file dialogs and
// dropped files; playing and recording through the synthesizer back-end on
// the platform's file-backed sound devices.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "library_fixture.h"
#include "midimgr/wave/tests/wave_fixture.h"
#include "midimgr/wave/wavedlg.h"
#include "midimgr/wave/wavefile.h"
#include "plat/commdlg.h"
#include "plat/shellapi.h"
#include "test_support.h"

namespace pexatest {
namespace {

using wavetest::Bytes;
using wavetest::WavePtr;

// Checks the mapping between frames and the columns of the waveform in both directions: how many
// frames share a column, and which frames a drag over some columns stands for.
TEST(WaveColumns, LayoutAndSelectionFrames)
{
    // Where there are columns, (columns - 1) * perColumn + last gives back the frame count, as in
    // 399 * 2 + 202 = 1000, so no frame is lost to rounding. With fewer frames than pixels each
    // frame gets a column of its own: 800 frames in 1000 pixels use 800 columns. No frames or no
    // width gives a layout of zeros.
    const struct {
        DWORD frames;
        int width;
        DWORD columns, perColumn, last;
    } layouts[] = {
        {1000, 400, 400, 2, 202}, // 399 columns of 2, the last 1000 mod 399
        {1000, 500, 500, 2, 2},   {800, 1000, 800, 1, 1}, {798, 399, 399, 2, 2},
        {798, 400, 399, 2, 2},    // 400 does not divide 798, 399 does
        {7, 1, 1, 7, 7},          {0, 400, 0, 0, 0},       {100, 0, 0, 0, 0},
    };
    for (const auto& c : layouts) {
        const tagWAVE_COLUMNS l = LayoutWaveColumns(c.frames, c.width);
        EXPECT_EQ(l.nColumns, c.columns) << c.frames << "/" << c.width;
        EXPECT_EQ(l.nPerColumn, c.perColumn) << c.frames << "/" << c.width;
        EXPECT_EQ(l.nLast, c.last) << c.frames << "/" << c.width;
    }
    // Two frames to a column, so columns 10 to 20 are frames 20 to 41: the last frame is
    // inclusive, 20 * 2 + 1. A drag to the left gives the same range as one to the right. Columns
    // outside the layout are clamped, so -5 counts as 0 and 900 as 399, and the final column
    // reaches up to frame 999 because it holds the remaining 202 frames.
    const tagWAVE_COLUMNS l = LayoutWaveColumns(1000, 400);
    const struct {
        int start, end;
        DWORD first, last;
    } picks[] = {
        {10, 20, 20, 41}, {20, 10, 20, 41}, {-5, 0, 0, 1}, {398, 399, 796, 999}, {395, 900, 790, 999},
    };
    for (const auto& p : picks) {
        DWORD first = 0, last = 0;
        ASSERT_TRUE(ColumnsToFrames(l, p.start, p.end, &first, &last));
        EXPECT_EQ(first, p.first) << p.start << ".." << p.end;
        EXPECT_EQ(last, p.last) << p.start << ".." << p.end;
    }
    DWORD first = 0, last = 0;
    // Without columns there is no frame to name, so the conversion reports failure instead of a
    // range.
    EXPECT_FALSE(ColumnsToFrames(LayoutWaveColumns(0, 400), 3, 9, &first, &last));
}

TEST(WaveColumns, StatusTexts)
{
    // The length is frames over rate, cut to whole milliseconds: 22 frames at 44100Hz are 0.498 ms
    // and show as zero. From one hour on the text changes its form, with hours in front and no
    // milliseconds, while the number handed back keeps them: 3661.5 seconds give 3661500.
    const struct {
        unsigned channels;
        uint32_t rate;
        unsigned bits;
        uint32_t frames;
        const char* length;
        const char* format;
        DWORD ms;
    } cases[] = {
        {1, 22050, 16, 110250, "時間：00分05.000秒", "22050Hz 16ビット モノラル", 5000},
        {2, 8000, 8, 8000 * 3661 + 4000, "時間：01時間01分01秒", "8000Hz 8ビット ステレオ", 3661500},
        {1, 44100, 16, 22, "時間：00分00.000秒", "44100Hz 16ビット モノラル", 0},
        {1, 1000, 8, 61234, "時間：01分01.234秒", "1000Hz 8ビット モノラル", 61234},
    };
    for (const auto& c : cases) {
        // Bytes in one frame over all its channels; the image needs frames times this many data
        // bytes for its length to come out as the table says.
        const unsigned align = c.channels * c.bits / 8;
        WavePtr w = wavetest::MakeImage(
            wavetest::Canonical({.channels = c.channels, .rate = c.rate, .bits = c.bits}, Bytes(size_t(c.frames) * align)));
        // Starts at a value that no row expects, so a call that left it unwritten would show even
        // in the row whose answer is 0.
        DWORD ms = 7;
        // The texts are built in code page 932 and are converted here because the expected strings
        // are UTF-8.
        EXPECT_EQ(plat::Cp932ToUtf8(WaveLengthText(w.get(), &ms).c_str()), c.length);
        EXPECT_EQ(ms, c.ms) << c.length;
        EXPECT_EQ(plat::Cp932ToUtf8(WaveFormatText(w.get()).c_str()), c.format);
    }
    // Without an image the length still reads as zero, but the format text is empty.
    EXPECT_EQ(plat::Cp932ToUtf8(WaveLengthText(nullptr).c_str()), "時間：00分00.000秒");
    EXPECT_EQ(WaveFormatText(nullptr), "");
}

// One step of a script: what the user does when the editor is idle next.
using Step = std::function<void(CWaveDlg&)>;

// Fixture that runs the modal editor from a list of steps. The dialog blocks the test inside
// EditWaveDialog, so the checks on the living editor sit in the steps, and the checks on what it
// hands back come after Run.
class WaveEditor : public Manager {
protected:
    void SetUp() override
    {
        Manager::SetUp();
        Register();
        m_dir = plat::GetPlatformDir("temp") + "/waves";
        std::filesystem::create_directories(m_dir);
    }

    // Runs the editor on info; each idle pass takes the next step, and once
    // the steps are done the dialog is cancelled.
    int Run(tagEDITWAVE_INFO& info, std::vector<Step> steps)
    {
        // Lives outside the driver, which changes it by reference, so that the number of steps
        // taken can be compared after the dialog has ended.
        size_t next = 0;
        plat::test::SetModalDriver([&](HWND h) {
            // The driver is called with a window handle, and a window that is not the editor gets
            // FALSE without using up a step.
            auto* dlg = dynamic_cast<CWaveDlg*>(CWnd::FromHandlePermanent(h));
            if (!dlg || next >= steps.size())
                return FALSE;
            // The counter moves on before the step is called, so if a step led back into the
            // driver, the following step would run and not the same one again.
            steps[next++](*dlg);
            return TRUE;
        });
        const int r = EditWaveDialog(0, &info);
        // The driver refers to next and steps, which die with this call, so it has to be taken out
        // before the return.
        plat::test::SetModalDriver(nullptr);
        // A step that closes the editor too early leaves the later ones unrun; without this check
        // their expectations would be skipped unnoticed.
        EXPECT_EQ(next, steps.size()) << "the editor ended before its steps did";
        return r;
    }
    // A click on a tool bar button, its state brought up to date first as
    // the idle time before a click would.
    static void Press(CWaveDlg& d, UINT id)
    {
        d.OnKickIdle();
        EXPECT_TRUE(d.ToolBar().PressButton(id)) << id;
    }
    // A drag over the waveform from column a to column b.
    static void Drag(CWaveDlg& d, int a, int b)
    {
        HWND w = d.WaveWindow().GetSafeHwnd();
        // The height of 5 stays the same throughout, since a selection depends on the columns
        // alone. The button flag is set while the button is down and gone in the final message.
        SendMessage(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(WORD(a), 5));
        SendMessage(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(WORD(b), 5));
        SendMessage(w, WM_LBUTTONUP, 0, MAKELPARAM(WORD(b), 5));
    }
    // The result record carries handles as plain numbers. The image behind this one belongs to the
    // test once the editor has returned, which is why the tests end by putting it into a WavePtr.
    static HWAVE Out(const tagEDITWAVE_INFO& info) { return plat::MakeHandle<HWAVE>(info.hWaveOut); }
    std::string WriteWav(const std::string& name, const Bytes& bytes)
    {
        const std::string path = m_dir + "/" + name;
        plat::test::WriteFileBytes(path, bytes);
        return path;
    }
    // A ramp that repeats after 200 frames, rising by 100 from -10000 to 9900. A sample can be
    // worked out from its position: frame 150 is 150 * 100 - 10000 = 5000.
    static Bytes Tone(size_t frames)
    {
        std::vector<int> v;
        for (size_t i = 0; i < frames; i++)
            v.push_back(int(i % 200) * 100 - 10000);
        return wavetest::Canonical({}, wavetest::Samples16(v));
    }

    // Folder of the wave files a test writes, set in SetUp and without a slash at its end.
    std::string m_dir;
};

TEST_F(WaveEditor, EmptyEditorCancelledGivesNothingBack)
{
    tagEDITWAVE_INFO info{};
    // The record is filled with leftovers first, so the zero handle and the empty path below prove
    // that the editor resets its results even when it is cancelled with no image.
    info.hWaveOut = 77;
    std::strcpy(info.szPath, "old");
    EXPECT_EQ(Run(info, {}), 1);
    EXPECT_EQ(info.hWaveOut, 0u);
    EXPECT_EQ(info.bModified, 0);
    EXPECT_STREQ(info.szPath, "");
}

TEST_F(WaveEditor, EditsUndoRedoAndHandsTheImageOver)
{
    WavePtr input = wavetest::MakeImage(Tone(1000));
    // A copy of the bytes taken before the editor runs, used to compare both the undone image and
    // the input itself.
    const Bytes original = wavetest::BlockBytes(input.get());
    tagEDITWAVE_INFO info{};
    // Only the number is passed on; the input stays owned by its WavePtr and has to outlive the
    // run.
    info.hWaveIn = plat::HandleId(input.get());
    // Declared outside the steps because the step that deletes fills it, and the redo step and the
    // final checks read it.
    std::vector<int> afterDelete;
    const int r = Run(info, {
        [](CWaveDlg& d) {
            // Nothing selected: cutting is not offered.
            EXPECT_FALSE(d.IsCommandEnabled(ID_WAVE_DELETE));
            EXPECT_FALSE(d.ToolBar().IsButtonEnabled(ID_WAVE_DELETE));
            EXPECT_EQ(Utf8(d.ToolBar().GetButtonTip(ID_WAVE_DELETE)), "切り取り");
            const tagWAVE_COLUMNS& l = d.WaveWindow().GetLayout();
            ASSERT_GT(l.nColumns, 0u);
            ASSERT_EQ(l.nPerColumn, 1000 / l.nColumns == 0 ? 1 : l.nPerColumn);
            // Both ends count, so this selects ten columns; how many frames that makes depends on
            // the width of the window, so the next step reads it from the selection.
            Drag(d, 10, 19);
            EXPECT_TRUE(d.WaveWindow().HasSelection());
        },
        [&](CWaveDlg& d) {
            EXPECT_TRUE(d.ToolBar().IsButtonEnabled(ID_WAVE_DELETE)); // refreshed while idle
            // First and last are both inside the selection, hence the + 1.
            const DWORD n = d.WaveWindow().GetSelLast() - d.WaveWindow().GetSelFirst() + 1;
            Press(d, ID_WAVE_DELETE);
            EXPECT_EQ(GetWaveFrameCount(d.WaveWindow().GetImage()), 1000 - n);
            EXPECT_FALSE(d.WaveWindow().HasSelection());
            afterDelete = wavetest::Data16(d.WaveWindow().GetImage());
        },
        [&](CWaveDlg& d) {
            Press(d, ID_WAVE_UNDO);
            EXPECT_EQ(wavetest::BlockBytes(d.WaveWindow().GetImage()), original);
            // A second undo right after is not offered.
            EXPECT_FALSE(d.IsCommandEnabled(ID_WAVE_UNDO));
            // Sent straight to the dialog, past the disabled button: the command itself has to
            // refuse, or a second undo would change the image again.
            SendMessage(d, WM_COMMAND, ID_WAVE_UNDO, 0);
            EXPECT_EQ(wavetest::BlockBytes(d.WaveWindow().GetImage()), original);
        },
        [&](CWaveDlg& d) {
            // Redo by its key.
            SetFocus(d.WaveWindow());
            // This is F4. The result is looked at in the next step, once the editor's message loop
            // has had its turn with the key.
            plat::test::InjectKey(WM_KEYDOWN, VK_F1 + 3);
        },
        [&](CWaveDlg& d) {
            EXPECT_EQ(wavetest::Data16(d.WaveWindow().GetImage()), afterDelete);
            Press(d, ID_WAVE_CLOSE);
        },
    });
    EXPECT_EQ(r, 1);
    ASSERT_NE(info.hWaveOut, 0u);
    // The result is an image of its own, so that freeing it leaves the caller's input usable.
    EXPECT_NE(info.hWaveOut, info.hWaveIn);
    EXPECT_EQ(info.bModified, 1);
    EXPECT_EQ(wavetest::Data16(Out(info)), afterDelete);
    EXPECT_EQ(wavetest::BlockBytes(input.get()), original); // never touched
    WavePtr out(Out(info));
}

TEST_F(WaveEditor, WholeDeleteKeepVolumeAndCancel)
{
    // The first two samples are near the limits and show clipping; the other four show the plain
    // factor.
    WavePtr input = wavetest::Image16(1, {30000, -30000, 100, 200, 300, 400});
    tagEDITWAVE_INFO info{};
    info.hWaveIn = plat::HandleId(input.get());
    const int r = Run(info, {
        [](CWaveDlg& d) {
            // First and last frame are inclusive, so 0 to 5 is the whole image of six frames.
            ASSERT_TRUE(d.WaveWindow().Select(0, 5));
            Press(d, ID_WAVE_DELETE);
            // The refusal comes as a message, and the image keeps its six frames and its
            // selection, which Backspace then clears.
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{"波形を全部消すことはできません。"});
            EXPECT_EQ(plat::test::MessageBoxes()[0].caption, WaveEditorTitle());
            EXPECT_EQ(GetWaveFrameCount(d.WaveWindow().GetImage()), 6u);
            // Backspace clears the selection.
            SetFocus(d.WaveWindow());
            plat::test::InjectKey(WM_KEYDOWN, VK_BACK);
        },
        [](CWaveDlg& d) {
            EXPECT_FALSE(d.WaveWindow().HasSelection());
            Press(d, ID_WAVE_LOUDER);
            // Louder multiplies by 1.2, so 100 becomes 120 and 400 becomes 480. 30000 would become
            // 36000 and stops at 32767, and -30000 stops at -32768, where a plain cast to 16 bits
            // would wrap round to the other sign.
            EXPECT_EQ(wavetest::Data16(d.WaveWindow().GetImage()), (std::vector<int>{32767, -32768, 120, 240, 360, 480}));
            ASSERT_TRUE(d.WaveWindow().Select(2, 3));
            Press(d, ID_WAVE_KEEP);
            // Keep is the reverse of delete: the selected frames 2 and 3 remain and the rest goes.
            EXPECT_EQ(GetWaveFrameCount(d.WaveWindow().GetImage()), 2u);
            SendMessage(d, WM_COMMAND, ID_WAVE_KEEP, 0); // no selection: not offered, nothing happens
            // The earlier refusal is still on record; clearing it lets the next step expect
            // exactly one text.
            plat::test::ClearMessageBoxes();
            // Escape asks first since the image changed; No keeps the editor.
            plat::test::SetMessageBoxReply(IDNO);
            plat::test::InjectKey(WM_KEYDOWN, VK_ESCAPE);
        },
        [](CWaveDlg& d) {
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{"ダイアログを閉じると編集内容が削除されますが、よろしいですか？"});
            plat::test::SetMessageBoxReply(IDYES);
            // Closing the window takes the same way out as Escape; with Yes as the answer it goes
            // through.
            SendMessage(d, WM_CLOSE, 0, 0);
        },
    });
    EXPECT_EQ(r, 1);
    // Cancelled: a copy of the input comes back, nothing marked modified.
    ASSERT_NE(info.hWaveOut, 0u);
    EXPECT_NE(info.hWaveOut, info.hWaveIn);
    // The edits were thrown away, so they do not count as a change although the image in the
    // editor had been altered.
    EXPECT_EQ(info.bModified, 0);
    EXPECT_EQ(wavetest::BlockBytes(Out(info)), wavetest::BlockBytes(input.get()));
    WavePtr out(Out(info));
}

TEST_F(WaveEditor, NewOpenSaveAndTheFolderTravelWithTheManager)
{
    // The folder is set through the manager's own function, and the first dialog is expected to
    // start in it.
    vmiMrlSetPath(m_dir.c_str());
    const std::string voice = WriteWav("voice.WAV", Tone(300));
    // A hundred equal bytes without a wave header, so the file can be read but not recognized.
    const std::string bad = WriteWav("bad.wav", Bytes(100, 'x'));
    const std::string saved = m_dir + "/saved";
    // The answers are used in the order of the dialogs: the first open, the second open, then
    // save. Another dialog in between would shift them all.
    plat::test::QueueFileDialogAnswer(voice);
    plat::test::QueueFileDialogAnswer(bad);
    plat::test::QueueFileDialogAnswer(saved);
    tagEDITWAVE_INFO info{};
    Bytes voiceSamples;
    const int r = Run(info, {
        [](CWaveDlg& d) {
            EXPECT_FALSE(d.IsCommandEnabled(ID_WAVE_SAVEAS));
            plat::test::SetKeyState(VK_CONTROL, true);
            SetFocus(d.WaveWindow());
            // Control has to be still down when the key is handled, so it is released at the start
            // of the next step and not here.
            plat::test::InjectKey(WM_KEYDOWN, 'N');
        },
        [](CWaveDlg& d) {
            plat::test::SetKeyState(VK_CONTROL, false);
            // A new image is five seconds long: 5 * 22050 = 110250 frames.
            EXPECT_EQ(GetWaveFrameCount(d.WaveWindow().GetImage()), 110250u);
            EXPECT_EQ(Utf8(d.StatusBar().GetPaneText(0)), "時間：00分05.000秒");
            EXPECT_EQ(Utf8(d.StatusBar().GetPaneText(1)), "22050Hz 16ビット モノラル");
            Press(d, ID_WAVE_OPEN);
        },
        [&](CWaveDlg& d) {
            EXPECT_EQ(GetWaveFrameCount(d.WaveWindow().GetImage()), 300u);
            voiceSamples = wavetest::DataBytes(d.WaveWindow().GetImage());
            Press(d, ID_WAVE_OPEN); // the bad file
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{"対応しないファイルフォーマットです。"});
            // A file that fails to load leaves the current image in place.
            EXPECT_EQ(GetWaveFrameCount(d.WaveWindow().GetImage()), 300u);
            Press(d, ID_WAVE_SAVEAS);
        },
        [](CWaveDlg& d) { Press(d, ID_WAVE_CLOSE); },
    });
    EXPECT_EQ(r, 1);
    const auto shown = plat::test::FileDialogs();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].initialDir, m_dir);
    EXPECT_EQ(shown[0].filter, "WAVE Files (*.wav)|*.wav|All Files (*.*)|*.*||");
    EXPECT_TRUE(shown[0].flags & OFN_FILEMUSTEXIST);
    EXPECT_EQ(shown[2].defExt, "wav");
    EXPECT_TRUE(shown[2].flags & OFN_OVERWRITEPROMPT);
    // The name was answered without an extension; the dialog's default extension completes it, and
    // the caller gets the full path.
    EXPECT_STREQ(info.szPath, (saved + ".wav").c_str());
    // The saved file: the 44-byte header and the samples.
    WavePtr back(wave::ReadWaveFile((saved + ".wav").c_str()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(wavetest::DataBytes(back.get()), voiceSamples);
    // The loaded file had the same plain header as the one written, so reading and saving gives
    // the same bytes again.
    EXPECT_EQ(plat::test::ReadFileBytes(saved + ".wav"), Tone(300));
    char folder[MAX_PATH];
    vmiMrlGetPath(folder);
    EXPECT_EQ(std::string(folder), m_dir);
    WavePtr out(Out(info));
}

TEST_F(WaveEditor, LargeFilesAskFirst)
{
    // Exactly 0x600000 bytes opens without a question; one byte more asks.
    const size_t header = 44;
    // At two bytes a frame, (6291456 - 44) / 2 = 3145706 frames plus the header make exactly
    // 6291456 bytes.
    const std::string exact = WriteWav("exact.wav", Tone((WAVE_LARGE_FILE - header) / 2));
    Bytes big = Tone((WAVE_LARGE_FILE - header) / 2);
    big.push_back(0);
    const std::string larger = WriteWav("larger.wav", big);
    tagEDITWAVE_INFO info{};
    Run(info, {
        [&](CWaveDlg& d) {
            EXPECT_EQ(d.OpenWaveFile(exact), 1);
            EXPECT_TRUE(plat::test::MessageBoxes().empty());
            plat::test::SetMessageBoxReply(IDYES); // abandon
            // The question offers to give up, so Yes ends with 0 and No goes on to 1. A file that
            // cannot be read gives -1 and a message.
            EXPECT_EQ(d.OpenWaveFile(larger), 0);
            ASSERT_EQ(plat::test::MessageBoxes().size(), 1u);
            // Searching backwards from position 0 can match only at the start, so this checks how
            // the message begins and leaves the rest open.
            EXPECT_EQ(Utf8(plat::test::MessageBoxes()[0].text.c_str()).rfind("サイズの大きなWAVEファイルを開こうとしています。\n", 0),
                      0u);
            EXPECT_EQ(plat::test::MessageBoxes()[0].flags & MB_YESNO, MB_YESNO);
            plat::test::SetMessageBoxReply(IDNO);
            EXPECT_EQ(d.OpenWaveFile(larger), 1);
            EXPECT_EQ(d.OpenWaveFile(m_dir + "/missing.wav"), -1);
            EXPECT_EQ(BoxTexts().back(), "ファイルの読み込みに失敗しました。");
        },
    });
}

TEST_F(WaveEditor, DroppedFilesAreTakenByTheirNames)
{
    // Each file has its own number of frames, which tells afterwards which one the editor holds.
    const std::string voice = WriteWav("voice.WAV", Tone(100));
    const std::string bak = WriteWav("voice.wav.bak", Tone(200));
    const std::string ab = WriteWav("a.b.wav", Tone(300));
    std::filesystem::create_directories(m_dir + "/x.y");
    const std::string dotted = m_dir + "/x.y/last.wav";
    plat::test::WriteFileBytes(dotted, Tone(400));
    tagEDITWAVE_INFO info{};
    Run(info, {
        [&](CWaveDlg& d) {
            HWND w = d.WaveWindow();
            // The image ends up with 100 frames: the .bak file in front was passed over, the
            // upper-case extension was accepted, and a.b.wav behind it did not replace the image.
            ASSERT_TRUE(plat::test::DropFiles(w, {bak, voice, ab}));
            EXPECT_EQ(GetWaveFrameCount(d.WaveWindow().GetImage()), 100u);
            // A folder with a dot in its name does not hide the file.
            ASSERT_TRUE(plat::test::DropFiles(w, {dotted}));
            EXPECT_EQ(GetWaveFrameCount(d.WaveWindow().GetImage()), 400u);
            // A failure stops the files after it.
            ASSERT_TRUE(plat::test::DropFiles(w, {m_dir + "/gone.wav", voice}));
            // Had the second file still been opened, the count would be 100.
            EXPECT_EQ(GetWaveFrameCount(d.WaveWindow().GetImage()), 400u);
            EXPECT_EQ(BoxTexts().back(), "ファイルの読み込みに失敗しました。");
            // Each drop handle has been released, also after the drop that failed half way.
            EXPECT_EQ(plat::test::LiveDropCount(), 0);
        },
    });
}

TEST_F(WaveEditor, ImageWithoutFramesHasNoSelection)
{
    // A valid image whose data part is empty, which is not the same as having no image at all.
    WavePtr empty = wavetest::Image16(1, {});
    tagEDITWAVE_INFO info{};
    info.hWaveIn = plat::HandleId(empty.get());
    Run(info, {
        [](CWaveDlg& d) {
            EXPECT_EQ(d.WaveWindow().GetLayout().nColumns, 0u);
            Drag(d, 3, 40);
            EXPECT_FALSE(d.WaveWindow().HasSelection());
            // Even frame 0 does not exist here, so the smallest range is refused.
            EXPECT_FALSE(d.WaveWindow().Select(0, 0));
            UpdateWindow(d.WaveWindow()); // paints an empty waveform
        },
    });
    WavePtr out(Out(info));
}

TEST_F(WaveEditor, WithoutTheBackEndPlayAndRecordEndAtTheNextTick)
{
    // A value to recognize: the editor sets the delay to 0 while it plays and has to put this one
    // back afterwards.
    vmiMidiSetCallbackDelay(nullptr, 40);
    WavePtr input = wavetest::MakeImage(Tone(1000));
    tagEDITWAVE_INFO info{};
    info.hWaveIn = plat::HandleId(input.get());
    Run(info, {
        [](CWaveDlg& d) {
            Press(d, ID_WAVE_PLAY);
            // The editor counts as playing from the press on, even with nothing to play through;
            // its timer finds that out at the next tick.
            EXPECT_TRUE(d.IsPlaying());
            EXPECT_EQ(pexa::App().m_dwBackendDelay, 0u);
            EXPECT_FALSE(d.IsCommandEnabled(ID_WAVE_OPEN));
            // One period of the editor's timer. The tick is handled once the step has returned, so
            // the next step sees its effect.
            plat::test::AdvanceTestClock(50);
        },
        [](CWaveDlg& d) {
            EXPECT_FALSE(d.IsPlaying());
            EXPECT_EQ(pexa::App().m_dwBackendDelay, 40u); // given back
            Press(d, ID_WAVE_RECORD);
            EXPECT_TRUE(d.IsRecording());
            plat::test::AdvanceTestClock(50);
        },
        [](CWaveDlg& d) {
            EXPECT_FALSE(d.IsRecording());
            EXPECT_EQ(GetWaveFrameCount(d.WaveWindow().GetImage()), 1000u); // no recording: the image stays
            // Enter while playing stops the sound on the way out.
            Press(d, ID_WAVE_PLAY);
            plat::test::InjectKey(WM_KEYDOWN, VK_RETURN);
        },
    });
    // Leaving in the middle of playing gives the delay back as well, not just the end of the
    // sound.
    EXPECT_EQ(pexa::App().m_dwBackendDelay, 40u);
    EXPECT_EQ(info.bModified, 0);
    WavePtr out(Out(info));
}

// The real back-end beside the manager, playing into a WAV file and recording
// from one on the test clock.
class WaveEditorSound : public WaveEditor {
protected:
    void SetUp() override
    {
        // Calls the base of the base on purpose: WaveEditor::SetUp would register at once, before
        // the back-end and its device settings are in place.
        Manager::SetUp();
        m_dir = plat::GetPlatformDir("temp") + "/waves";
        std::filesystem::create_directories(m_dir);
        const std::string beside = plat::GetPlatformRoot() + "/with-sondix";
        std::filesystem::create_directories(beside);
        // The manager looks for the back-end by this file name beside its own module, so the built
        // library is linked into a folder that then stands in as the module's.
        std::filesystem::create_symlink(SONDIX_PATH, beside + "/" + pexa::kSondixFile);
        pexa::test::SetModuleFolder(beside);
        SetDirectX("4.09.00.0904");
        plat::SetMidiSetting("directx", "audio", "file");
        plat::SetMidiSetting("directx", "wav", (m_dir + "/out.wav").c_str());
        const std::string source = WriteWav("source.wav", Tone(22050));
        plat::SetMidiSetting("directx", "capture", "file");
        plat::SetMidiSetting("directx", "capture_file", source.c_str());
        Register();
        // Without this the tests would run on with no back-end and fail much later for reasons
        // hard to trace.
        ASSERT_TRUE(pexa::App().m_Sdx.bLoaded);
        vmiMidiSetDSInit(window.Handle());
    }
    void TearDown() override
    {
        // The manager goes down first, while the settings it was started with still hold; they are
        // reset after that so that later tests do not inherit the file devices.
        WaveEditor::TearDown();
        for (const char* key : {"audio", "wav", "capture", "capture_file"})
            plat::SetMidiSetting("directx", key, nullptr);
    }
    // The editor's 50 ms timer and the back-end's 5 ms timer on the test clock.
    static void Run(DWORD ms)
    {
        // Time moves in steps of 5 ms with the messages handled after each, so the timers fire one
        // after the other as they would in real time. One big jump would not give them their turns
        // in between.
        for (DWORD t = 0; t < ms; t += 5) {
            plat::test::AdvanceTestClock(5);
            plat::test::PumpMessages();
        }
    }
};

TEST_F(WaveEditorSound, NewThenRecordTakesFiveSecondsAndPlayMovesTheCursor)
{
    tagEDITWAVE_INFO info{};
    // Qualified because the fixture's own Run, which moves the clock, hides the one that runs the
    // editor.
    const int r = WaveEditor::Run(info, {
        [](CWaveDlg& d) { Press(d, ID_WAVE_NEW); },
        [](CWaveDlg& d) {
            Press(d, ID_WAVE_RECORD);
            EXPECT_TRUE(d.IsRecording());
            Run(2500);
            EXPECT_TRUE(d.IsRecording());
            EXPECT_GT(d.WaveWindow().GetCursorColumn(), 0);
            // 2500 + 2600 ms is just over the five seconds of the buffer, so recording ends by
            // itself without a second press.
            Run(2600); // the capture buffer is full after five seconds
            EXPECT_FALSE(d.IsRecording());
            HWAVE rec = d.WaveWindow().GetImage();
            WAVEFORMATEX f{};
            ASSERT_TRUE(GetWaveFormat(rec, &f));
            EXPECT_EQ(f.nSamplesPerSec, 22050u);
            EXPECT_EQ(f.wBitsPerSample, 16);
            EXPECT_EQ(f.nChannels, 1);
            // The buffer's full length is kept although the source file holds only one second.
            // Sample 150, checked next, is the ramp's 150 * 100 - 10000.
            EXPECT_EQ(GetWaveFrameCount(rec), 110250u);
            // The source's second of tone came in.
            EXPECT_EQ(wavetest::Data16(rec)[150], 5000);
            EXPECT_TRUE(d.WaveWindow().CanUndo());
        },
        [](CWaveDlg& d) {
            Press(d, ID_WAVE_PLAY);
            Run(1000);
            EXPECT_TRUE(d.IsPlaying());
            const int column = d.WaveWindow().GetCursorColumn();
            const int columns = int(d.WaveWindow().GetLayout().nColumns);
            EXPECT_NEAR(column, columns / 5, 2); // a fifth of five seconds
            // 5200 ms in all, past the end of the five seconds, so playing stops by itself and the
            // cursor is gone, which -1 stands for.
            Run(4200);
            EXPECT_FALSE(d.IsPlaying());
            EXPECT_EQ(d.WaveWindow().GetCursorColumn(), -1);
            Press(d, ID_WAVE_CLOSE);
        },
    });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(info.bModified, 1);
    EXPECT_EQ(GetWaveFrameCount(Out(info)), 110250u);
    WavePtr out(Out(info));
}

} // namespace
} // namespace pexatest
