#include "Services/BackgroundWork.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace korvane {

namespace {

QThreadPool &backgroundPool() {
    // Most of this work waits on a process or a disk rather than a core, so
    // a machine with few cores still gets several threads.
    static QThreadPool *const threads = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        return created;
    }();
    return *threads;
}

} // namespace

void BackgroundWork::start(std::function<void()> task) {
    backgroundPool().start(std::move(task));
}

void BackgroundWork::waitForDone() {
    backgroundPool().waitForDone();
}

} // namespace korvane
