/*
 * Saves the pane sizes of a split view in the settings and puts them back later. Storing turns
 * each pane's frame into a text and writes the list under a key; loading parses the texts, checks
 * them and hands the lengths along the split direction to the split view. When nothing usable is
 * stored, loading works out a first layout from the present lengths. One bad entry rejects the
 * stored list as a whole, so a layout is not applied in part because of damage.
 */
#include "Client/Categories/SplitViewCustom.h"

#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/SplitView.h"
#include "QVAPI/foundation/ProfileStore.h"

#include <QRegularExpression>

#include <cmath>
#include <numeric>

namespace SplitViewCustom {

namespace {

// Beyond any screen: a larger number is no frame of ours.
constexpr double kLargestCoordinate = 1e6;

}  // namespace

QString keyForLayoutName(const QString& name)
{
    return QStringLiteral("Qorvel Layout %1").arg(name);
}

QStringList layoutOf(const SplitView* splitView)
{
    QStringList frames;
    // A collapsed pane is written as the zero rectangle, which applyLayout reads back as length 0.
    for (int i = 0; i < splitView->paneCount(); ++i)
        frames << CWindow::rectToString(splitView->isPaneCollapsed(i) ? QRect(0, 0, 0, 0) : splitView->paneFrame(i));
    return frames;
}

std::optional<QRect> frameFromString(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*\{\s*\{\s*([-+]?[0-9.eE+-]+)\s*,\s*([-+]?[0-9.eE+-]+)\s*\}\s*,\s*\{\s*([-+]?[0-9.eE+-]+)\s*,\s*([-+]?[0-9.eE+-]+)\s*\}\s*\}\s*$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = m.captured(i + 1).toDouble(&ok);
        // The limit also keeps the rounded values well inside the range of int.
        if (!ok || !std::isfinite(v[i]) || std::fabs(v[i]) > kLargestCoordinate)
            return std::nullopt;
    }
    if (v[2] < 0 || v[3] < 0)
        return std::nullopt;
    return QRect(int(std::lround(v[0])), int(std::lround(v[1])), int(std::lround(v[2])), int(std::lround(v[3])));
}

std::optional<QList<QRect>> storedLayout(const QString& key)
{
    const QVariant value = Settings::copyObjectValueForKey(key);
    // storeLayout writes a QVariantList of strings, so a value of another type, or a missing one,
    // counts as no layout.
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QList<QRect> frames;
    for (const QVariant& entry : value.toList()) {
        if (entry.typeId() != QMetaType::QString)
            return std::nullopt;
        const std::optional<QRect> frame = frameFromString(entry.toString());
        if (!frame)
            return std::nullopt;
        frames << *frame;
    }
    if (frames.isEmpty())
        return std::nullopt;
    return frames;
}

bool storeLayout(const SplitView* splitView, const QString& key)
{
    QVariantList list;
    for (const QString& frame : layoutOf(splitView))
        list << frame;
    const bool stored = Settings::setObjectValue(list, key);
    if (!stored)
        qWarning("Layout %s not stored", qPrintable(key));
    return stored;
}

void applyLayout(SplitView* splitView, const QList<QRect>& frames)
{
    QList<int> lengths = splitView->paneLengths();
    // Surplus frames are ignored and surplus panes keep their length: two frames for three panes
    // leave the third pane's length as it is.
    const qsizetype applied = std::min(frames.size(), lengths.size());
    for (qsizetype i = 0; i < applied; ++i) {
        const QRect& f = frames[i];
        const bool collapsed = f.width() <= 0 || f.height() <= 0;
        // Only the side along the split direction counts: the width in a vertical split view,
        // otherwise the height.
        lengths[i] = collapsed ? 0 : (splitView->isVertical() ? f.width() : f.height());
    }
    splitView->adjustSubviews(lengths);
}

void storeLayoutWithName(SplitView* splitView, const QString& name)
{
    if (splitView)
        storeLayout(splitView, keyForLayoutName(name));
}

void loadLayoutWithName(SplitView* splitView, const QString& name)
{
    if (!splitView)
        return;
    if (const std::optional<QList<QRect>> frames = storedLayout(keyForLayoutName(name))) {
        applyLayout(splitView, *frames);
        return;
    }
    const int panes = splitView->paneCount();
    if (panes < 2)
        return;
    // A first layout: two thirds for the first pane; the others share the rest as they stand.
    QList<int> lengths = splitView->paneLengths();
    // With length 904, dividers of 2 and three panes, 900 is available and the first pane gets
    // 603, leaving 297. If the others stand at 100 each, both get 100 * 297 / 200 = 148.
    const int available = std::max(0, splitView->length() - splitView->dividerThickness() * (panes - 1));
    const int first = std::min(available, int(std::lround(splitView->length() * 2.0 / 3.0)));
    const int rest = available - first;
    // Summed and multiplied in 64 bits, since a length times the rest could exceed an int.
    const qint64 others = std::accumulate(lengths.begin() + 1, lengths.end(), qint64(0));
    int given = 0;
    for (int i = 1; i < panes; ++i) {
        lengths[i] = others > 0 ? int(qint64(lengths[i]) * rest / others) : rest / (panes - 1);
        given += lengths[i];
    }
    lengths[0] = first;
    // The last pane takes what integer division dropped, here 297 - 296 = 1, so that the lengths
    // add up to the available space.
    lengths[panes - 1] += rest - given;
    splitView->adjustSubviews(lengths);
}

}  // namespace SplitViewCustom
