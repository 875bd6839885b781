// The MIDI device table: the one place that knows which back-ends exist,
// numbers their devices and hands out handles.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "midi_backend.h"
#include "plat/encoding.h"
#include "plat/profile.h"
#include "plat/root.h"
#include "plat/testhooks.h"
#include "plat/time.h"

namespace plat::midi {

// Implements the midiOut and midiIn calls on top of selectable back-ends. The device list is built
// on first use from the configured back-end names, and a device id is an index into its slots; a
// change of setting or root drops the list, and the next query rebuilds it. Opening a device
// stores a handle object in a map, and later calls look it up, lock the slot and forward to the
// device. Input runs the other way, from the device's callback through the handle to the program's
// function. g_mutex guards the list and the handle maps, g_settingsMutex the overrides; where they
// nest, g_mutex comes first.
std::unique_ptr<Backend> MakeCaptureBackend();
std::unique_ptr<Backend> MakeSynthBackend();
std::unique_ptr<Backend> MakeAlsaBackend();
std::unique_ptr<Backend> MakeLoopbackBackend();

namespace {

struct BackendEntry {
    const char* name;
    const char* description;
    std::unique_ptr<Backend> (*make)();
};

// The order here sets the order of MidiBackends and of the names in the error text, not the device
// numbers. BackendRecord keeps pointers to these entries and compares them by address, so the
// table must stay static.
const BackendEntry kBackends[] = {
    {"capture", "records every message with its time (log, fault injection, injected input)", MakeCaptureBackend},
    {"synth", "General MIDI software synthesizer (FluidSynth)", MakeSynthBackend},
    {"alsa", "ALSA sequencer ports", MakeAlsaBackend},
    {"loopback", "outputs whose messages arrive on a paired input", MakeLoopbackBackend},
};

// Devices are numbered in this order, so with the default mapper setting of 0 the mapper goes to
// the first output found, a synth output if that back-end offers one.
const char kDefaultBackends[] = "synth,alsa,capture,loopback";
const char kBackendsEnv[] = "PLATFORM_MIDI_BACKENDS";

// Folds ASCII letters only, independent of the locale; other bytes, such as those of UTF-8 text,
// pass unchanged.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

std::mutex g_settingsMutex;
// The newline keeps section and key apart in one string, so "ab" + "c" and "a" + "bc" cannot
// collide.
std::map<std::string, std::string> g_overrides; // "section\nkey", lower case

// The open flag is read and written under the slot's own mutex and limits a slot to one open
// handle at a time. Handles share ownership of the slot, so it and its device outlive the list
// they came from.
struct OutSlot {
    std::shared_ptr<OutDevice> dev;
    std::mutex mutex; // serialises every call on the device
    bool open = false;
};
struct InSlot {
    std::shared_ptr<InDevice> dev;
    std::mutex mutex;
    bool open = false;
};

// The ids in outputs and inputs index DeviceList::outs and ins of the same list; they mean nothing
// after a rebuild.
struct BackendRecord {
    const BackendEntry* entry;
    std::vector<UINT> outputs;
    std::vector<UINT> inputs;
    std::string status;
};

// A snapshot of one enumeration. Once List has published it, it is not changed but replaced as a
// whole, so a caller holding the shared_ptr can read it without g_mutex.
struct DeviceList {
    std::vector<std::unique_ptr<Backend>> owners;
    std::vector<std::shared_ptr<OutSlot>> outs;
    std::vector<std::shared_ptr<InSlot>> ins;
    std::vector<BackendRecord> active;
    std::string error;
    UINT mapper = 0;
};

struct OutHandle {
    std::shared_ptr<OutSlot> slot;
};

// callback, instance and handle are set before the device is opened and stay fixed, so the
// delivery path reads them without a lock. The atomics change while messages may be arriving.
struct InHandle {
    std::shared_ptr<InSlot> slot;
    HMIDIIN handle{};
    MIDIINPROC callback = nullptr;
    DWORD_PTR instance = 0;
    std::atomic<bool> started{false};
    std::atomic<DWORD> startMs{0};
    std::mutex deliverMutex; // one delivery at a time; start/stop/reset order against it
};

std::mutex g_mutex;
std::shared_ptr<DeviceList> g_list;
bool g_hookAdded = false;
std::map<DWORD, std::shared_ptr<OutHandle>> g_outHandles;
std::map<DWORD, std::shared_ptr<InHandle>> g_inHandles;
// Outputs and inputs draw from this one counter, so an output handle and an input handle never get
// the same number unless it wraps.
DWORD g_nextHandle = 0x100;

// Only drops the reference; the next List call rebuilds. Open handles are untouched because they
// own their slots.
void Invalidate()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_list.reset();
}

// Between tests: devices left open are closed, overrides dropped.
void ResetForTest()
{
    std::map<DWORD, std::shared_ptr<OutHandle>> outs;
    std::map<DWORD, std::shared_ptr<InHandle>> ins;
    {
        // The maps are emptied under g_mutex but the devices are closed after it is released, so a
        // slow Close does not block handle lookups and no slot mutex is taken while g_mutex is
        // held.
        std::lock_guard<std::mutex> lock(g_mutex);
        outs.swap(g_outHandles);
        ins.swap(g_inHandles);
        g_list.reset();
    }
    for (auto& [id, h] : ins) {
        // Cleared before Close so that messages arriving during the shutdown are no longer passed
        // to the test's callback.
        h->started = false;
        std::lock_guard<std::mutex> lock(h->slot->mutex);
        h->slot->dev->Close();
        h->slot->open = false;
    }
    for (auto& [id, h] : outs) {
        std::lock_guard<std::mutex> lock(h->slot->mutex);
        h->slot->dev->Close();
        h->slot->open = false;
    }
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_overrides.clear();
}

// The comma expression registers the hook during static initialisation; the bool exists only to
// give that call a place to run.
const bool g_resetAdded = (plat::test::AddResetHook(ResetForTest), true);

const BackendEntry* FindBackend(const std::string& name)
{
    for (const auto& e : kBackends)
        if (name == e.name)
            return &e;
    return nullptr;
}

std::string BackendNames()
{
    std::string names;
    for (const auto& e : kBackends) {
        if (!names.empty())
            names += ", ";
        names += e.name;
    }
    return names;
}

// The requested back-ends, and the error text when a name is unknown.
std::vector<const BackendEntry*> RequestedBackends(std::string& error)
{
    std::string request;
    std::string source;
    if (const char* env = std::getenv(kBackendsEnv); env && *env) {
        request = env;
        source = kBackendsEnv;
    } else {
        request = Setting("devices", "backends", kDefaultBackends);
        source = "MIDI setting [devices] backends (midi.ini)";
    }
    std::vector<const BackendEntry*> result;
    size_t pos = 0;
    // The <= lets the last name be handled without a trailing comma: there comma becomes
    // request.size(), and pos then moves one past it, which ends the loop.
    while (pos <= request.size()) {
        size_t comma = request.find(',', pos);
        if (comma == std::string::npos)
            comma = request.size();
        std::string name = request.substr(pos, comma - pos);
        // For a name of blanks only, find_first_not_of gives npos and the whole string is erased;
        // the next line then computes npos + 1 = 0 on an empty string, which is harmless.
        name.erase(0, name.find_first_not_of(" \t"));
        name.erase(name.find_last_not_of(" \t") + 1);
        name = Lower(name);
        if (!name.empty()) {
            const BackendEntry* e = FindBackend(name);
            if (e == nullptr) {
                if (error.empty())
                    error = source + ": unknown MIDI back-end \"" + name + "\" (back-ends: " + BackendNames() + ")";
            } else if (std::find(result.begin(), result.end(), e) == result.end()) {
                result.push_back(e);
            }
        }
        pos = comma + 1;
    }
    return result;
}

// Runs with g_mutex held by List, so a back-end's Enumerate must not call anything that takes
// g_mutex again, such as midiOutGetNumDevs; that would deadlock.
std::shared_ptr<DeviceList> BuildList()
{
    auto list = std::make_shared<DeviceList>();
    for (const BackendEntry* e : RequestedBackends(list->error)) {
        std::unique_ptr<Backend> b = e->make();
        BackendRecord rec{e, {}, {}, {}};
        std::vector<std::shared_ptr<OutDevice>> outs;
        std::vector<std::shared_ptr<InDevice>> ins;
        b->Enumerate(outs, ins, rec.status);
        for (auto& d : outs) {
            // Ids run on across back-ends: if the first offers one output and the second two, they
            // get 0, then 1 and 2. Inputs are counted separately from 0.
            d->m_nDevice = UINT(list->outs.size());
            rec.outputs.push_back(d->m_nDevice);
            auto slot = std::make_shared<OutSlot>();
            slot->dev = d;
            list->outs.push_back(slot);
        }
        for (auto& d : ins) {
            d->m_nDevice = UINT(list->ins.size());
            rec.inputs.push_back(d->m_nDevice);
            auto slot = std::make_shared<InSlot>();
            slot->dev = d;
            list->ins.push_back(slot);
        }
        list->active.push_back(std::move(rec));
        // The list keeps the back-end object for as long as the list itself lives, rather than
        // destroying it right after enumeration.
        list->owners.push_back(std::move(b));
    }
    // A negative setting becomes 0. A number past the last output is kept, and OutSlotOf then
    // finds no device for the mapper.
    list->mapper = UINT(std::max(0, SettingInt("devices", "mapper", 0)));
    // Host programs see it without asking; MidiBackendsValid answers it too.
    if (!list->error.empty())
        std::fprintf(stderr, "%s\n", list->error.c_str());
    return list;
}

// Building under the lock means that concurrent first callers get the same list. The returned
// shared_ptr stays valid if Invalidate runs meanwhile.
std::shared_ptr<DeviceList> List()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_hookAdded) {
        g_hookAdded = true;
        AddRootChangedHook(Invalidate);
    }
    if (!g_list)
        g_list = BuildList();
    return g_list;
}

