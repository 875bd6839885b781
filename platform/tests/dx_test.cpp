// The sound module's buffers and capture, rendered into a WAV file on the
// test clock.
#include <gtest/gtest.h>

#include <cstring>

#include "plat/dsound.h"
#include "plat/mmsystem.h"
#include "plat/time.h"
#include "plat/window.h"
#include "sound_fixtures.h"
#include "test_support.h"

namespace {

using plat::test::PcmFormat;

// Gives each test a sound device whose output goes to a WAV file and whose time moves only when
// the test advances the clock. Play positions and samples can therefore be predicted exactly.
class DirectSoundTest : public testing::Test {
protected:
    void SetUp() override
    {
        plat::test::UseTestClock(true, 1000);
        plat::SetMidiSetting("directx", "audio", "file");
        m_wav = plat::test::TempPath("out.wav");
        plat::SetMidiSetting("directx", "wav", m_wav.c_str());
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "DxTestWindow";
        RegisterClass(&wc);
        m_hWnd = CreateWindowEx(0, "DxTestWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(DirectSoundCreate(nullptr, &m_ds, nullptr), DS_OK);
    }
    // Runs even when an assertion in SetUp failed, hence the test for a null device. A null value
    // removes a setting, and the capture keys are removed too although only one test sets them, so
    // that no test inherits them.
    void TearDown() override
    {
        if (m_ds)
            m_ds->Release();
        DestroyWindow(m_hWnd);
        for (const char* key : {"audio", "wav", "capture", "capture_file"})
            plat::SetMidiSetting("directx", key, nullptr);
    }
    // The format is a copy that lives as long as the call, which is why its address can go into
    // the description. A failure is recorded and a null pointer returned, as EXPECT does not stop
    // the test.
    LPDIRECTSOUNDBUFFER Buffer(WAVEFORMATEX f, DWORD bytes)
    {
        DSBUFFERDESC d{};
        d.dwSize = sizeof d;
        d.dwBufferBytes = bytes;
        d.lpwfxFormat = &f;
        LPDIRECTSOUNDBUFFER b = nullptr;
        EXPECT_EQ(m_ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
        return b;
    }
    LPDIRECTSOUND m_ds = nullptr;
    HWND m_hWnd = nullptr;
    std::string m_wav;
};

// Each buffer lasts 2205 / 11025 = 0.2 s. The first plays from 0.1 s to 0.3 s of the output and
// its duplicate from 0.2 s to 0.4 s, so they overlap for 0.1 s.
TEST_F(DirectSoundTest, BuffersPlayOnceAtTheirTimeInTheOutputsFormat)
{
    WAVEFORMATEX f = PcmFormat(2, 11025, 8);
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwBufferBytes = 2205 * 2;
    d.lpwfxFormat = &f;
    LPDIRECTSOUNDBUFFER b = nullptr;
    // No cooperative level has been set yet, and until then the device refuses to create buffers.
    EXPECT_EQ(m_ds->CreateSoundBuffer(&d, &b, nullptr), DSERR_PRIOLEVELNEEDED);
    ASSERT_EQ(m_ds->SetCooperativeLevel(m_hWnd, DSSCL_PRIORITY), DS_OK);
    // 200 ms of 8-bit stereo: the left at +1/4, the right at -1/4.
    b = Buffer(f, 2205 * 2 + 1);
    LPVOID p1, p2;
    DWORD n1, n2;
    ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    // The request was for 4411 bytes. A frame has 2 bytes here, so the odd byte is dropped and
    // 4410 remain.
    ASSERT_EQ(n1, 2205u * 2) << "whole frames only";
    for (DWORD i = 0; i < n1; i += 2) {
        // Eight-bit samples are unsigned with silence at 128, so 160 is 32/128 = 1/4 of full
        // scale. In the 16-bit output this becomes 32 * 256 = 8192.
        static_cast<BYTE*>(p1)[i] = 128 + 32;
        static_cast<BYTE*>(p1)[i + 1] = 128 - 32;
    }
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    // A duplicate shares the samples and plays on its own.
    LPDIRECTSOUNDBUFFER dup = nullptr;
    ASSERT_EQ(m_ds->DuplicateSoundBuffer(b, &dup), DS_OK);

    plat::test::AdvanceTestClock(100);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    plat::test::AdvanceTestClock(100);
    ASSERT_EQ(dup->Play(0, 0, 0), DS_OK);
    DWORD status = 0, pos = 0;
    b->GetStatus(&status);
    b->GetCurrentPosition(&pos, nullptr);
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    // 100 ms at 11025 Hz is 1102.5 frames. The half frame is dropped, which gives byte 2204.
    EXPECT_EQ(pos, 1102u * 2) << "half-way, in whole frames";
    // This brings the first buffer to 201 ms, just past its 200 ms. The duplicate is then 101 ms
    // in, so it is the one buffer still playing.
    plat::test::AdvanceTestClock(101);
    b->GetStatus(&status);
    b->GetCurrentPosition(&pos, nullptr);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(pos, 0u) << "back at the start after its end";
    EXPECT_EQ(plat::test::PlayingSoundBuffers(), 1);
    plat::test::AdvanceTestClock(200);
    // The rendered sound has to reach the file before it is read back.
    plat::test::FlushSoundOutput();

    plat::test::WavSamples out = plat::test::ReadWav16(m_wav);
    ASSERT_EQ(out.channels, 2);
    const size_t r = size_t(out.rate);
    // Samples of the two channels alternate, so frame n has its left value at 2n and its right
    // value at 2n + 1. The times asked for lie in the middle of each stretch, away from the edges
    // where a rounded frame could fall on either side.
    auto left = [&](double s) { return out.samples[2 * size_t(s * double(r))]; };
    auto right = [&](double s) { return out.samples[2 * size_t(s * double(r)) + 1]; };
    EXPECT_EQ(left(0.05), 0);
    EXPECT_EQ(left(0.15), 8192);
    EXPECT_EQ(right(0.15), -8192);
    EXPECT_EQ(left(0.25), 16384) << "both play";
    EXPECT_EQ(left(0.35), 8192);
    EXPECT_EQ(left(0.45), 0);
    dup->Release();
    b->Release();
}

// A buffer of 100 bytes makes the limits easy to follow: offsets run from 0 to 99, and a lock may
// cover at most 100 bytes.
TEST_F(DirectSoundTest, LocksWrapAndRefuseWhatLiesOutside)
{
    ASSERT_EQ(m_ds->SetCooperativeLevel(m_hWnd, DSSCL_NORMAL), DS_OK);
    LPDIRECTSOUNDBUFFER b = Buffer(PcmFormat(1, 22050, 16), 100);
    LPVOID p1, p2;
    DWORD n1, n2;
    // Bytes 96 to 103 are asked for. Four of them fit before the end and the other four come from
    // the start, so the second pointer is 96 bytes below the first.
    ASSERT_EQ(b->Lock(96, 8, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 4u);
    EXPECT_EQ(n2, 4u);
    EXPECT_EQ(static_cast<BYTE*>(p1) - static_cast<BYTE*>(p2), 96);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    // The sizes given back may not exceed what was locked.
    EXPECT_EQ(b->Unlock(p1, n1 + 1, p2, n2), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(100, 1, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(0, 101, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(96, 8, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM) << "no room for the second part";
    EXPECT_EQ(b->SetCurrentPosition(100), DSERR_INVALIDPARAM);
    // A lost buffer refuses both locking and playing until Restore has been called.
    plat::test::LoseSoundBuffers();
    EXPECT_EQ(b->Lock(0, 4, &p1, &n1, &p2, &n2, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(b->Play(0, 0, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(b->Restore(), DS_OK);
    EXPECT_EQ(b->Play(0, 0, 0), DS_OK);
    b->Release();
}

TEST_F(DirectSoundTest, CaptureFromAFileLoopsAndLocksAcrossTheEnd)
{
    // A file of 8 frames of 16-bit mono: 1, 2, ... 8.
    std::vector<BYTE> file = {'R', 'I', 'F', 'F', 52, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                              1, 0, 1, 0, 0x10, 0x27, 0, 0, 0x20, 0x4E, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 16,
                              0, 0, 0};
    // Each sample goes in low byte first: 1000 is 0x03E8 and is stored as E8 03.
    for (int i = 1; i <= 8; i++) {
        file.push_back(BYTE(i * 1000 & 0xFF));
        file.push_back(BYTE(i * 1000 >> 8));
    }
    std::string path = plat::test::TempPath("in.wav");
    plat::test::WriteFileBytes(path, file);
    plat::SetMidiSetting("directx", "capture", "file");
    plat::SetMidiSetting("directx", "capture_file", path.c_str());

    LPDIRECTSOUNDCAPTURE cap = nullptr;
    ASSERT_EQ(DirectSoundCaptureCreate(nullptr, &cap, nullptr), DS_OK);
    WAVEFORMATEX f = PcmFormat(1, 10000, 16); // one frame every 100 microseconds
    DSCBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwBufferBytes = 8; // 4 frames
    d.lpwfxFormat = &f;
    LPDIRECTSOUNDCAPTUREBUFFER b = nullptr;
    ASSERT_EQ(cap->CreateCaptureBuffer(&d, &b, nullptr), DS_OK);
    ASSERT_EQ(b->Start(DSCBSTART_LOOPING), DS_OK);
    // 1 ms at 10000 Hz is 10 frames or 20 bytes. In a ring of 8 bytes the capture position is then
    // 20 mod 8 = 4.
    plat::test::AdvanceTestClock(1); // 10 frames: the buffer holds 9, 10, 7, 8
    DWORD capture = 0, status = 0;
    b->GetCurrentPosition(&capture, nullptr);
    b->GetStatus(&status);
    EXPECT_EQ(capture, 4u);
    EXPECT_EQ(status, DSCBSTATUS_CAPTURING | DSCBSTATUS_LOOPING);
    LPVOID p1, p2;
    DWORD n1, n2;
    // Starting at the capture position gives the oldest data first: frames 7 and 8 up to the end
    // of the buffer, then frames 9 and 10 from its start. The file had only 8 frames, so the last
    // two are zero.
    ASSERT_EQ(b->Lock(capture, 8, &p1, &n1, &p2, &n2, 0), DS_OK);
    ASSERT_EQ(n1, 4u);
    ASSERT_EQ(n2, 4u);
    int16_t got[4];
    // Copying the bytes puts the two parts in order of time and needs no cast of the locked
    // pointers.
    std::memcpy(got, p1, 4);
    std::memcpy(got + 2, p2, 4);
    EXPECT_EQ(got[0], 7000);
    EXPECT_EQ(got[1], 8000);
    EXPECT_EQ(got[2], 0) << "silence after the file";
    EXPECT_EQ(got[3], 0);
    b->Unlock(p1, n1, p2, n2);
    b->Release();

    // A file whose data chunk runs past its end is no capture device.
    file.resize(file.size() - 2);
    // The header still promises 16 bytes of samples, but only 14 are left.
    plat::test::WriteFileBytes(path, file);
    EXPECT_EQ(cap->CreateCaptureBuffer(&d, &b, nullptr), DSERR_NODRIVER);
    cap->Release();
}

} // namespace
