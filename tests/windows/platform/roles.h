#pragma once
// The test executable plays other processes too, chosen by its first argument: the core (a
// program that sleeps until ended), a client (guardian, proxy on, core in its job), and a
// start-up repair in a private install folder.
#include <string>
#include <vector>

namespace roles {

// Runs the role named by argv[1] when there is one; returns its exit status, or -1 to run the
// tests.
int run(int argc, char** argv);

// A private install folder in %TEMP%: this executable and core\mihomo.exe (a copy of it too).
struct Install {
    std::wstring dir, exe, core;
};
Install make_install();
void remove_install(const Install& install);

// Starts exe with args; returns the process handle (the caller closes it) and fills *pid.
void* start(const std::wstring& exe, const std::vector<std::wstring>& args, unsigned long* pid,
            void* std_out = nullptr);
bool runs(unsigned long pid);
// Waits up to ms for pid to end.
bool ends_within(unsigned long pid, int ms);

}  // namespace roles
