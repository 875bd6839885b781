/*
 * Gathers reset functions from other parts of the platform and runs them after a few fixed resets,
 * to bring shared state back between tests.
 */
#include "plat/testhooks.h"

#include <mutex>
#include <vector>

#include "plat/memory.h"
#include "plat/msgbox.h"
#include "plat/time.h"

namespace {

struct Hooks {
    std::mutex mutex;
    std::vector<plat::test::ResetHook> hooks;
};

Hooks& State()
{
    // Built on first use, so static initializers elsewhere can register hooks in whatever order
    // they run.
    static Hooks h;
    return h;
}

} // namespace

namespace plat::test {

void AddResetHook(ResetHook hook)
{
    Hooks& h = State();
    std::lock_guard lock(h.mutex);
    h.hooks.push_back(hook);
}

void ResetAll()
{
    ClearMessageBoxes();
    SetMessageBoxReply(0);
    UseTestClock(false);
    FailAllocationAfter(0);
    // Copied so that hooks run without the lock and may themselves register another.
    std::vector<ResetHook> hooks;
    {
        Hooks& h = State();
        std::lock_guard lock(h.mutex);
        hooks = h.hooks;
    }
    for (ResetHook hook : hooks)
        hook();
}

} // namespace plat::test
