/*
 * Finds a font file beside the running program, copies it into the platform's fonts folder and
 * registers the copy. The copy has to come first, since the registration names the target and not
 * the source; a failed copy ends the call with nothing registered.
 */
#include "display/font/install.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "plat/encoding.h"
#include "plat/gdi.h"
#include "plat/root.h"

namespace disp {

std::string BuiltNimbFontPath()
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An unreadable link falls back to the current directory, giving ./Nimb.ttf.
    return (ec ? std::filesystem::path(".") : exe.parent_path()).append("Nimb.ttf").string();
}

bool InstallNimbFont(const std::string& sourcePath)
{
    std::filesystem::path target = std::filesystem::path(plat::GetPlatformDir("fonts")) / "Nimb.ttf";
    std::error_code ec;
    std::filesystem::copy_file(sourcePath, target, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(stderr, "cannot copy %s to %s: %s\n", sourcePath.c_str(), target.c_str(), ec.message().c_str());
        return false;
    }
    if (AddFontResource(plat::Utf8ToCp932(target.string()).c_str()) <= 0) {
        std::fprintf(stderr, "cannot add the font resource %s\n", target.c_str());
        return false;
    }
    return true;
}

} // namespace disp
