// A small application for the window-coaching tests to look at and click:
// it opens the windows it is told to on standard input, one command a line,
// and reports on standard output what it did and every mouse press it got.
//
//   window NAME W H X Y COLOUR [COLOUR2]   a plain window (two colours: left
//                                          and right halves)
//   button NAME W H X Y LABEL…            a window that is one push button
//   move NAME X Y / resize NAME W H / close NAME / title NAME TEXT…
//   form NAME X Y                         a small window of controls: buttons
//                                         (one disabled, one titled with
//                                         spaces), fields, labels, and an
//                                         unlabelled focusable panel
//   deep NAME LEVELS                      containers "level 1" … nested that
//                                         deep below the window
//   many NAME COUNT                       labels "item 0" … in one window
//   widgets NAME COUNT                    COUNT widgets, every tenth a button
//                                         "button N", the others unlabelled
//   pair NAME X Y                         a 400 by 200 window of two buttons,
//                                         "Save" at (20, 60) and "Delete
//                                         everything" at (220, 60), 160 by 60
//                                         each, tinted while the pointer is
//                                         over them; they report as
//                                         NAME.save and NAME.delete
//   relabel NAME TEXT…                    retitles the form's or the pair's
//                                         Save button
//   focus NAME save|plain                 gives the keyboard focus
//   activate NAME                         makes the window the active one
//
// Replies: "pid N" at start, "window NAME XID" once a window is shown,
// "press NAME button=B x=X y=Y t=T" for each press (global position, time
// stamp), "double NAME t=T" when the press at T made a double click,
// "clicked NAME" when a button is clicked, "hover NAME" when the pointer
// enters one; "done NAME" after the other commands.
#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

void reply(const QString &line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void reportPress(const QString &name, const QMouseEvent *event) {
    const int button = event->button() == Qt::RightButton ? 3 : event->button() == Qt::LeftButton ? 1 : 0;
    const QPoint global = event->globalPosition().toPoint();
    reply(QStringLiteral("press %1 button=%2 x=%3 y=%4 t=%5")
              .arg(name)
              .arg(button)
              .arg(global.x())
              .arg(global.y())
              .arg(event->timestamp()));
}

// Qt delivers the second press of a double click twice, as a press and as a
// double click (in either order), both with the press's time stamp.
void reportDoubleClick(const QString &name, const QMouseEvent *event) {
    reply(QStringLiteral("double %1 t=%2").arg(name).arg(event->timestamp()));
}

class ColourWindow : public QWidget {
public:
    ColourWindow(const QString &name, QColor left, QColor right) : name_(name), left_(left), right_(right) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width() / 2, height()), left_);
        painter.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), right_);
    }
    void mousePressEvent(QMouseEvent *event) override { reportPress(name_, event); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { reportDoubleClick(name_, event); }

private:
    QString name_;
    QColor left_;
    QColor right_;
};

class ReportingButton : public QPushButton {
public:
    ReportingButton(const QString &name, const QString &label) : QPushButton(label), name_(name) {
        connect(this, &QPushButton::clicked, this, [this] { reply(QStringLiteral("clicked ") + name_); });
    }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        reportPress(name_, event);
        QPushButton::mousePressEvent(event);
    }
    void enterEvent(QEnterEvent *event) override {
        reply(QStringLiteral("hover ") + name_);
        QPushButton::enterEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override {
        reportDoubleClick(name_, event);
        QPushButton::mouseDoubleClickEvent(event);
    }

private:
    QString name_;
};

