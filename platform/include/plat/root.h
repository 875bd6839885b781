// The platform root: the folder that holds this "machine" (profile files in
// windows/, the fonts folder fonts/, the registry file, temp/). It is named by
// PLATFORM_ROOT, else $XDG_DATA_HOME/virlan-platform (~/.local/share/...).
#pragma once

#include <string>

namespace plat {

// The root as a file-system path (UTF-8), created on first use.
std::string GetPlatformRoot();
// A folder below the root ("windows", "fonts", "temp"), created on demand.
std::string GetPlatformDir(const char* sub);
// Moves the root (tests each use their own); process-wide state read from the
// root (registry, settings) is reloaded from the new place.
void SetPlatformRoot(const std::string& path);

// Called when the root changes, so that layers drop what they cached.
using RootChangedHook = void (*)();
void AddRootChangedHook(RootChangedHook hook);

} // namespace plat
