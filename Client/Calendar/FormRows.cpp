/*
 * Builds and tags the input widgets that forms share. Each piece hangs below the parent passed in,
 * so Qt deletes it with the form and callers keep plain pointers. timeBox leaves its box empty,
 * and addHalfHours is called separately to fill one.
 */
#include "Client/Calendar/FormRows.h"

#include "Client/Calendar/RecipientTokenField.h"
#include "Client/Categories/ViewCustom.h"
#include "Client/Dialogs/Base/DialogKit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>

QComboBox* FormRows::timeBox(QWidget* parent, int tag, int minimumWidth)
{
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    box->setMaxVisibleItems(15);
    box->setMinimumWidth(minimumWidth);
    box->setInsertPolicy(QComboBox::NoInsert);
    ViewCustom::setTag(box, tag);
    return box;
}

void FormRows::addHalfHours(QComboBox* box)
{
    for (int h = 0; h < 24; ++h) {
        // The hour is padded to two digits with zeros, so 7 gives "07:00" and then "07:30".
        box->addItem(QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')));
        box->addItem(QStringLiteral("%1:30").arg(h, 2, 10, QLatin1Char('0')));
    }
}

FormRows::RecipientRow FormRows::recipientRow(QWidget* parent, int buttonTag, int fieldTag)
{
    RecipientRow made;
    made.row = new QWidget(parent);
    auto* layout = new QHBoxLayout(made.row);
    layout->setContentsMargins(0, 0, 0, 0);
    made.button = new QPushButton(DialogKit::text("IDS_TO_P"), made.row);
    made.button->setIcon(QIcon::fromTheme(QStringLiteral("contact-new")));
    made.button->setFixedWidth(80);
    ViewCustom::setTag(made.button, buttonTag);
    made.field = RecipientTokenField::make(made.row);
    ViewCustom::setTag(made.field->widget(), fieldTag);
    layout->addWidget(made.button);
    // The stretch of 1 gives the field all the width beside the button, which stays at 80.
    layout->addWidget(made.field->widget(), 1);
    return made;
}
