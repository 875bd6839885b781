// A library that the module tests load by path.
extern "C" int PlatTestModuleAnswer() { return 42; }
