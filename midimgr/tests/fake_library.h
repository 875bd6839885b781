// The body of a stand-in for a library the manager binds by name: every
// function records its call (name and arguments) and answers what the test
// set for it, or what a handler of the test computes from the arguments.
// The test reaches the stand-in through its own C functions (FakeCalls and
// the rest), bound with dlsym from the same loaded library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#ifndef FAKE_DEFAULT_ANSWER
#define FAKE_DEFAULT_ANSWER 0
#endif

using FakeHandler = intptr_t (*)(const uintptr_t* args, size_t n);

// Internal linkage throughout, so that the library can be unloaded again.
namespace fake {
namespace {

std::string& Calls()
{
    static std::string calls;
    return calls;
}
std::map<std::string, intptr_t>& Answers()
{
    static std::map<std::string, intptr_t> answers;
    return answers;
}
std::map<std::string, FakeHandler>& Handlers()
{
    static std::map<std::string, FakeHandler> handlers;
    return handlers;
}

template <class T>
uintptr_t Word(T v)
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<uintptr_t>(v);
    else
        return uintptr_t(v);
}

template <class... T>
std::vector<uintptr_t> Args(T... v)
{
    return {Word(v)...};
}

// One call: "name a1 a2 ..." (the arguments in hex) on a line of its own.
intptr_t Call(const char* name, const std::vector<uintptr_t>& args)
{
    std::string line = name;
    for (uintptr_t a : args) {
        char b[24];
        std::snprintf(b, sizeof b, " %lX", (unsigned long)a);
        line += b;
    }
    Calls() += line + "\n";
    if (auto h = Handlers().find(name); h != Handlers().end())
        return h->second(args.data(), args.size());
    auto a = Answers().find(name);
    return a == Answers().end() ? FAKE_DEFAULT_ANSWER : a->second;
}

template <class R>
R As(intptr_t v)
{
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(v);
    else
        return R(v);
}

} // namespace
} // namespace fake

#define FAKE_FUNCTION(name, result, params, args) \
    extern "C" result name params { return fake::As<result>(fake::Call(#name, fake::Args args)); }

extern "C" const char* FakeCalls() { return fake::Calls().c_str(); }
extern "C" void FakeSetAnswer(const char* name, intptr_t value) { fake::Answers()[name] = value; }
extern "C" void FakeSetHandler(const char* name, FakeHandler handler) { fake::Handlers()[name] = handler; }
extern "C" void FakeReset()
{
    fake::Calls().clear();
    fake::Answers().clear();
    fake::Handlers().clear();
}
