#pragma once
// Steps in the address book dialog as a user takes them: choosing a book and moving its rows into
// the To list.
#include "Settle.h"
#include "Client/Contacts/AddressListView.h"
#include "Client/Dialogs/AddressView.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QStringList>
#include <QTest>

#include <initializer_list>

inline QStringList rowTexts(CAddressListView* list)
{
    QStringList out;
    for (const AddressListItemPtr& row : list->rows())
        out << row->strShowName();
    return out;
}

// Moves the named rows of the book into the To list.
inline void moveToTo(CAddressView* view, int book, std::initializer_list<const char*> names)
{
    auto* books = view->window()->findChild<QComboBox*>(QStringLiteral("mPopUpButton"));
    ASSERT_NE(books, nullptr);
    books->setCurrentIndex(book);
    Q_EMIT books->activated(book);
    settle(view);
    for (const char* name : names) {
        const int row = int(rowTexts(view->addressesList()).indexOf(QString::fromLatin1(name)));
        ASSERT_GE(row, 0) << name;
        view->addressesList()->clearSelection();
        view->addressesList()->selectionModel()->select(view->addressesList()->model()->index(row, 0),
                                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        Q_EMIT view->addressesList()->itemClickedInTable(view->addressesList());
        QTest::mouseClick(view->button("mToButton"), Qt::LeftButton);
    }
}
