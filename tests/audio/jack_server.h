#pragma once
// A JACK server of the test program's own, on its dummy driver at 48 kHz, ended with the
// program (also when that crashes). Made at the first call of jack(), before anything that
// lists devices or ports.
#include "fixtures.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// jackd -d dummy -r 48000 under a name of its own, ended with the test program.
class JackServer {
  public:
    JackServer() : name_("tambrel-test-" + std::to_string(getpid())) {
        setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM); // it goes with the test, also when that crashes
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            execlp("jackd", "jackd", "-n", name_.c_str(), "-d", "dummy", "-r", "48000", "-p", "512",
                   nullptr);
            _exit(127);
        }
        ready_ = pid_ > 0 && fixtures::run({"jack_wait", "-s", name_, "-w", "-t", "10"}) == 0;
    }
    ~JackServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    bool ready() const { return ready_; }

  private:
    std::string name_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

inline const JackServer& jack() {
    static JackServer server;
    return server;
}
