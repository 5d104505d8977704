// The layout "DialogAddressbook": the two lists with their headings, address lines and counters, and
// the buttons between them.
#include "Client/CustomControls/CustomViews.h"
#include "Client/Dialogs/AddressView.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Common/ToolbarImage.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace DialogKit;

namespace {

// Cells of the kSheetToolbar picture strip. sheetButton() narrows them to int16_t, so a cell
// number must stay below 32768.
constexpr uint32_t kArrowCell = 65;
constexpr uint32_t kBackCell = 105;
constexpr uint32_t kFolderCell = 126;

// With a key the button shows that key's text beside its picture and is at least 84 wide. A null
// key gives a picture-only button with a minimum of 40, so the caller should set a tool tip to
// tell the user what it does.
QPushButton* sheetButton(QWidget* parent, const char* outlet, const char* key, uint32_t cell, int tag)
{
    auto* made = named(new QPushButton(key ? text(key) : QString(), parent), outlet);
    made->setIcon(QIcon(QPixmap::fromImage(CImageToolbar::newToolbarImagewithToolbar(kSheetToolbar, int16_t(cell)))));
    // The tag alone does not identify a button, because the Bcc, folder and back buttons all carry
    // 3. Their clicks are told apart by the separate connections in build().
    made->setProperty("tag", tag);
    made->setMinimumWidth(key ? 84 : 40);
    return made;
}

// Stacks heading, list, address line and counter. The list arrives as a child of the whole view
// and is reparented to this column when the layout takes it in.
QWidget* column(QWidget* parent, const char* heading, const char* key, CAddressListView* list, const char* line,
                const char* count)
{
    auto* side = new QWidget(parent);
    auto* v = new QVBoxLayout(side);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(label(side, heading, key));
    // Only the list has a stretch factor, so it takes the extra height while the labels keep
    // theirs.
    v->addWidget(list, 1);
    auto* address = named(new QLabel(side), line);
    // A QLabel guesses its format by default, and an entry such as "Name <address>" could be read
    // as markup and lose its bracketed part.
    address->setTextFormat(Qt::PlainText);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(address);
    auto* counter = named(new QLabel(side), count);
    counter->setTextFormat(Qt::PlainText);
    v->addWidget(counter);
    return side;
}

}  // namespace

// Builds the widgets first, then fetches the labels, lays out the grid and connects the signals.
// The returned view has no parent, so the caller must take ownership of it.
CAddressView* CAddressView::build()
{
    auto* view = new CAddressView;
    view->mAddressesList = named(CBaseTableView::create<CAddressListView>(view), "mAddressesList");
    view->mToAddressesList = named(CBaseTableView::create<CAddressListView>(view), "mToAddressesList");
    for (CAddressListView* list : {view->mAddressesList, view->mToAddressesList})
        list->setMinimumSize(CAddressListView::kColumnWidth, 300);

    auto* buttons = new QWidget(view);
    auto* b = new QVBoxLayout(buttons);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(8);
    // This stretch and the one after the last button share the spare height equally and keep the
    // group vertically centred beside the lists.
    b->addStretch(1);
    view->mToButton = sheetButton(buttons, "mToButton", "IDS_TO_AMPERSAND", kArrowCell, 1);
    view->mCcButton = sheetButton(buttons, "mCcButton", "IDS_CC_AMPERSAND", kArrowCell, 2);
    view->mBccButton = sheetButton(buttons, "mBccButton", "IDS_BCC_AMPERSAND", kArrowCell, 3);
    view->mFolderButton = sheetButton(buttons, "mFolderButton", nullptr, kFolderCell, 3);
    view->mFolderButton->setToolTip(text("ID_ADDRSEL_GROUPS"));
    view->mBackButton = sheetButton(buttons, "mBackButton", nullptr, kBackCell, 3);
    view->mBackButton->setToolTip(text("IDS_ADDRSEL_BACK"));
    for (QWidget* w : {static_cast<QWidget*>(view->mToButton), static_cast<QWidget*>(view->mCcButton),
                       static_cast<QWidget*>(view->mBccButton)})
        b->addWidget(w);
    b->addSpacing(12);
    auto* arrows = new QHBoxLayout;
    arrows->addStretch(1);
    arrows->addWidget(image(buttons, "mArrowFrom", kSheetToolbar, kArrowCell));
    arrows->addWidget(image(buttons, "mArrowTo", kSheetToolbar, kArrowCell));
    arrows->addStretch(1);
    b->addLayout(arrows);
    b->addSpacing(12);
    b->addWidget(view->mFolderButton, 0, Qt::AlignHCenter);
    b->addWidget(view->mBackButton, 0, Qt::AlignHCenter);
    b->addStretch(1);

    QWidget* left = column(view, "mLabelTable1", "IDC_STATIC_AVAIL", view->mAddressesList, "mAddressText",
                           "mAddressSelectedText");
    QWidget* right = column(view, "mLabelTable2", "IDC_STATIC_SELECTED", view->mToAddressesList, "mToAddressText",
                            "mToAddressSelectedText");
    // These labels are created inside column(), so they can be looked up only after both calls.
    // The search goes by object name through the whole view, which is why the names of the two
    // columns must differ.
    view->mAddressText = view->findChild<QLabel*>(QStringLiteral("mAddressText"));
    view->mAddressSelectedText = view->findChild<QLabel*>(QStringLiteral("mAddressSelectedText"));
    view->mToAddressText = view->findChild<QLabel*>(QStringLiteral("mToAddressText"));
    view->mToAddressSelectedText = view->findChild<QLabel*>(QStringLiteral("mToAddressSelectedText"));

    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(12, 12, 12, 8);
    grid->setHorizontalSpacing(12);
    grid->addWidget(left, 0, 0);
    grid->addWidget(buttons, 0, 1);
    grid->addWidget(right, 0, 2);
    // Columns 0 and 2 share extra width equally; the button column has no stretch and stays
    // narrow.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);

    connect(view->mToButton, &QAbstractButton::clicked, view, &CAddressView::onBtnAddrselTo);
    connect(view->mCcButton, &QAbstractButton::clicked, view, &CAddressView::onBtnAddrselCc);
    connect(view->mBccButton, &QAbstractButton::clicked, view, &CAddressView::onBtnAddrselBcc);
    connect(view->mBackButton, &QAbstractButton::clicked, view, &CAddressView::onBtnAddrselBack);
    connect(view->mFolderButton, &QAbstractButton::clicked, view, &CAddressView::onBtnAddrselFolder);
    for (CAddressListView* list : {view->mAddressesList, view->mToAddressesList})
        connect(list, &CAddressListView::itemClickedInTable, view, &CAddressView::itemClickedInTable);
    // Only the left list adds entries on a double action; clicks from both lists reach the same
    // slot.
    connect(view->mAddressesList, &CAddressListView::doubleAction, view, &CAddressView::addItemToSelectedAddresses);
    view->updateLayout();
    view->adjustSize();
    return view;
}
