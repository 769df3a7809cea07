#include "Services/BackgroundWork.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace korvane {

QThreadPool &BackgroundWork::pool() {
    // Most of this work waits on a process or a disk rather than a core, so
    // a machine with few cores still gets several threads.
    static QThreadPool *const threads = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        return created;
    }();
    return *threads;
}

void BackgroundWork::start(std::function<void()> task) {
    pool().start(std::move(task));
}

void BackgroundWork::waitForDone() {
    pool().waitForDone();
}

} // namespace korvane