class Target {
public:
    void run(const QString &line) {
        QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        if (words.size() < 2) {
            return;
        }
        const QString command = words.takeFirst();
        const QString name = words.takeFirst();
        QWidget *window = windows_.value(name);
        if (command == u"window" && words.size() >= 5) {
            const QColor left(words[4]);
            show(name, new ColourWindow(name, left, words.size() > 5 ? QColor(words[5]) : left), words);
        } else if (command == u"button" && words.size() >= 5) {
            auto *holder = new QWidget;
            auto *layout = new QVBoxLayout(holder);
            layout->setContentsMargins(0, 0, 0, 0);
            auto *button = new ReportingButton(name, words.mid(4).join(u' '));
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            layout->addWidget(button);
            show(name, holder, words);
        } else if (command == u"move" && window && words.size() == 2) {
            window->move(words[0].toInt(), words[1].toInt());
            reply(QStringLiteral("moved ") + name);
        } else if (command == u"resize" && window && words.size() == 2) {
            window->setFixedSize(words[0].toInt(), words[1].toInt());
            reply(QStringLiteral("resized ") + name);
        } else if (command == u"title" && window) {
            window->setWindowTitle(words.join(u' '));
            reply(QStringLiteral("titled ") + name);
        } else if (command == u"form" && words.size() == 2) {
            showForm(name, words[0].toInt(), words[1].toInt());
        } else if (command == u"deep" && words.size() == 1) {
            auto *holder = new QDialog;
            QWidget *parent = holder;
            for (int level = 1; level <= words[0].toInt(); ++level) {
                auto *layout = new QVBoxLayout(parent);
                layout->setContentsMargins(1, 1, 1, 1);
                auto *child = new QWidget;
                child->setAccessibleName(QStringLiteral("level ") + QString::number(level));
                layout->addWidget(child);
                parent = child;
            }
            show(name, holder,
                 {QStringLiteral("400"), QStringLiteral("300"), QStringLiteral("50"), QStringLiteral("50")});
        } else if (command == u"many" && words.size() == 1) {
            auto *holder = new QDialog;
            auto *grid = new QGridLayout(holder);
            const int count = words[0].toInt();
            for (int i = 0; i < count; ++i) {
                grid->addWidget(new QLabel(QStringLiteral("item ") + QString::number(i)), i / 40, i % 40);
            }
            show(name, holder,
                 {QStringLiteral("1800"), QStringLiteral("1000"), QStringLiteral("0"), QStringLiteral("0")});
        } else if (command == u"widgets" && words.size() == 1) {
            auto *holder = new QDialog;
            auto *grid = new QGridLayout(holder);
            const int count = words[0].toInt();
            for (int i = 0; i < count; ++i) {
                QWidget *widget =
                    i % 10 == 0 ? new QPushButton(QStringLiteral("button ") + QString::number(i)) : new QWidget;
                grid->addWidget(widget, i / 50, i % 50);
            }
            show(name, holder,
                 {QStringLiteral("1800"), QStringLiteral("1000"), QStringLiteral("0"), QStringLiteral("0")});
        } else if (command == u"pair" && words.size() == 2) {
            showPair(name, words[0].toInt(), words[1].toInt());
        } else if (command == u"relabel" && window) {
            if (auto *save = window->findChild<QPushButton *>(QStringLiteral("save"))) {
                save->setText(words.join(u' '));
            }
            reply(QStringLiteral("done ") + name);
        } else if (command == u"focus" && window && words.size() == 1) {
            if (auto *widget = window->findChild<QWidget *>(words[0])) {
                widget->setFocus();
            }
            reply(QStringLiteral("done ") + name);
        } else if (command == u"activate" && window) {
            window->activateWindow();
            window->raise();
            reply(QStringLiteral("done ") + name);
        } else if (command == u"close" && window) {
            windows_.remove(name);
            delete window;
            reply(QStringLiteral("closed ") + name);
        }
    }

private:
    void showPair(const QString &name, int x, int y) {
        auto *pair = new QDialog;
        // Flat colours, and a hover tint as desktop themes draw one.
        pair->setStyleSheet(QStringLiteral("QDialog { background: #f4f4f4; }"
                                           "QPushButton { background: #e6e6e6; color: #000000;"
                                           " border: 1px solid #8a8a8a; font-size: 14px; }"
                                           "QPushButton:hover { background: #d6e6f6; }"));
        auto *save = new ReportingButton(name + QStringLiteral(".save"), QStringLiteral("Save"));
        save->setObjectName(QStringLiteral("save"));
        save->setParent(pair);
        save->setGeometry(20, 60, 160, 60);
        auto *wipe = new ReportingButton(name + QStringLiteral(".delete"), QStringLiteral("Delete everything"));
        wipe->setParent(pair);
        wipe->setGeometry(220, 60, 160, 60);
        show(name, pair, {QStringLiteral("400"), QStringLiteral("200"), QString::number(x), QString::number(y)});
    }

    void showForm(const QString &name, int x, int y) {
        // A dialog, so that its tree is rooted in a window (a plain widget
        // reads as a panel).
        auto *form = new QDialog;
        auto *layout = new QVBoxLayout(form);
        auto *save = new ReportingButton(name, QStringLiteral("Save"));
        save->setObjectName(QStringLiteral("save"));
        layout->addWidget(save);
        auto *disabled = new ReportingButton(name, QStringLiteral("Disabled"));
        disabled->setEnabled(false);
        layout->addWidget(disabled);
        layout->addWidget(new ReportingButton(name, QStringLiteral("   ")));
        layout->addWidget(new QLabel(QString(79, u'a') + u'Z'));
        layout->addWidget(new QLabel(QString(80, u'b') + u'Y'));
        layout->addWidget(new QLabel(QStringLiteral("two\nlines")));
        for (const QString &text : {QString(60, u'v'), QString(61, u'w'), QString()}) {
            auto *field = new QLineEdit(text);
            layout->addWidget(field);
        }
        auto *plain = new QWidget;
        plain->setObjectName(QStringLiteral("plain"));
        plain->setFocusPolicy(Qt::StrongFocus);
        plain->setMinimumSize(40, 20);
        layout->addWidget(plain);
        show(name, form, {QStringLiteral("360"), QStringLiteral("420"), QString::number(x), QString::number(y)});
        form->setWindowTitle(QStringLiteral("Form ") + name);
    }

    void show(const QString &name, QWidget *window, const QStringList &geometry) {
        delete windows_.take(name);
        window->setWindowTitle(name);
        window->setFixedSize(geometry[0].toInt(), geometry[1].toInt());
        window->move(geometry[2].toInt(), geometry[3].toInt());
        window->show();
        windows_.insert(name, window);
        reply(QStringLiteral("window %1 %2").arg(name).arg(window->winId()));
    }

    QHash<QString, QWidget *> windows_;
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("CoachTarget"));
    Target target;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            QApplication::quit();
            return;
        }
        pending.append(chunk, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            target.run(QString::fromUtf8(pending.left(end)));
            pending.remove(0, end + 1);
        }
    });
    reply(QStringLiteral("pid ") + QString::number(::getpid()));
    return app.exec();
}
