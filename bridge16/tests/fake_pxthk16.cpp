// A stand-in for the 16-bit partner: every numbered function hands its call
// to the handler the test sets (none: it answers 0). The thunk data and the
// function table stay writable, so that a test can spoil them before the
// bridge connects.
#include <array>
#include <utility>

#include "bridge16/pxthk.h"
#include "plat/thunk.h"

#define FAKE_API extern "C" __attribute__((visibility("default")))

using FakeHandler = DWORD (*)(void* pContext, UINT uFunc, const BYTE* pbArgs, UINT cbArgs);

namespace {

FakeHandler g_handler = nullptr;
void* g_context = nullptr;

template <UINT N>
DWORD Target(const BYTE* pbArgs, UINT cbArgs)
{
    return g_handler ? g_handler(g_context, N, pbArgs, cbArgs) : 0;
}

template <UINT... N>
constexpr auto MakeTable(std::integer_sequence<UINT, N...>)
{
    return std::array<THUNK16PROC, sizeof...(N)>{&Target<N>...};
}

auto g_targets = MakeTable(std::make_integer_sequence<UINT, pxthk::kFunctions>());

} // namespace

FAKE_API void FakePartnerSetHandler(FakeHandler handler, void* pContext)
{
    g_handler = handler;
    g_context = pContext;
}

#ifdef FAKE_PARTNER_WITHOUT_DATA
#define FAKE_THUNK_DATA thk_ThunkData16Missing
#else
#define FAKE_THUNK_DATA thk_ThunkData16
#endif

extern "C" {
__attribute__((visibility("default"))) THUNKDATA16 FAKE_THUNK_DATA = {
    {THUNK_SIGNATURE[0], THUNK_SIGNATURE[1], THUNK_SIGNATURE[2], THUNK_SIGNATURE[3]},
    pxthk::kConsistency,
    g_targets.data(),
    DWORD(g_targets.size()),
    0,
};
}
