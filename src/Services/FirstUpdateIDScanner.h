#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace korvane {

// Finds the number of the first update of a "getUpdates" reply that is read
// piece by piece and never kept whole: the "update_id" key of the first
// element of the reply's list, wherever in that element it is written (a
// huge message before it included). Keys of nested objects and text inside
// strings never count. It follows the reply's nesting only, so it keeps a
// few bytes whatever the reply's size.
class FirstUpdateIDScanner {
public:
    void feed(QByteArrayView piece);
    // Found, or the first update ended without a number: nothing later can
    // change the answer.
    bool isDone() const { return found_.has_value() || firstUpdateEnded_; }
    std::optional<qint64> found() const { return found_; }

private:
    enum class Step { anywhere, inString, afterKey, beforeNumber, inNumber };

    void take(char c);
    void endString();

    Step step_ = Step::anywhere;
    int depth_ = 0;
    // At the update's level, the next string is a key.
    bool expectingKey_ = false;
    bool stringIsKey_ = false;
    bool escaped_ = false;
    bool stringEscaped_ = false;
    QByteArray key_;
    QByteArray number_;
    std::optional<qint64> found_;
    bool firstUpdateEnded_ = false;
};

} // namespace korvane
