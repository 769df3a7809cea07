/*
 * Reads another application's accessibility tree through libatspi on a thread of its own, and
 * presses elements that a reading recorded. AXTreeReader queues each request to AXReaderWorker on
 * that thread, and the result is queued back and handed over only if the receiver still exists. A
 * snapshot finds the application by process id, picks a window and walks it depth first; a press
 * compares the recorded signature with the live element before acting. A call that times out sets
 * unresponsive_, which ends a snapshot without a result. Recorded elements stay alive through
 * AXElementRelease, which can outlive the reader.
 */
#include "Services/AXTreeReader.h"

// glib names a struct member `signals`, which Qt defines as a keyword.
#undef signals
#include <atspi/atspi.h>
#define signals Q_SIGNALS

#include "Services/AccessibilityNames.h"
#include "Services/X11Connection.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <array>
#include <atomic>
#include <mutex>

namespace korvane {

namespace {

// Only the indent stops growing here, not the walk: depth 3 gives 6 spaces, depth 12 and anything
// deeper 24.
constexpr int kIndentDepthLimit = 12;
// A text longer than this many scalars cannot be a label of 60 characters
// in any likely script; it is not read at all.
constexpr int kLongestTextRead = 600;
constexpr int kPumpIntervalMs = 200;
// The reader's own connection to the session bus, made on its thread from
// the address the session has now.
const QString kStatusConnection = QStringLiteral("korvane-accessibility-status");

// Elements with these roles are recorded even without a label or an action, so an unnamed text
// field is still listed.
constexpr std::array<QStringView, 4> kTextEntryRoles = {u"AXTextField", u"AXTextArea", u"AXComboBox", u"AXSearchField"};
// press() tries these from left to right, whatever order the application lists its actions in.
constexpr std::array<QStringView, 3> kPressOrder = {u"AXPress", u"AXConfirm", u"AXOpen"};

// The main context that libatspi's D-Bus traffic is handled on: one for the
// process, as libatspi keeps one connection and context for the process, and
// only ever iterated by the reader's thread.
GMainContext *readerContext() {
    static GMainContext *const context = g_main_context_new();
    return context;
}

// What libatspi says when the other application let a call time out.
constexpr char kNoReply[] = "Did not receive a reply";

// Takes ownership of `text` and frees it. Null gives an empty string, so the result of a failed
// call can be passed straight in.
QString fromGString(gchar *text) {
    const QString converted = QString::fromUtf8(text);
    g_free(text);
    return converted;
}

// The element's action words, each with the index of the AT-SPI action that
// performs it, in the application's order.
struct Actions {
    // The two lists run in parallel. Actions without a word are left out, so if only the second of
    // two has one, `indexes` holds just 1.
    QStringList words;
    QList<int> indexes;
};

} // namespace

// Who releases the live elements that snapshots hold: the reader's thread
// while it runs, the last holder once it has stopped.
struct AXElementRelease {
    std::mutex lock;
    QObject *worker = nullptr;

    // Takes a reference of its own; the caller still has to release the one it holds. `self` must
    // own this object: the deleter keeps a copy, so the lock outlives every element handed out,
    // even when a snapshot is kept longer than the reader.
    std::shared_ptr<void> hold(AtspiAccessible *element, std::shared_ptr<AXElementRelease> self) {
        g_object_ref(element);
        return std::shared_ptr<void>(element, [self](void *held) {
            // The last holder may let go on any thread. Holding the lock while posting keeps the
            // worker from being deleted between the check and the call, as the reader's destructor
            // clears `worker` under the same lock first.
            std::lock_guard guard(self->lock);
            if (self->worker) {
                QMetaObject::invokeMethod(
                    self->worker, [held] { g_object_unref(held); }, Qt::QueuedConnection);
            } else {
                g_object_unref(held);
            }
        });
    }
};

// Does the accessibility work for AXTreeReader. After construction its methods run on the reader's
// thread as queued calls, one at a time, so its members need no lock.
class AXReaderWorker : public QObject {
public:
    AXReaderWorker(int callTimeoutMs, std::shared_ptr<AXElementRelease> release)
        : timeoutMs_(callTimeoutMs), release_(std::move(release)) {}

