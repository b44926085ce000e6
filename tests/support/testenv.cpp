#include "tests/support/testenv.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app/base/logger.h"
#include "app/base/storage.h"
#include "app/base/utils.h"

namespace fs = std::filesystem;

namespace testenv {
namespace {
std::string g_root;
}

void isolate() {
    if (!g_root.empty()) return;
    // A test program started by a test (a death test's own run, which ends without cleaning up)
    // makes its root inside its parent's, and the parent's clean-up takes it along.
    const char* parent = std::getenv("QUILLVANE_TEST_ROOT");
    std::error_code ec;
    const fs::path base = parent && *parent && fs::is_directory(parent, ec)
                              ? fs::path(parent)
                              : fs::temp_directory_path();
    std::string tmpl = (base / "quillvane-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    g_root = tmpl;
    setenv("QUILLVANE_TEST_ROOT", g_root.c_str(), 1);
    fs::create_directories(g_root + "/appdata");
    fs::create_directories(g_root + "/xdg");
    fs::create_directories(g_root + "/home");
    // The program folder too: core/, runtime/ and defaults.json of a real build stay untouched.
    fs::create_directories(g_root + "/app");
    utils::set_app_dir_for_tests(g_root + "/app");
    setenv("APPDATA", (g_root + "/appdata").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_root + "/xdg").c_str(), 1);
    setenv("HOME", (g_root + "/home").c_str(), 1);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) {
        fs::create_directories(g_root + "/runtime");
        fs::permissions(g_root + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", (g_root + "/runtime").c_str(), 1);
    }
    setenv("GSETTINGS_BACKEND", "keyfile", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (const char* v : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                          "ALL_PROXY", "no_proxy", "NO_PROXY"})
        unsetenv(v);
}

const std::string& root() {
    return g_root;
}

void remove_root() {
    if (g_root.empty()) return;
    std::error_code ec;
    fs::remove_all(g_root, ec);
    g_root.clear();
}

std::string make_dir(const std::string& name) {
    static int counter = 0;
    fs::path p = fs::path(g_root) / (name + "-" + std::to_string(++counter));
    fs::create_directories(p);
    return p.string();
}

void reset_state() {
    storage::reset_for_tests();
    std::error_code ec;
    fs::remove(fs::path(utils::data_dir()) / "settings.json", ec);
    fs::remove(fs::path(utils::data_dir()) / "client.log", ec);
    fs::remove(fs::path(utils::data_dir()) / "system-proxy-before.json", ec);
    // After the removal: a line logged meanwhile by a background task must not keep the
    // deleted file open for the rest of the test.
    logger::reset_for_tests();
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string source_dir() {
    return QUILLVANE_SOURCE_DIR;
}
std::string bin_dir() {
    return QUILLVANE_BIN_DIR;
}

int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

SimProcess::SimProcess(const std::string& script, const std::vector<std::string>& args) {
    int pipefd[2];
    if (::pipe(pipefd) != 0) throw std::runtime_error("pipe failed");
    pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // The stand-in dies with the test process.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) _exit(1);
        ::dup2(pipefd[1], 1);
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        std::vector<std::string> argv_s = {"python3", "-u", source_dir() + "/" + script};
        argv_s.insert(argv_s.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& s : argv_s) argv.push_back(s.data());
        argv.push_back(nullptr);
        ::execvp("python3", argv.data());
        _exit(127);
    }
    ::close(pipefd[1]);
    out_fd_ = pipefd[0];
    char c;
    while (::read(out_fd_, &c, 1) == 1 && c != '\n') first_line_ += c;
    if (first_line_.empty()) throw std::runtime_error("stand-in " + script + " did not start");
}

void SimProcess::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 50; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            ::usleep(100000);
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    if (out_fd_ >= 0) ::close(out_fd_);
    out_fd_ = -1;
}

SimProcess::~SimProcess() {
    stop();
}

}  // namespace testenv

namespace testenv {

bool eventually(const std::function<bool()>& cond, double timeout_s) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(long(timeout_s * 1000));
    while (std::chrono::steady_clock::now() < deadline) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return cond();
}

}  // namespace testenv
