/*
 * Routes the quit signals through a process-wide pipe: the handler writes the signal number, and a
 * socket notifier on the read end runs drain() from the event loop, which emits signalled() and
 * then quits.
 */
#include "Services/QuitOnSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace korvane {

namespace {
int signalPipe[2] = {-1, -1};

void onSignal(int signalNumber) {
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // write() is async-signal-safe, and the non-blocking pipe refuses the byte when full instead
    // of hanging the handler.
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};
} // namespace

QuitOnSignal::QuitOnSignal(QObject *parent) : QObject(parent) {
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitOnSignal::drain);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : kQuitSignals) {
        ::sigaction(sig, &action, nullptr);
    }
}

QuitOnSignal::~QuitOnSignal() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int sig : kQuitSignals) {
        ::sigaction(sig, &action, nullptr);
    }
}

void QuitOnSignal::drain() {
    unsigned char byte = 0;
    int last = 0;
    // Empties the pipe, so signals that piled up cause one quit, reported with the last number.
    while (::read(signalPipe[0], &byte, 1) == 1) {
        last = byte;
    }
    if (last != 0) {
        emit signalled(last);
        QCoreApplication::quit();
    }
}

} // namespace korvane