    void start() {
        context_ = readerContext();
        g_main_context_push_thread_default(context_);
        const int initialised = atspi_init();
        // 1 means libatspi was already initialised in this process, as it is for a second reader.
        ready_ = initialised == 0 || initialised == 1;
        if (ready_) {
            // libatspi's own D-Bus traffic (the events that keep its cache
            // current) is handled here, on this thread, never on the
            // application's main loop.
            atspi_set_main_context(context_);
            // The second limit is for applications that have just started; setting both alike
            // gives those no extra time.
            atspi_set_timeout(timeoutMs_, timeoutMs_);
        }
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, kStatusConnection);
        pumpTimer_ = new QTimer(this);
        connect(pumpTimer_, &QTimer::timeout, this, [this] { pump(); });
        pumpTimer_->start(kPumpIntervalMs);
    }

    // Must run on the thread that ran start(): the timer lives there, and a thread-default context
    // can be popped only by the thread that pushed it. The last pump() handles traffic that has
    // already arrived, so it comes before context_ is cleared.
    void stop() {
        delete pumpTimer_;
        pumpTimer_ = nullptr;
        pump();
        QDBusConnection::disconnectFromBus(kStatusConnection);
        g_main_context_pop_thread_default(context_);
        context_ = nullptr;
    }

    std::optional<AXSnapshot> snapshot(qint32 pid, double pixelRatio);
    AXPressResult press(int index, const AXSnapshot &snapshot, double pixelRatio);

    // Written on the reader's thread and read by lastSnapshotCost() on another, hence atomic; read
    // during a snapshot, they give the counts so far.
    std::atomic<int> visited{0};
    std::atomic<int> calls{0};

private:
    // What one walk gathers. `counter` is the next element's number and matches the size of
    // `lines`. `focusMet` is set by the first focused element even if that one is not recorded, in
    // which case focusedIndex stays empty.
    struct Walk {
        AXSnapshot snapshot;
        QStringList lines;
        int counter = 0;
        bool focusMet = false;
        double pixelRatio = 1;
    };

    void pump() {
        if (context_) {
            while (g_main_context_iteration(context_, FALSE)) {
            }
        }
    }

    bool trusted() const;
    // Looks at a call's error: a timeout means the application stopped
    // answering and ends the snapshot; any other error is an absent value.
    bool failed(GError *error) {
        if (!error) {
            return false;
        }
        if (g_str_has_prefix(error->message, kNoReply)) {
            unresponsive_ = true;
        }
        g_error_free(error);
        return true;
    }

    AtspiAccessible *application(qint32 pid);
    AtspiAccessible *rootOf(AtspiAccessible *application);
    void walk(Walk &walk, AtspiAccessible *element, int depth);
    QString roleOf(AtspiAccessible *element, QString *atspiName = nullptr);
    QString labelOf(AtspiAccessible *element, const QString &atspiRoleName);
    QString localizedRoleName(AtspiAccessible *element, const QString &atspiRoleName);
    QString shortValueOf(AtspiAccessible *element);
    Actions actionsOf(AtspiAccessible *element);
    std::optional<QRectF> frameOf(AtspiAccessible *element, double pixelRatio);
    QString signatureOf(AtspiAccessible *element);
    bool hasState(AtspiAccessible *element, AtspiStateType state);

    int timeoutMs_;
    std::shared_ptr<AXElementRelease> release_;
    GMainContext *context_ = nullptr;
    QTimer *pumpTimer_ = nullptr;
    QHash<QString, QString> roleNames_; // for the snapshot being taken
    bool ready_ = false;
    // Set when a call times out and cleared only when the next snapshot or press begins, so that
    // each helper can stop early instead of waiting out one more timeout per call.
    bool unresponsive_ = false;
};

