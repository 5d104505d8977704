/*
 * Fills combo boxes with picture-and-text items: three fixed priority rows, or a list of flag
 * names. Filling clears the box first, so the same box can be filled again. The flag names come
 * from the caller or from one provider function shared by the whole process, which the overload
 * without names asks at each call.
 */
#include "Client/Categories/PopUpButtonCustom.h"

#include "Client/Categories/FontCustom.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QPalette>
#include <QPixmap>

namespace {

PopUpButtonCustom::FlagsTextProvider& flagsTextProvider()
{
    static PopUpButtonCustom::FlagsTextProvider provider;
    return provider;
}

QIcon iconOf(const QImage& image)
{
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace

namespace PopUpButtonCustom {

void setFlagsTextProvider(FlagsTextProvider provider)
{
    flagsTextProvider() = std::move(provider);
}

void fillPopupMenuForPriority(QComboBox* popup)
{
    if (!popup)
        return;
    // The order of the rows has to match kPriorityLow, kPriorityNormal and kPriorityHigh, which
    // are item indexes.
    const struct
    {
        const char* key;
        QColor colour;
        uint32_t image;
    } rows[] = {
        {"IDS_NIEDRIG", QColor::fromRgbF(0.5f, 0.5f, 0.5f), 78},
        {"IDS_NORMAL", QApplication::palette().color(QPalette::Text), 79},
        {"IDS_HIGH", QColor(Qt::red), 80},
    };
    const QFont font = FontCustom::getDefaultFontWithSize(12).value_or(QApplication::font());
    popup->clear();
    for (const auto& r : rows) {
        // The count before adding is the index the new item gets; the colour and font below are
        // set on it.
        const int i = popup->count();
        popup->addItem(iconOf(CImageToolbar::newToolbarImageFromIndex(r.image)),
                       StringCustom::newWithResourceKey(QString::fromLatin1(r.key)));
        popup->setItemData(i, r.colour, Qt::ForegroundRole);
        popup->setItemData(i, font, Qt::FontRole);
    }
}

void fillPopupMenuForFlags(QComboBox* popup)
{
    if (!popup)
        return;
    const FlagsTextProvider& provider = flagsTextProvider();
    // Without a provider an empty list is passed on, which still clears the items of an earlier
    // fill.
    fillPopupMenuForFlags(popup, provider ? provider() : QStringList());
}

void fillPopupMenuForFlags(QComboBox* popup, const QStringList& names)
{
    if (!popup)
        return;
    popup->clear();
    const QSize flagSize = CImageToolbar::getTBFlags()->imageSize().toSize();
    for (qsizetype i = 0; i < names.size(); ++i) {
        QImage image;
        if (i == 0) {
            // Item 0 has no flag, so pictures run one behind the names: item 3 takes flag picture
            // 2.
            image = QImage(flagSize, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
        } else {
            image = CImageToolbar::newFlagsImageFromIndex(uint32_t(i - 1));
        }
        popup->addItem(iconOf(image), names.at(i));
    }
}

}  // namespace PopUpButtonCustom