// Resolves the mapper id to the configured output before the range check. Returns null for an id
// out of range, which includes the mapper when its target does not exist.
std::shared_ptr<OutSlot> OutSlotOf(UINT id)
{
    auto list = List();
    if (id == MIDI_MAPPER)
        id = list->mapper;
    return id < list->outs.size() ? list->outs[id] : nullptr;
}

std::shared_ptr<InSlot> InSlotOf(UINT id)
{
    auto list = List();
    return id < list->ins.size() ? list->ins[id] : nullptr;
}

// Returns shared ownership, so the handle object stays alive for the caller even if another thread
// closes it and removes it from the map.
std::shared_ptr<OutHandle> FindOut(HMIDIOUT h)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_outHandles.find(HandleId(h));
    return it == g_outHandles.end() ? nullptr : it->second;
}

std::shared_ptr<InHandle> FindIn(HMIDIIN h)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_inHandles.find(HandleId(h));
    return it == g_inHandles.end() ? nullptr : it->second;
}

// Truncates to fit and always terminates: with cch 5, "Out of memory." becomes "Out " and the
// terminator.
void CopyText(LPSTR dst, UINT cch, const char* text)
{
    if (dst == nullptr || cch == 0)
        return;
    size_t n = std::min<size_t>(std::strlen(text), cch - 1);
    std::memcpy(dst, text, n);
    dst[n] = '\0';
}

