#pragma once
// A JACK server of the test program's own, on its dummy driver at 48 kHz, ended with the
// program (also when that crashes). Made at the first call of jack(), before anything that
// lists devices or ports.
#include "fixtures.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// jackd -d dummy under a name of its own (the program's clients then reach it by default),
// ended with the test program. The dummy driver's options default to -r 48000 -p 512 (two
// playback ports).
class JackServer {
  public:
    explicit JackServer(std::string name = "tambrel-test-" + std::to_string(getpid()),
                        std::vector<std::string> driver = {"-r", "48000", "-p", "512"})
        : name_(std::move(name)), driver_(std::move(driver)) {
        setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        ready_ = launch();
    }
    ~JackServer() { end(SIGTERM); }
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }

    // Ends the server now with `signal`. After SIGKILL (as a crash would end it), what it
    // left behind is cleared: its entry in JACK's table of servers, which holds only a few
    // and frees an entry only for a server of the same name (one is started under it and
    // ended properly), and its socket and semaphores.
    void end(int signal) {
        if (pid_ <= 0) return;
        kill(pid_, signal);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        if (signal != SIGKILL) return;
        if (launch()) end(SIGTERM);
        const std::string uid = std::to_string(getuid());
        const std::string socket = "jack_" + name_ + "_" + uid + "_";
        const std::string semaphore = "jack_sem." + uid + "_" + name_ + "_";
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
            const std::string file = entry.path().filename().string();
            if (file.starts_with(socket) || file.starts_with(semaphore))
                std::filesystem::remove(entry.path(), ec);
        }
    }

  private:
    bool launch() {
        std::vector<std::string> argv = {"jackd", "-n", name_, "-d", "dummy"};
        argv.insert(argv.end(), driver_.begin(), driver_.end());
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM); // it goes with the test, also when that crashes
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execvp("jackd", args.data());
            _exit(127);
        }
        return pid_ > 0 && fixtures::run({"jack_wait", "-s", name_, "-w", "-t", "10"}) == 0;
    }

    std::string name_;
    std::vector<std::string> driver_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

inline const JackServer& jack() {
    static JackServer server;
    return server;
}
