#include "stop_signals.h"

#include <pthread.h>
#include <signal.h>

namespace ravo_gateway {

namespace {

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void BlockStopSignals() {
    sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A broker that closes the connection must not end the program.
    signal(SIGPIPE, SIG_IGN);
}

int WaitForStopSignal() {
    sigset_t set = StopSignals();
    int which = 0;
    while (sigwait(&set, &which) != 0) {
    }
    return which;
}

}  // namespace ravo_gateway