const char* ErrorText(MMRESULT e)
{
    switch (e) {
    case MMSYSERR_NOERROR: return "The command was carried out.";
    case MMSYSERR_ERROR: return "An undefined external error occurred.";
    case MMSYSERR_BADDEVICEID: return "The device number is out of range.";
    case MMSYSERR_NOTENABLED: return "The driver failed to enable.";
    case MMSYSERR_ALLOCATED: return "The device is already in use.";
    case MMSYSERR_INVALHANDLE: return "The device handle is invalid.";
    case MMSYSERR_NODRIVER: return "The device is not present.";
    case MMSYSERR_NOMEM: return "Out of memory.";
    case MMSYSERR_NOTSUPPORTED: return "The function is not supported.";
    case MMSYSERR_BADERRNUM: return "The error number is not defined.";
    case MMSYSERR_INVALFLAG: return "An invalid flag was passed.";
    case MMSYSERR_INVALPARAM: return "An invalid parameter was passed.";
    case MMSYSERR_HANDLEBUSY: return "The handle is in use by another thread.";
    case MIDIERR_UNPREPARED: return "The header is not prepared.";
    case MIDIERR_STILLPLAYING: return "The buffer is still in use.";
    case MIDIERR_NOMAP: return "There is no MIDI map.";
    case MIDIERR_NOTREADY: return "The MIDI device is busy; try again.";
    case MIDIERR_NODEVICE: return "The MIDI mapper has no device to open.";
    case MIDIERR_INVALIDSETUP: return "The MIDI setup is invalid.";
    default: return nullptr;
    }
}

