// Resetting the layer's process-wide state between tests.
//
// Each part of the layer that keeps test state (recorded message boxes, the
// test clock, failure injection, devices...) registers a reset hook; the test
// main runs them all before every test.
#pragma once

namespace plat::test {

using ResetHook = void (*)();
void AddResetHook(ResetHook hook);
// Runs every hook, in the order they were added.
void ResetAll();

} // namespace plat::test
