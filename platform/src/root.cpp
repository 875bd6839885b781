/*
 * Settles which folder holds the platform's data and keeps that choice in one mutex-guarded state.
 * The first query fills the state from the environment and creates the folder; setting a path
 * replaces it and then calls the registered hooks. Subfolders are created on request below the
 * current root.
 */
#include "plat/root.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace {

struct RootState {
    std::mutex mutex;
    std::string root;
    std::vector<plat::RootChangedHook> hooks;
};

RootState& State()
{
    static RootState state;
    return state;
}

std::string DefaultRoot()
{
    if (const char* env = std::getenv("PLATFORM_ROOT"); env && *env)
        return env;
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.local/share";
    else
        base = "/tmp";
    return base + "/virlan-platform";
}

// Errors are dropped, so callers get their path back even when the folder could not be created.
void MakeDirs(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
}

} // namespace

namespace plat {

std::string GetPlatformRoot()
{
    RootState& s = State();
    std::lock_guard lock(s.mutex);
    // Empty means not chosen yet, so setting an empty path brings the default back at the next
    // query.
    if (s.root.empty()) {
        s.root = DefaultRoot();
        MakeDirs(s.root);
    }
    return s.root;
}

std::string GetPlatformDir(const char* sub)
{
    std::string dir = GetPlatformRoot() + "/" + sub;
    MakeDirs(dir);
    return dir;
}

void SetPlatformRoot(const std::string& path)
{
    // The hooks run from a copy after the lock is released, so a hook can query the new root
    // without deadlocking on the mutex.
    std::vector<RootChangedHook> hooks;
    {
        RootState& s = State();
        std::lock_guard lock(s.mutex);
        s.root = path;
        MakeDirs(path);
        hooks = s.hooks;
    }
    for (RootChangedHook h : hooks)
        h();
}

void AddRootChangedHook(RootChangedHook hook)
{
    RootState& s = State();
    std::lock_guard lock(s.mutex);
    s.hooks.push_back(hook);
}

} // namespace plat
