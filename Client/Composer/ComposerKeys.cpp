/*
 * Pure functions over tags and command names that touch no widget; the names in
 * formattingQueryCommands must match the keys formattingStateFor reads.
 */
#include "Client/Composer/ComposerKeys.h"

#include <QStringList>

int32_t nextKeyViewTag(const QList<int32_t>& ring, int32_t from, int direction, const std::function<bool(int32_t)>& present)
{
    const qsizetype start = ring.indexOf(from);
    if (ring.isEmpty() || direction == 0 || start < 0)
        return 0;
    const qsizetype n = ring.size();
    // A step of n - 1 modulo n goes back by one without a negative index. Shift+Tab from the
    // subject (index 3 of 5) gives (3 + 4) % 5 = 2, Bcc; if that is hidden, (2 + 4) % 5 = 1, Cc.
    // The loop stops on reaching the start again.
    const qsizetype step = direction > 0 ? 1 : n - 1;
    for (qsizetype i = (start + step) % n; i != start; i = (i + step) % n)
        if (!present || present(ring[i]))
            return ring[i];
    return 0;
}

QStringList formattingQueryCommands()
{
    return {QStringLiteral("Bold"),         QStringLiteral("Italic"),        QStringLiteral("Underline"),
            QStringLiteral("StrikeThrough"), QStringLiteral("JustifyLeft"),   QStringLiteral("JustifyCenter"),
            QStringLiteral("JustifyRight"),  QStringLiteral("JustifyFull"),   QStringLiteral("InsertOrderedList"),
            QStringLiteral("InsertUnorderedList")};
}

ComposerFormattingState formattingStateFor(const QVariantMap& states)
{
    // A command without an answer yields an invalid QVariant, which reads as off.
    const auto on = [&states](const char* name) { return states.value(QString::fromLatin1(name)).toBool(); };
    ComposerFormattingState s;
    s.bold = on("Bold");
    s.italic = on("Italic");
    s.underline = on("Underline");
    s.strikeThrough = on("StrikeThrough");
    if (on("JustifyLeft"))
        s.alignLeft = true;
    else if (on("JustifyCenter"))
        s.alignCenter = true;
    else if (on("JustifyRight"))
        s.alignRight = true;
    else
        s.alignJustify = on("JustifyFull");
    s.orderedList = on("InsertOrderedList");
    s.unorderedList = on("InsertUnorderedList");
    return s;
}
