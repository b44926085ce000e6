#pragma once
// Shared test fixtures: an isolated data folder and desktop, free ports, stand-in servers.
#include <functional>
#include <string>
#include <vector>

namespace testenv {

// Points APPDATA, XDG_CONFIG_HOME, HOME and the client's program folder into a fresh temporary
// folder (XDG_RUNTIME_DIR too when the desktop gives none, so that Qt makes no folder of its own
// in the system's temporary folder), selects the GSettings keyfile backend and the offscreen Qt
// platform, and clears proxy variables.
void isolate();
// The temporary root made by isolate().
const std::string& root();
// Removes the root with everything in it (the roots of test programs it started included), at
// the end of the run.
void remove_root();
// A fresh empty folder under root().
std::string make_dir(const std::string& name);
// Forgets the settings cache and deletes settings.json, client.log and the remembered system
// proxy setting of the data folder.
void reset_state();

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
std::string source_dir();
std::string bin_dir();

// A loopback port nothing listens on right now.
int free_port();

// Polls cond every 20 ms until it holds, for at most timeout_s; its last answer.
bool eventually(const std::function<bool()>& cond, double timeout_s = 10.0);

// Asks every stand-in still running to end (Windows; on Linux they die with the test process).
void end_stand_ins();

// A python stand-in started as a child; prints "LISTENING <url>" style first line.
class SimProcess {
  public:
    // script relative to the source folder, e.g. "sim/panel_sim.py"
    SimProcess(const std::string& script, const std::vector<std::string>& args);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    // The first line the process printed on standard output.
    const std::string& first_line() const { return first_line_; }
    int pid() const { return pid_; }
    void stop();

  private:
    int pid_ = -1;
    int out_fd_ = -1;
    std::string dir_;  // Windows: the stand-in's files
    std::string first_line_;
};

}  // namespace testenv