// An unknown code still leaves a valid empty string in the buffer, so a caller that ignores the
// result does not print stale bytes.
MMRESULT GetErrorText(MMRESULT e, LPSTR pszText, UINT cchText)
{
    if (pszText == nullptr || cchText == 0)
        return MMSYSERR_INVALPARAM;
    const char* text = ErrorText(e);
    if (text == nullptr) {
        pszText[0] = '\0';
        return MMSYSERR_BADERRNUM;
    }
    CopyText(pszText, cchText, text);
    return MMSYSERR_NOERROR;
}

} // namespace

// An override wins over the file, even when it is empty. Otherwise midi.ini is read on each call
// from the current platform root, so nothing is cached here, and a value is cut to the 1023
// characters that fit in buf.
std::string Setting(const char* section, const char* key, const char* def)
{
    {
        std::lock_guard<std::mutex> lock(g_settingsMutex);
        auto it = g_overrides.find(Lower(section) + "\n" + Lower(key));
        if (it != g_overrides.end())
            return it->second;
    }
    char buf[1024];
    std::string path = GetPlatformRoot() + "/midi.ini";
    GetPrivateProfileString(section, key, def, buf, sizeof buf, path.c_str());
    return buf;
}

// Takes the leading decimal number: "12abc" gives 12, while "abc" or an empty value gives def.
// Large values are clamped to the int range instead of wrapping.
int SettingInt(const char* section, const char* key, int def)
{
    std::string v = Setting(section, key, "");
    if (v.empty())
        return def;
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    return end == v.c_str() ? def : int(std::clamp<long>(n, -0x7FFFFFFF, 0x7FFFFFFF));
}

// Converts to code page 932, the encoding the caps structures carry, and copies whole characters
// only. With a 32-byte field, sixteen double-byte characters are 32 bytes; n is 31, so fifteen of
// them (30 bytes) are kept and the zero fill ends the string.
void SetCapsName(CHAR (&field)[MAXPNAMELEN], const std::string& utf8)
{
    std::string text = Utf8ToCp932(utf8);
    size_t n = std::min<size_t>(text.size(), MAXPNAMELEN - 1);
    // Never cut a double-byte character in two.
    size_t i = 0;
    while (i < n) {
        size_t step = IsDBCSLeadByte(BYTE(text[i])) ? 2 : 1;
        if (i + step > n)
            break;
        i += step;
    }
    std::memset(field, 0, MAXPNAMELEN);
    std::memcpy(field, text.data(), i);
}

// Counts the bytes of a packed message from its status byte, the lowest one: 0x007F3C90 has status
// 0x90 and gives 3. Returns 0 when the low byte is a data byte, since running status is not
// accepted.
int ShortMsgLength(DWORD dwMsg)
{
    BYTE status = BYTE(dwMsg);
    if (status < 0x80)
        return 0;
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 2;
    case 0xF0:
        switch (status) {
        case 0xF1:
        case 0xF3:
            return 2;
        case 0xF2:
            return 3;
        default:
            return 1;
        }
    default:
        return 3;
    }
}

// Default for devices without a reset of their own. It goes through the virtual Send while
// midiOutReset holds the slot mutex, so it must not lock that again. The first failure ends the
// loop and is returned.
MMRESULT OutDevice::Reset()
{
    for (DWORD ch = 0; ch < 16; ch++) {
        // The pedal is released first because a receiver may keep notes sounding after
        // all-notes-off while sustain is held. For channel 2 the two messages are 0x40B2 and
        // 0x7BB2, both with value 0.
        MMRESULT r = Send(0xB0 | ch | (64u << 8));       // sustain off
        if (r == MMSYSERR_NOERROR)
            r = Send(0xB0 | ch | (123u << 8));           // all notes off
        if (r != MMSYSERR_NOERROR)
            return r;
    }
    return MMSYSERR_NOERROR;
}

} // namespace plat::midi

using namespace plat::midi;

UINT midiOutGetNumDevs() { return UINT(List()->outs.size()); }

