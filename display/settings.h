// The control's private profile, where the display keeps its settings
// (sections "Quelmo" and "Nimb"): a file of the platform root's windows/ folder.
#pragma once

namespace disp {

inline constexpr char kControlProfile[] = "Virlan.ini";

} // namespace disp
