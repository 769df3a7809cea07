#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>

namespace korvane::test {

// The window-coaching tests' own application (tests/targets/coach_target):
// another process on the test's X server whose windows are listed, captured
// and clicked, and which reports every mouse press it gets.
class CoachTarget {
public:
    struct Press {
        QString window;
        int button = 0; // 1 left, 3 right
        int x = 0;      // global position in pixels
        int y = 0;
        bool isDouble = false; // the second press of a double click

        bool operator==(const Press &) const = default;
        friend void PrintTo(const Press &press, std::ostream *out) {
            *out << press.window.toStdString() << " button " << press.button << " at " << press.x << ',' << press.y
                 << (press.isDouble ? " double" : "");
        }
    };

    explicit CoachTarget(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    ~CoachTarget();
    CoachTarget(const CoachTarget &) = delete;
    CoachTarget &operator=(const CoachTarget &) = delete;

    // Started and reported its pid.
    bool started() const { return pid_ > 0; }
    qint64 pid() const { return pid_; }

    // Sends one command and waits for the reply line that begins with
    // `replyPrefix`; the reply, or none after the deadline.
    std::optional<QString> command(const QString &line, const QString &replyPrefix, int timeoutMs = 10000);

    // Opens a window and waits for it to be on the screen; its X window id.
    std::optional<quint32> openWindow(const QString &command);

    // Every press reported so far, and waiting for the n-th one.
    QList<Press> presses();
    bool waitForPresses(qsizetype count, int timeoutMs = 10000);

    // Every line the target printed so far.
    QStringList lines();

private:
    void readLines();

    QProcess process_;
    qint64 pid_ = 0;
    QByteArray pending_;
    QStringList lines_;
    qsizetype consumed_ = 0;
};

} // namespace korvane::test