MMRESULT midiOutGetDevCaps(UINT_PTR uDeviceID, LPMIDIOUTCAPS pmoc, UINT cbmoc)
{
    if (pmoc == nullptr || cbmoc == 0)
        return MMSYSERR_INVALPARAM;
    MIDIOUTCAPS caps{};
    // The id is pointer-sized, so -1 can arrive either as a 32-bit value or with the upper half
    // set as well; both mean the mapper.
    if (uDeviceID == UINT_PTR(MIDI_MAPPER) || uDeviceID == UINT_PTR(-1)) {
        SetCapsName(caps.szPname, "MIDI Mapper");
        caps.wTechnology = MOD_MAPPER;
        caps.wChannelMask = 0xFFFF;
        caps.vDriverVersion = 0x0100;
        // Voices, notes and support flags come from the output the mapper points to. Without one
        // they stay zero and the call still succeeds.
        if (auto slot = OutSlotOf(MIDI_MAPPER)) {
            MIDIOUTCAPS target{};
            std::lock_guard<std::mutex> lock(slot->mutex);
            if (slot->dev->GetCaps(target) == MMSYSERR_NOERROR) {
                caps.wVoices = target.wVoices;
                caps.wNotes = target.wNotes;
                caps.dwSupport = target.dwSupport;
            }
        }
    } else {
        // Checked before the cast to UINT; otherwise a 64-bit id such as 0x100000000 would be cut
        // to 0 and name the first device.
        if (uDeviceID >= UINT_PTR(MIDI_MAPPER))
            return MMSYSERR_BADDEVICEID;
        auto slot = OutSlotOf(UINT(uDeviceID));
        if (!slot)
            return MMSYSERR_BADDEVICEID;
        std::lock_guard<std::mutex> lock(slot->mutex);
        MMRESULT r = slot->dev->GetCaps(caps);
        if (r != MMSYSERR_NOERROR)
            return r;
    }
    // Copies no more than the caller's size, so a caller with a shorter structure gets its leading
    // part.
    std::memcpy(pmoc, &caps, std::min<size_t>(cbmoc, sizeof caps));
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutOpen(LPHMIDIOUT phmo, UINT uDeviceID, DWORD_PTR /*dwCallback*/, DWORD_PTR /*dwInstance*/,
                     DWORD fdwOpen)
{
    if (phmo == nullptr)
        return MMSYSERR_INVALPARAM;
    *phmo = nullptr;
    // Output notifications are not offered, so any callback type is refused instead of being
    // silently ignored.
    if ((fdwOpen & CALLBACK_TYPEMASK) != CALLBACK_NULL)
        return MMSYSERR_NOTSUPPORTED;
    auto slot = OutSlotOf(uDeviceID);
    if (!slot)
        return uDeviceID == MIDI_MAPPER ? MIDIERR_NODEVICE : MMSYSERR_BADDEVICEID;
    {
        std::lock_guard<std::mutex> lock(slot->mutex);
        // Test, open and set happen under one lock, so two threads cannot both open the device. A
        // failed Open leaves the flag clear and creates no handle.
        if (slot->open)
            return MMSYSERR_ALLOCATED;
        MMRESULT r = slot->dev->Open();
        if (r != MMSYSERR_NOERROR)
            return r;
        slot->open = true;
    }
    auto h = std::make_shared<OutHandle>();
    h->slot = slot;
    std::lock_guard<std::mutex> lock(g_mutex);
    DWORD id = g_nextHandle++;
    g_outHandles[id] = h;
    *phmo = plat::MakeHandle<HMIDIOUT>(id);
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutClose(HMIDIOUT hmo)
{
    auto h = FindOut(hmo);
    if (!h)
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard<std::mutex> lock(h->slot->mutex);
        MMRESULT r = h->slot->dev->Close();
        if (r != MMSYSERR_NOERROR)
            return r; // still open: the caller may try again
        h->slot->open = false;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    // Erased only after the device has closed, so that after a failed close the handle can still
    // be found.
    g_outHandles.erase(plat::HandleId(hmo));
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutShortMsg(HMIDIOUT hmo, DWORD dwMsg)
{
    auto h = FindOut(hmo);
    if (!h)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> lock(h->slot->mutex);
    return h->slot->dev->Send(dwMsg);
}

MMRESULT midiOutPrepareHeader(HMIDIOUT hmo, LPMIDIHDR pmh, UINT cbmh)
{
    if (!FindOut(hmo))
        return MMSYSERR_INVALHANDLE;
    if (pmh == nullptr || cbmh < sizeof(MIDIHDR) || pmh->lpData == nullptr)
        return MMSYSERR_INVALPARAM;
    // Marks the header ready for a new send and clears the state of an earlier one; the other flag
    // bits are kept.
    pmh->dwFlags = (pmh->dwFlags | MHDR_PREPARED) & ~(MHDR_DONE | MHDR_INQUEUE);
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutUnprepareHeader(HMIDIOUT hmo, LPMIDIHDR pmh, UINT cbmh)
{
    if (!FindOut(hmo))
        return MMSYSERR_INVALHANDLE;
    if (pmh == nullptr || cbmh < sizeof(MIDIHDR))
        return MMSYSERR_INVALPARAM;
    // Unpreparing a header that was never prepared succeeds; only a queued one is refused.
    if (pmh->dwFlags & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    pmh->dwFlags &= ~MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

// Sends synchronously: the data is handed over for the length dwBufferLength, and MHDR_DONE is set
// once the device reports success. With no output callbacks, the return value and this flag are
// how the caller learns the outcome.
MMRESULT midiOutLongMsg(HMIDIOUT hmo, LPMIDIHDR pmh, UINT cbmh)
{
    auto h = FindOut(hmo);
    if (!h)
        return MMSYSERR_INVALHANDLE;
    if (pmh == nullptr || cbmh < sizeof(MIDIHDR) || pmh->lpData == nullptr)
        return MMSYSERR_INVALPARAM;
    if (!(pmh->dwFlags & MHDR_PREPARED))
        return MIDIERR_UNPREPARED;
    MMRESULT r;
    {
        std::lock_guard<std::mutex> lock(h->slot->mutex);
        r = h->slot->dev->SendLong(reinterpret_cast<const BYTE*>(pmh->lpData), pmh->dwBufferLength);
    }
    if (r == MMSYSERR_NOERROR)
        pmh->dwFlags |= MHDR_DONE;
    return r;
}

MMRESULT midiOutReset(HMIDIOUT hmo)
{
    auto h = FindOut(hmo);
    if (!h)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> lock(h->slot->mutex);
    return h->slot->dev->Reset();
}

MMRESULT midiOutGetErrorText(MMRESULT mmrError, LPSTR pszText, UINT cchText)
{
    return GetErrorText(mmrError, pszText, cchText);
}

UINT midiInGetNumDevs() { return UINT(List()->ins.size()); }

MMRESULT midiInGetDevCaps(UINT_PTR uDeviceID, LPMIDIINCAPS pmic, UINT cbmic)
{
    if (pmic == nullptr || cbmic == 0)
        return MMSYSERR_INVALPARAM;
    // There is no mapper for inputs, so its id is refused along with anything larger, before the
    // cast to UINT could shorten it.
    if (uDeviceID >= UINT_PTR(MIDI_MAPPER))
        return MMSYSERR_BADDEVICEID;
    auto slot = InSlotOf(UINT(uDeviceID));
    if (!slot)
        return MMSYSERR_BADDEVICEID;
    MIDIINCAPS caps{};
    std::lock_guard<std::mutex> lock(slot->mutex);
    MMRESULT r = slot->dev->GetCaps(caps);
    if (r != MMSYSERR_NOERROR)
        return r;
    std::memcpy(pmic, &caps, std::min<size_t>(cbmic, sizeof caps));
    return MMSYSERR_NOERROR;
}

MMRESULT midiInOpen(LPHMIDIIN phmi, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen)
{
    if (phmi == nullptr)
        return MMSYSERR_INVALPARAM;
    *phmi = nullptr;
    DWORD type = fdwOpen & CALLBACK_TYPEMASK;
    if (type != CALLBACK_NULL && type != CALLBACK_FUNCTION)
        return MMSYSERR_NOTSUPPORTED;
    if (type == CALLBACK_FUNCTION && dwCallback == 0)
        return MMSYSERR_INVALPARAM;
    auto slot = InSlotOf(uDeviceID);
    if (!slot)
        return MMSYSERR_BADDEVICEID;
    auto h = std::make_shared<InHandle>();
    h->slot = slot;
    h->callback = type == CALLBACK_FUNCTION ? reinterpret_cast<MIDIINPROC>(dwCallback) : nullptr;
    h->instance = dwInstance;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The handle value is fixed before the device opens because the delivery lambda reads it.
        // If the open then fails, the number is simply not used again.
        h->handle = plat::MakeHandle<HMIDIIN>(g_nextHandle++);
    }
    {
        std::lock_guard<std::mutex> lock(slot->mutex);
        if (slot->open)
            return MMSYSERR_ALLOCATED;
        // The handle owns the slot and the slot owns the device, so a strong reference in a
        // callback kept by the device would form a cycle and nothing would be freed.
        std::weak_ptr<InHandle> weak = h;
        MMRESULT r = slot->dev->Open([weak](DWORD dwMsg) {
            auto self = weak.lock();
            if (!self)
                return;
            std::lock_guard<std::mutex> deliver(self->deliverMutex);
            // Messages before midiInStart or after midiInStop are dropped here, not queued. With
            // CALLBACK_NULL there is no one to tell.
            if (!self->started || self->callback == nullptr)
                return;
            // Unsigned subtraction survives the wrap of the millisecond clock: start 0xFFFFFFF0
            // and now 0x10 give 32 ms.
            DWORD t = timeGetTime() - self->startMs;
            self->callback(self->handle, MIM_DATA, self->instance, dwMsg, t);
        });
        if (r != MMSYSERR_NOERROR)
            return r;
        slot->open = true;
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_inHandles[plat::HandleId(h->handle)] = h;
    }
    *phmi = h->handle;
    // Called after the handle is in the map and with no lock held, so the callback can already use
    // the handle in other midiIn calls.
    if (h->callback)
        h->callback(h->handle, MIM_OPEN, h->instance, 0, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT midiInClose(HMIDIIN hmi)
{
    auto h = FindIn(hmi);
    if (!h)
        return MMSYSERR_INVALHANDLE;
    h->started = false;
    {
        std::lock_guard<std::mutex> lock(h->slot->mutex);
        MMRESULT r = h->slot->dev->Close();
        if (r != MMSYSERR_NOERROR)
            return r;
        h->slot->open = false;
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_inHandles.erase(plat::HandleId(hmi));
    }
    // The handle has left the map by now, but h keeps the object alive for this last notification.
    if (h->callback)
        h->callback(h->handle, MIM_CLOSE, h->instance, 0, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT midiInStart(HMIDIIN hmi)
{
    auto h = FindIn(hmi);
    if (!h)
        return MMSYSERR_INVALHANDLE;
    if (!h->started) {
        // The time origin is stored before the flag, so a delivery that sees started also sees the
        // new origin. Starting a running input keeps its origin; starting after a stop counts from
        // zero again.
        h->startMs = timeGetTime();
        h->started = true;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT midiInStop(HMIDIIN hmi)
{
    auto h = FindIn(hmi);
    if (!h)
        return MMSYSERR_INVALHANDLE;
    h->started = false;
    return MMSYSERR_NOERROR;
}

// No input buffers are queued here, so there is nothing to return and a reset is the same as a
// stop.
MMRESULT midiInReset(HMIDIIN hmi) { return midiInStop(hmi); }

MMRESULT midiInGetErrorText(MMRESULT mmrError, LPSTR pszText, UINT cchText)
{
    return GetErrorText(mmrError, pszText, cchText);
}

namespace plat {

// Lists the known back-ends whether selected or not. Selected ones report their table ids and
// caps; the others are enumerated on a temporary instance just to show what they have.
std::vector<MidiBackendInfo> MidiBackends()
{
    auto list = List();
    std::vector<MidiBackendInfo> result;
    for (const auto& e : kBackends) {
        MidiBackendInfo info;
        info.name = e.name;
        info.description = e.description;
        const BackendRecord* rec = nullptr;
        for (const auto& r : list->active)
            if (r.entry == &e)
                rec = &r;
        if (rec) {
            info.active = true;
            info.outputs = rec->outputs;
            info.inputs = rec->inputs;
            info.status = rec->status;
            for (UINT id : rec->outputs) {
                MIDIOUTCAPS caps{};
                midiOutGetDevCaps(id, &caps, sizeof caps);
                info.outputCaps.push_back(caps);
            }
            for (UINT id : rec->inputs) {
                MIDIINCAPS caps{};
                midiInGetDevCaps(id, &caps, sizeof caps);
                info.inputCaps.push_back(caps);
            }
        } else {
            // Not in the device list: list what it would offer.
            auto b = e.make();
            // Declared after b, so the devices are destroyed before the back-end that made them.
            // They belong to this call alone, so GetCaps needs no slot mutex.
            std::vector<std::shared_ptr<OutDevice>> outs;
            std::vector<std::shared_ptr<InDevice>> ins;
            b->Enumerate(outs, ins, info.status);
            for (auto& d : outs) {
                MIDIOUTCAPS caps{};
                d->GetCaps(caps);
                info.outputCaps.push_back(caps);
            }
            for (auto& d : ins) {
                MIDIINCAPS caps{};
                d->GetCaps(caps);
                info.inputCaps.push_back(caps);
            }
        }
        result.push_back(std::move(info));
    }
    return result;
}

// A null value removes the override, so the file or default applies again. Section and key are
// matched without regard to ASCII case.
void SetMidiSetting(const char* section, const char* key, const char* value)
{
    {
        std::lock_guard<std::mutex> lock(g_settingsMutex);
        std::string k = Lower(section) + "\n" + Lower(key);
        if (value)
            g_overrides[k] = value;
        else
            g_overrides.erase(k);
    }
    // Done after the new value is stored, so a rebuild reads it, and after g_settingsMutex is
    // released: List takes g_mutex first and then g_settingsMutex, and the reverse order here
    // could deadlock.
    Invalidate();
}

// Builds the list if needed. The message is written in both cases and is empty when the names are
// valid.
bool MidiBackendsValid(std::string* pMessage)
{
    auto list = List();
    if (pMessage)
        *pMessage = list->error;
    return list->error.empty();
}

namespace test {

namespace {
// The slot is handed back through keep so that the device behind the returned pointer survives a
// rebuild of the list while the caller uses it. The mapper id is not resolved here; it counts as
// out of range and gives null.
CaptureControl* OutCapture(UINT id, std::shared_ptr<OutSlot>& keep)
{
    auto list = List();
    if (id >= list->outs.size())
        return nullptr;
    keep = list->outs[id];
    return keep->dev->Capture();
}
CaptureControl* InCapture(UINT id, std::shared_ptr<InSlot>& keep)
{
    auto list = List();
    if (id >= list->ins.size())
        return nullptr;
    keep = list->ins[id];
    return keep->dev->Capture();
}
} // namespace

// A device without capture control gives the same empty result as one that has recorded nothing.
std::vector<CaptureEvent> CaptureEvents(UINT uDeviceID)
{
    std::shared_ptr<OutSlot> keep;
    CaptureControl* c = OutCapture(uDeviceID, keep);
    return c ? c->Events() : std::vector<CaptureEvent>{};
}

void ClearCaptureEvents(UINT uDeviceID)
{
    std::shared_ptr<OutSlot> keep;
    if (CaptureControl* c = OutCapture(uDeviceID, keep))
        c->ClearEvents();
}

bool SetCaptureOutFaults(UINT uDeviceID, const CaptureFaults& faults)
{
    std::shared_ptr<OutSlot> keep;
    CaptureControl* c = OutCapture(uDeviceID, keep);
    if (c)
        c->SetFaults(faults);
    return c != nullptr;
}

bool SetCaptureInFaults(UINT uDeviceID, const CaptureFaults& faults)
{
    std::shared_ptr<InSlot> keep;
    CaptureControl* c = InCapture(uDeviceID, keep);
    if (c)
        c->SetFaults(faults);
    return c != nullptr;
}

bool InjectMidiIn(UINT uDeviceID, DWORD dwMsg)
{
    std::shared_ptr<InSlot> keep;
    CaptureControl* c = InCapture(uDeviceID, keep);
    return c && c->Inject(dwMsg);
}

// False is also the answer for an unknown id or an input without capture control, in which case
// there is no wait.
bool WaitMidiInIdle(UINT uDeviceID, DWORD timeoutMs)
{
    std::shared_ptr<InSlot> keep;
    CaptureControl* c = InCapture(uDeviceID, keep);
    return c && c->WaitIdle(timeoutMs);
}

} // namespace test
} // namespace plat