// True only when libatspi is initialised, its bus connection is up and the session reports
// accessibility as enabled; an error or an empty reply counts as no. It is asked anew for each
// request, so a change of the setting shows at the next one.
bool AXReaderWorker::trusted() const {
    if (!ready_) {
        return false;
    }
    DBusConnection *bus = atspi_get_a11y_bus();
    if (!bus || !dbus_connection_get_is_connected(bus)) {
        return false;
    }
    QDBusMessage ask =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage answer = QDBusConnection(kStatusConnection).call(ask, QDBus::Block, timeoutMs_);
    return answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() &&
           answer.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

// Asks the desktop's children for their process ids until one matches. Returns a new reference
// that the caller releases, or null when none matches or a call timed out.
AtspiAccessible *AXReaderWorker::application(qint32 pid) {
    AtspiAccessible *desktop = atspi_get_desktop(0);
    if (!desktop) {
        return nullptr;
    }

    GError *error = nullptr;
    const gint count = atspi_accessible_get_child_count(desktop, &error);
    AtspiAccessible *found = nullptr;
    if (!failed(error)) {
        for (gint i = 0; i < count && !found && !unresponsive_; ++i) {
            AtspiAccessible *candidate = atspi_accessible_get_child_at_index(desktop, i, &error);
            if (failed(error) || !candidate) {
                continue;
            }
            const guint owner = atspi_accessible_get_process_id(candidate, &error);
            if (!failed(error) && owner == guint(pid)) {
                found = candidate;
            } else {
                g_object_unref(candidate);
            }
        }
    }
    g_object_unref(desktop);
    return found;
}

bool AXReaderWorker::hasState(AtspiAccessible *element, AtspiStateType state) {
    // The state set comes without an error: a read that took the whole
    // timeout is what an application that stopped answering looks like.
    QElapsedTimer took;
    took.start();
    ++calls;
    AtspiStateSet *states = atspi_accessible_get_state_set(element);
    // With a timeout of 1000 ms, a read of 900 ms or more counts as timed out; the margin covers a
    // call that gives up slightly early by this clock.
    if (took.elapsed() >= timeoutMs_ * 9 / 10) {
        unresponsive_ = true;
    }
    if (!states) {
        return false;
    }
    const bool contained = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return contained;
}

// The application's active window, else its first frame, window or dialog,
// else the application itself. Returns a new reference.
AtspiAccessible *AXReaderWorker::rootOf(AtspiAccessible *application) {
    GError *error = nullptr;
    const gint count = atspi_accessible_get_child_count(application, &error);
    if (failed(error)) {
        return static_cast<AtspiAccessible *>(g_object_ref(application));
    }
    AtspiAccessible *firstWindow = nullptr;
    for (gint i = 0; i < count && !unresponsive_; ++i) {
        AtspiAccessible *child = atspi_accessible_get_child_at_index(application, i, &error);
        if (failed(error) || !child) {
            continue;
        }
        const bool active = hasState(child, ATSPI_STATE_ACTIVE);
        // The return below still hands over a reference, so the caller has one to release even
        // though it gives up on the snapshot.
        if (unresponsive_) {
            g_object_unref(child);
            break;
        }
        if (active) {
            // The active window wins over a window met earlier, whose reference has to be given
            // back.
            if (firstWindow) {
                g_object_unref(firstWindow);
            }
            return child;
        }
        const AtspiRole role = atspi_accessible_get_role(child, &error);
        const bool isWindow =
            !failed(error) && (role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG);
        if (isWindow && !firstWindow) {
            firstWindow = child;
        } else {
            g_object_unref(child);
        }
    }
    return firstWindow ? firstWindow : static_cast<AtspiAccessible *>(g_object_ref(application));
}

// Gives the role word, and through `atspiName` the AT-SPI name it came from, which labelOf()
// needs. On failure the result is empty and `atspiName` is left as it was.
QString AXReaderWorker::roleOf(AtspiAccessible *element, QString *atspiName) {
    GError *error = nullptr;
    ++calls;
    const AtspiRole role = atspi_accessible_get_role(element, &error);
    if (failed(error)) {
        return QString();
    }
    const QString name = fromGString(atspi_role_get_name(role));
    if (atspiName) {
        *atspiName = name;
    }
    return accessibility::roleWord(name);
}

// A text of the element's text or value interface, when it is short enough
// to name the element.
QString AXReaderWorker::shortValueOf(AtspiAccessible *element) {
    GError *error = nullptr;
    QString value;
    if (AtspiText *text = atspi_accessible_get_text_iface(element)) {
        ++calls;
        // The length is asked first, so that a long document is not fetched just to be thrown
        // away.
        const gint length = atspi_text_get_character_count(text, &error);
        if (!failed(error) && length > 0 && length <= kLongestTextRead) {
            ++calls;
            value = fromGString(atspi_text_get_text(text, 0, length, &error));
            // Called for its effect: it frees the error and notes a timeout. A failed read leaves
            // `value` empty, which leads on to the value interface.
            failed(error);
        }
        g_object_unref(text);
    }
    if (value.isEmpty()) {
        if (AtspiValue *numeric = atspi_accessible_get_value_iface(element)) {
            ++calls;
            value = fromGString(atspi_value_get_text(numeric, &error));
            failed(error);
            g_object_unref(numeric);
        }
    }
    return accessibility::shortValueText(value);
}

// An application names a role the same way wherever it appears, so one
// question per role and snapshot is enough.
QString AXReaderWorker::localizedRoleName(AtspiAccessible *element, const QString &atspiRoleName) {
    const auto known = roleNames_.constFind(atspiRoleName);
    if (known != roleNames_.cend()) {
        return *known;
    }
    GError *error = nullptr;
    ++calls;
    QString name = fromGString(atspi_accessible_get_localized_role_name(element, &error));
    if (failed(error)) {
        return QString();
    }
    // Only an answer is remembered; after a failure the next element of this role asks again.
    roleNames_.insert(atspiRoleName, name);
    return name;
}

// Takes the first of these that is not empty: name, description, short text or value, localized
// role name. The later ones cost further calls, so they are tried only when needed and not after a
// timeout. An empty result means the element has no label.
QString AXReaderWorker::labelOf(AtspiAccessible *element, const QString &atspiRoleName) {
    GError *error = nullptr;
    ++calls;
    QString raw = fromGString(atspi_accessible_get_name(element, &error));
    failed(error);
    if (raw.isEmpty() && !unresponsive_) {
        ++calls;
        raw = fromGString(atspi_accessible_get_description(element, &error));
        failed(error);
    }
    if (raw.isEmpty() && !unresponsive_) {
        raw = shortValueOf(element);
    }
    if (raw.isEmpty() && !unresponsive_) {
        // Every AT-SPI element has a localized role name; one that only
        // repeats the role says nothing the line does not already say.
        const QString roleName = localizedRoleName(element, atspiRoleName);
        if (roleName.compare(atspiRoleName, Qt::CaseInsensitive) != 0) {
            raw = roleName;
        }
    }
    if (raw.isEmpty()) {
        return QString();
    }
    return accessibility::labelText(std::move(raw));
}

Actions AXReaderWorker::actionsOf(AtspiAccessible *element) {
    Actions actions;
    AtspiAction *action = atspi_accessible_get_action_iface(element);
    if (!action) {
        return actions;
    }
    GError *error = nullptr;
    ++calls;
    const gint count = atspi_action_get_n_actions(action, &error);
    if (!failed(error)) {
        for (gint i = 0; i < count && !unresponsive_; ++i) {
            ++calls;
            const QString name = fromGString(atspi_action_get_action_name(action, i, &error));
            // One unreadable name skips that action alone; the others keep their own index.
            if (failed(error)) {
                continue;
            }
            if (const std::optional<QString> word = accessibility::actionWord(name)) {
                actions.words.append(*word);
                actions.indexes.append(i);
            }
        }
    }
    g_object_unref(action);
    return actions;
}

std::optional<QRectF> AXReaderWorker::frameOf(AtspiAccessible *element, double pixelRatio) {
    AtspiComponent *component = atspi_accessible_get_component_iface(element);
    if (!component) {
        return std::nullopt;
    }
    GError *error = nullptr;
    ++calls;
    AtspiRect *extents = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
    g_object_unref(component);
    std::optional<QRectF> frame;
    if (!failed(error) && extents && extents->width > 0 && extents->height > 0) {
        // Extents come in pixels and records hold points: at a ratio of 2, a 200 by 60 element at
        // (100, 40) becomes 100 by 30 at (50, 20).
        frame = QRectF(extents->x / pixelRatio, extents->y / pixelRatio, extents->width / pixelRatio,
                       extents->height / pixelRatio);
    }
    g_free(extents);
    return frame;
}

// Has to build the text exactly as walk() does, with the role's "AX" kept, or every press would
// come out as stale. A text field without label or actions gives "AXTextField||".
QString AXReaderWorker::signatureOf(AtspiAccessible *element) {
    QString atspiName;
    const QString role = roleOf(element, &atspiName);
    const QString label = labelOf(element, atspiName);
    return role + u'|' + label + u'|' + actionsOf(element).words.join(u',');
}

// Records an element before its children, so numbers follow the order of the lines. An element
// that is not worth recording is still descended into, and its children keep the indent of their
// real depth.
void AXReaderWorker::walk(Walk &state, AtspiAccessible *element, int depth) {
    if (state.counter >= AXTreeReader::kElementLimit || depth >= AXTreeReader::kDepthLimit || unresponsive_) {
        return;
    }
    ++visited;
    QString atspiName;
    const QString role = roleOf(element, &atspiName);
    const QString label = unresponsive_ ? QString() : labelOf(element, atspiName);
    const Actions actions = unresponsive_ ? Actions() : actionsOf(element);
    const bool textEntry = std::find(kTextEntryRoles.begin(), kTextEntryRoles.end(), role) != kTextEntryRoles.end();
    // Asking for the state costs a call, so it is no longer asked once the focused element has
    // been met.
    const bool focused = !state.focusMet && !unresponsive_ && hasState(element, ATSPI_STATE_FOCUSED);
    state.focusMet = state.focusMet || focused;
    // A timeout may have left the role, label or actions incomplete, so the element is not
    // recorded.
    if (unresponsive_) {
        return;
    }
    if (!actions.words.isEmpty() || textEntry || !label.isEmpty()) {
        AXElementRecord record;
        record.index = state.counter++;
        record.element = release_->hold(element, release_);
        record.role = role.startsWith(u"AX") ? role.mid(2) : role;
        record.label = label;
        record.actions = actions.words;
        record.frame = frameOf(element, state.pixelRatio);
        record.signature = role + u'|' + label + u'|' + actions.words.join(u',');
        // At depth 2, element 7 with role Button and label Save gives four spaces and then: [7]
        // Button "Save".
        QString line = QString(2 * std::min(depth, kIndentDepthLimit), u' ') + u'[' + QString::number(record.index) +
                       QStringLiteral("] ") + record.role;
        if (!label.isEmpty()) {
            line += QStringLiteral(" \"") + label + u'"';
        }
        state.lines.append(line);
        if (focused) {
            state.snapshot.focusedIndex = record.index;
        }
        state.snapshot.elements.insert(record.index, record);
    }
    GError *error = nullptr;
    ++calls;
    const gint count = atspi_accessible_get_child_count(element, &error);
    if (failed(error)) {
        return;
    }
    // The limits are tested here as well as on entry, so that no child is fetched only to be
    // turned away.
    for (gint i = 0; i < count && state.counter < AXTreeReader::kElementLimit && !unresponsive_; ++i) {
        ++calls;
        AtspiAccessible *child = atspi_accessible_get_child_at_index(element, i, &error);
        if (failed(error) || !child) {
            continue;
        }
        walk(state, child, depth + 1);
        // A recorded child stays alive through the reference that hold() took.
        g_object_unref(child);
    }
}

std::optional<AXSnapshot> AXReaderWorker::snapshot(qint32 pid, double pixelRatio) {
    roleNames_.clear();
    visited = 0;
    calls = 0;
    unresponsive_ = false;
    // Waiting events are handled first, so that libatspi's cache is current before the walk reads
    // it.
    pump();
    if (!trusted()) {
        return std::nullopt;
    }
    AtspiAccessible *app = application(pid);
    if (!app) {
        return std::nullopt;
    }
    AtspiAccessible *root = rootOf(app);
    if (unresponsive_) {
        g_object_unref(root);
        g_object_unref(app);
        return std::nullopt;
    }
    Walk state;
    state.snapshot.pid = pid;
    state.pixelRatio = pixelRatio;
    walk(state, root, 0);
    g_object_unref(root);
    g_object_unref(app);
    // A half-read tree is dropped whole, and a window with nothing to record gives nothing, so a
    // returned snapshot has at least one element.
    if (unresponsive_ || state.snapshot.elements.isEmpty()) {
        return std::nullopt;
    }
    state.snapshot.treeText = state.lines.join(u'\n');
    return state.snapshot;
}

// Checks that the bus can be used, that the record exists and that the live element still matches
// it, and only then acts. Each failed check returns before any action is performed.
AXPressResult AXReaderWorker::press(int index, const AXSnapshot &snapshot, double pixelRatio) {
    using Kind = AXPressResult::Kind;
    roleNames_.clear();
    unresponsive_ = false;
    pump();
    if (!trusted()) {
        return {Kind::notTrusted, QString(), std::nullopt};
    }
    const auto record = snapshot.elements.constFind(index);
    if (record == snapshot.elements.cend() || !record->element) {
        return {Kind::stale, QString(), std::nullopt};
    }
    auto *element = static_cast<AtspiAccessible *>(record->element.get());
    // What the element is now, not what the cache last heard.
    atspi_accessible_clear_cache(element);
    // signatureOf() has to run before unresponsive_ is tested, since it may set it. A timeout
    // during the check is therefore reported as stale.
    if (signatureOf(element) != record->signature || unresponsive_) {
        return {Kind::stale, QString(), std::nullopt};
    }
    // The record keeps only the action words; the indexes needed to perform them are read from the
    // live element.
    const Actions actions = actionsOf(element);
    AtspiAction *action = atspi_accessible_get_action_iface(element);
    if (!action) {
        return {Kind::failed, QString(), frameOf(element, pixelRatio)};
    }
    AXPressResult result{Kind::failed, QString(), std::nullopt};
    // The outer loop goes by preference: an element offering AXOpen and then AXPress is pressed
    // with AXPress, and AXOpen is tried only if that fails. After a success the remaining rounds
    // do nothing.
    for (const QStringView word : kPressOrder) {
        for (qsizetype i = 0; i < actions.words.size() && result.kind == Kind::failed; ++i) {
            if (actions.words[i] != word) {
                continue;
            }
            GError *error = nullptr;
            if (atspi_action_do_action(action, actions.indexes[i], &error) && !failed(error)) {
                result = {Kind::pressed, word.toString(), std::nullopt};
            }
        }
    }
    g_object_unref(action);
    if (result.kind == Kind::failed) {
        result.liveFrame = frameOf(element, pixelRatio);
    }
    return result;
}

AXTreeReader::AXTreeReader(int callTimeoutMs, QObject *parent)
    : QObject(parent), release_(std::make_shared<AXElementRelease>()) {
    // Made without a parent, because a QObject that has one cannot be moved to another thread.
    worker_ = new AXReaderWorker(callTimeoutMs, release_);
    worker_->moveToThread(&thread_);
    {
        std::lock_guard guard(release_->lock);
        release_->worker = worker_;
    }
    thread_.setObjectName(QStringLiteral("accessibility reader"));
    thread_.start();
    // Queued before any request can be, so start() runs first, and on the reader's thread.
    QMetaObject::invokeMethod(
        worker_, [worker = worker_] { worker->start(); }, Qt::QueuedConnection);
}

// The order matters. Clearing `worker` first makes later releases happen directly instead of being
// posted to an object about to go; stop() is queued behind the releases already posted; and the
// worker is deleted only once its thread has ended.
AXTreeReader::~AXTreeReader() {
    {
        std::lock_guard guard(release_->lock);
        release_->worker = nullptr;
    }
    QMetaObject::invokeMethod(
        worker_, [worker = worker_] { worker->stop(); }, Qt::QueuedConnection);
    thread_.quit();
    thread_.wait();
    delete worker_;
}

// Returns at once; `done` runs later on the reader object's thread. It gets nothing when
// accessibility is off, no application has this process id, a call timed out or nothing was
// recorded. It is not called when the receiver is null or gone, or when the reader is destroyed
// first.
void AXTreeReader::snapshot(qint32 pid, QObject *receiver, SnapshotHandler done) {
    const double ratio = x11::pixelRatio();
    QPointer<QObject> target(receiver);
    // The result comes back through the reader, on its thread, where the
    // receiver can be asked safely whether it still exists.
    QMetaObject::invokeMethod(
        worker_,
        [this, worker = worker_, pid, ratio, target, done = std::move(done)] {
            std::optional<AXSnapshot> result = worker->snapshot(pid, ratio);
            QMetaObject::invokeMethod(
                this,
                [target, done, result = std::move(result)] {
                    if (target) {
                        done(result);
                    }
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

// Works as snapshot() does. The queued call holds its own copy of the snapshot, which shares the
// live elements, so the caller may drop its snapshot before the press has run.
void AXTreeReader::press(int index, const AXSnapshot &snapshot, QObject *receiver, PressHandler done) {
    const double ratio = x11::pixelRatio();
    QPointer<QObject> target(receiver);
    QMetaObject::invokeMethod(
        worker_,
        [this, worker = worker_, index, snapshot, ratio, target, done = std::move(done)] {
            const AXPressResult result = worker->press(index, snapshot, ratio);
            QMetaObject::invokeMethod(
                this,
                [target, done, result] {
                    if (target) {
                        done(result);
                    }
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

AXTreeReader::Cost AXTreeReader::lastSnapshotCost() const {
    return {worker_->visited.load(), worker_->calls.load()};
}

} // namespace korvane
