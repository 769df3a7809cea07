/*
 * Turns a symbol name into a tinted pixmap: the name resolves to the path of an embedded SVG or of
 * the fallback, and the SVG is rendered at device size, recoloured and kept in Qt's shared pixmap
 * cache. Icons hold just a name and a tint and come back to the same renderer when a widget asks
 * for a size. Looking a name up registers the embedded resource first, so callers need no set-up
 * call.
 */
#include "Views/IconRegistry.h"

#include <QDir>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>
#include <mutex>

// The generated resource lives in a static library, so it must be pulled in
// by name. Outside any namespace, as the macro requires.
static void initSymbolResources() {
    Q_INIT_RESOURCE(korvane_symbols);
}

namespace korvane {

namespace {

const QString kPrefix = QStringLiteral(":/korvane/symbols/");
const QString kFallbackName = QStringLiteral("_fallback");
constexpr qreal kDisabledOpacity = 0.35;

void ensureResources() {
    static std::once_flag once;
    // Registers once per process; a second thread arriving during the first call waits until the
    // resource is there.
    std::call_once(once, [] { initSymbolResources(); });
}

QString pathOf(const QString &name) {
    return kPrefix + name + QStringLiteral(".svg");
}

class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(QString symbol, QColor tint) : m_symbol(std::move(symbol)), m_tint(std::move(tint)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal dpr = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, dpr));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        QColor tint = m_tint;
        if (mode == QIcon::Disabled) {
            // Scales the tint's own alpha instead of replacing it: a tint at 0.5 ends at 0.5 *
            // 0.35 = 0.175.
            tint.setAlphaF(tint.alphaF() * kDisabledOpacity);
        }
        return IconRegistry::pixmap(m_symbol, size, tint, scale);
    }

    QIconEngine *clone() const override { return new SymbolIconEngine(m_symbol, m_tint); }
    QString key() const override { return QStringLiteral("korvane-symbol"); }
    QString iconName() override { return m_symbol; }

private:
    QString m_symbol;
    QColor m_tint;
};

} // namespace

bool IconRegistry::contains(const QString &symbol) {
    ensureResources();
    // The fallback does not count as a symbol, and a slash is refused so that a name cannot reach
    // into another folder of the resource tree.
    return symbol != kFallbackName && !symbol.contains(QLatin1Char('/')) && QFile::exists(pathOf(symbol));
}

QStringList IconRegistry::symbolNames() {
    ensureResources();
    QStringList names;
    const QStringList files = QDir(kPrefix).entryList(QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const QString name = file.chopped(4); // ".svg"
        if (name != kFallbackName) {
            names << name;
        }
    }
    return names;
}

QString IconRegistry::resourcePath(const QString &symbol) {
    return contains(symbol) ? pathOf(symbol) : fallbackPath();
}

QString IconRegistry::fallbackPath() {
    return pathOf(kFallbackName);
}

QPixmap IconRegistry::pixmap(const QString &symbol, QSize size, const QColor &tint, qreal devicePixelRatio) {
    if (size.isEmpty()) {
        return {};
    }
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const QString path = resourcePath(symbol);
    // Keyed by path, not by name, so unknown names share the fallback's one entry. The tint goes
    // in with its alpha, and the ratio because one logical size gives different pixels on
    // different screens.
    const QString cacheKey = QStringLiteral("korvane-symbol:%1:%2x%3:%4:%5")
                                 .arg(path)
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(tint.rgba(), 8, 16, QLatin1Char('0'))
                                 .arg(dpr);
    QPixmap cached;
    if (QPixmapCache::find(cacheKey, &cached)) {
        return cached;
    }

    // Rounded up so that a fractional ratio cuts nothing off: 15 logical pixels at 1.5 are 22.5,
    // which makes 23 device pixels.
    const QSize device(static_cast<int>(std::ceil(size.width() * dpr)),
                       static_cast<int>(std::ceil(size.height() * dpr)));
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // This scope ends the painter before the image is moved into the pixmap below.
        QSvgRenderer renderer(path);
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(device)));
        // Symbolic icons come in a fixed grey; recolour every covered pixel.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
    }
    QPixmap result = QPixmap::fromImage(std::move(image));
    // Set before the insert, so that a cache hit carries its ratio too.
    result.setDevicePixelRatio(dpr);
    QPixmapCache::insert(cacheKey, result);
    return result;
}

QIcon IconRegistry::icon(const QString &symbol, const QColor &tint) {
    // The QIcon takes ownership of the engine.
    return QIcon(new SymbolIconEngine(symbol, tint));
}

QIcon IconRegistry::icon(const QString &symbol, const Theme &theme) {
    return icon(symbol, theme.color(ThemeColor::label));
}

} // namespace korvane
