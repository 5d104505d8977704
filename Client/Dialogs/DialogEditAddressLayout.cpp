// The layout "DialogEditAddress": a tab view of four pages, each control named by its outlet.
#include "Client/CustomControls/CustomControls.h"
#include "Client/CustomControls/GroupBox.h"
#include "Client/CustomControls/TabView.h"
#include "Client/CustomControls/TextDatePicker.h"
#include "Client/Dialogs/AddressAllFields.h"
#include "Client/Dialogs/AddressEditorTables.h"
#include "Client/Dialogs/CategoriesList.h"
#include "Client/Dialogs/DialogEditAddress.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/ImageAddressButton.h"
#include "Client/Dialogs/KindPullDown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace DialogKit;

namespace {

// The outlet becomes the object name, which is how the dialog finds a control again with
// findChild. A changed outlet string here has to be changed in the lookup as well, since the
// compiler sees no link between the two.
QLineEdit* field(QWidget* parent, const char* outlet)
{
    return named(new QLineEdit(parent), outlet);
}

// An editable popup also takes text that is not among its entries; the title and the suffix ask
// for that, while the other popups only let the user choose. The entries are not filled here.
QComboBox* popup(QWidget* parent, const char* outlet, bool editable = false)
{
    auto* made = named(new QComboBox(parent), outlet);
    made->setEditable(editable);
    return made;
}

// Height for a fixed number of text lines plus 10 pixels around them: with a line spacing of 16,
// two lines give 16 * 2 + 10 = 42. Longer text scrolls inside the control instead of stretching
// the page.
QPlainTextEdit* textView(QWidget* parent, const char* outlet, int lines)
{
    auto* made = named(new QPlainTextEdit(parent), outlet);
    // Without this, Tab would type a tab character into the text and the keyboard could not move
    // on to the next control.
    made->setTabChangesFocus(true);
    made->setFixedHeight(made->fontMetrics().lineSpacing() * lines + 10);
    return made;
}

QPushButton* button(QWidget* parent, const char* outlet, const char* key)
{
    return named(new QPushButton(text(key), parent), outlet);
}

// Builds the page in two equal columns: name and phone boxes on the left; picture, postal box and
// notes on the right. The page has no parent yet; buildEditView hands it to the tab view.
QWidget* generalPage()
{
    auto* page = new QWidget;
    QGridLayout* g = nullptr;

    // Each box() call points g at the grid of the box it has just made, so the addWidget lines
    // below it belong to that box until the next call. Moving a line across a box() call puts the
    // control into another box's grid.
    CBox* nameBox = box(page, "mNameBox", "IDC_STATIC_ADDR_NAME", &g);
    g->addWidget(button(nameBox, "mNameButton", "IDC_BUTTON_FULLNAME"), 0, 0);
    g->addWidget(field(nameBox, "mNameEdit"), 0, 1, 1, 2);
    g->addWidget(label(nameBox, "mTitleLabel", "IDC_STATIC_TITLE"), 1, 0);
    g->addWidget(popup(nameBox, "mTitleEdit", true), 1, 1, 1, 2);
    g->addWidget(label(nameBox, "mCompanyLabel", "IDC_STATIC_COMPANY2"), 2, 0, Qt::AlignTop);
    g->addWidget(textView(nameBox, "mCompanyEdit", 2), 2, 1, 1, 2);
    g->setColumnStretch(1, 1);

    CBox* phoneBox = box(page, "mPhoneBox", "IDC_STATIC_ADDRESSES", &g);
    // The three arrays run in parallel: index i names the label, edit and kind popup of one row,
    // so an entry added to one needs its partners and a new loop bound.
    const char* labels[5] = {"mPhoneLabel1", "mPhoneLabel2", "mPhoneLabel3", "mPhoneLabel4", "mPhoneLabel5"};
    const char* edits[5] = {"mPhoneEdit1", "mPhoneEdit2", "mPhoneEdit3", "mPhoneEdit4", "mPhoneEdit5"};
    const char* popups[5] = {"mPhonePopup1", "mPhonePopup2", "mPhonePopup3", "mPhonePopup4", "mPhonePopup5"};
    // The counter outlives the loop: the five phone rows take 0 to 4, so mail lands in row 5, the
    // messenger in 6, the web address in 7 and the preferred address in 8. Below the loop, the
    // last widget of a row does the row++.
    int row = 0;
    for (int i = 0; i < 5; ++i, ++row) {
        g->addWidget(label(phoneBox, labels[i], ""), row, 0);
        g->addWidget(field(phoneBox, edits[i]), row, 1);
        g->addWidget(named(new CKindPullDown(phoneBox), popups[i]), row, 2);
    }
    g->addWidget(label(phoneBox, "mMailLabel", ""), row, 0);
    g->addWidget(field(phoneBox, "mMailEdit"), row, 1);
    g->addWidget(named(new CKindPullDown(phoneBox), "mMailPopup"), row++, 2);
    g->addWidget(label(phoneBox, "mInstanMessangerLabel", "IDC_STATIC_ADDRSEL7"), row, 0);
    // Edit and popup share a layout of their own across columns 1 and 2, so this popup's width
    // does not depend on the column of kind popups above it.
    auto* im = new QHBoxLayout;
    im->addWidget(field(phoneBox, "mInstanMessangerEdit"), 1);
    im->addWidget(popup(phoneBox, "mInstanMessangerPopup"));
    g->addLayout(im, row++, 1, 1, 2);
    g->addWidget(label(phoneBox, "mWebLabel", "IDC_STATIC_WEBSITE"), row, 0);
    g->addWidget(field(phoneBox, "mWebEdit"), row++, 1, 1, 2);
    g->addWidget(label(phoneBox, "mPreferedAddressLabel", "IDC_STATIC_DEFAULTADDRESS"), row, 0);
    g->addWidget(popup(phoneBox, "mPreferedAddress"), row++, 1, 1, 2);
    g->setColumnStretch(1, 1);

    CBox* postalBox = box(page, "mPostalBox", "IDC_STATIC_ADDR_ADDRESS", &g);
    g->addWidget(popup(postalBox, "mAddressTypButton"), 0, 1);
    g->addWidget(label(postalBox, "mStreetLabel", "IDC_STATIC_STREET"), 1, 0, Qt::AlignTop);
    g->addWidget(textView(postalBox, "mStreetEdit", 2), 1, 1);
    g->addWidget(label(postalBox, "mPostalCodeLabel", "IDC_STATIC_ZIPCODE"), 2, 0);
    g->addWidget(field(postalBox, "mPostalCodeEdit"), 2, 1);
    g->addWidget(label(postalBox, "mCityLabel", "IDC_STATIC_CITY"), 3, 0);
    g->addWidget(field(postalBox, "mCityEdit"), 3, 1);
    g->addWidget(label(postalBox, "mStateLabel", "IDC_STATIC_STATE2"), 4, 0);
    g->addWidget(field(postalBox, "mStateEdit"), 4, 1);
    g->addWidget(label(postalBox, "mCountryLabel", "IDC_STATIC_COUNTRY"), 5, 0);
    g->addWidget(field(postalBox, "mCountryEdit"), 5, 1);
    g->setColumnStretch(1, 1);

    auto* picture = named(new CImageAddressButton(page), "mImageView");
    picture->setFixedSize(96, 96);
    auto* notes = named(new QTextEdit(page), "mCommentEdit");
    // Pasted or dropped formatted text arrives as plain text, so the notes hold no markup.
    notes->setAcceptRichText(false);
    notes->setTabChangesFocus(true);
    notes->setMinimumHeight(80);

    auto* left = new QVBoxLayout;
    left->setSpacing(10);
    left->addWidget(nameBox);
    left->addWidget(phoneBox);
    // Takes the spare height, which keeps both boxes at their natural height at the top. In the
    // right column the notes take it instead.
    left->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(picture);
    auto* right = new QVBoxLayout;
    right->setSpacing(10);
    right->addLayout(top);
    right->addWidget(postalBox);
    right->addWidget(notes, 1);
    auto* columns = new QHBoxLayout(page);
    columns->setContentsMargins(12, 12, 12, 12);
    columns->setSpacing(12);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    return page;
}

// Builds a box of label and control pairs, two pairs to a row, above the categories box, which
// gets the spare height.
QWidget* detailsPage()
{
    auto* page = new QWidget;
    QGridLayout* g = nullptr;
    CBox* details = box(page, "mDetailsBox", "IDS_DETAILS", &g);
    int row = 0;
    int column = 0;
    // Fills the grid from left to right. Counting from 0, pair 3 finds row 1 and column 1, so its
    // label goes to grid column 2 and its control to 3; then column returns to 0 and row becomes
    // 2. The lambda holds g by reference and writes to whichever grid g points at when it is
    // called.
    const auto place = [&](QWidget* labelWidget, QWidget* control) {
        g->addWidget(labelWidget, row, column * 2);
        g->addWidget(control, row, column * 2 + 1);
        if (++column == 2) {
            column = 0;
            ++row;
        }
    };
    // The table decides how many pairs come first and so where the fixed ones below land: with an
    // odd number of entries, the suffix fills the right half of the last table row.
    for (const AddressEditorTables::DetailField& d : AddressEditorTables::kDetailFields)
        place(label(details, d.labelOutlet, d.labelKey), field(details, d.outlet));
    place(label(details, "mSuffixLabel", "IDC_STATIC_SUFFIX"), popup(details, "mSuffixEdit", true));
    place(label(details, "mPdaCategoryLabel", "IDC_STATIC_PDACATEGORIE"), field(details, "mPdaCategoryEdit"));
    // release() gives up the smart pointer's ownership, so the setParent call that follows is what
    // makes the box own and delete the picker. The empty rectangle does no harm, as the grid sets
    // the geometry.
    auto* birthday = CCustomControls::newTextDatePickerWithFrame(QRect()).release();
    birthday->setParent(details);
    place(label(details, "mBirthdayLabel", "IDC_STATIC_BIRTHDAY"), named(birthday, "mBirthdayEdit"));
    auto* anniversary = CCustomControls::newTextDatePickerWithFrame(QRect()).release();
    anniversary->setParent(details);
    place(label(details, "mAnniversaryLabel", "IDC_STATIC_ANNIVERSARY"), named(anniversary, "mAnniversityEdit"));
    // Columns 1 and 3 hold the controls; equal stretch lets them share the extra width while the
    // labels keep theirs.
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);

    // From here on g is the grid of the categories box, so place must not be called below this
    // line: its pairs would end up among the categories.
    CBox* categories = box(page, "mCategoriesBox", "IDC_STATIC_CATEGORIES", &g);
    auto* list = CBaseTableView::create<CCategoriesList>(categories);
    list->setMinimumHeight(140);
    // The list spans three rows, the buttons sit in the first two, and the empty third row takes
    // the stretch. That keeps the buttons together at the top beside a tall list.
    g->addWidget(named(list, "mCategoriesList"), 0, 0, 3, 1);
    g->addWidget(button(categories, "mSelectAllButton", "IDC_ADDREDIT_ALL"), 0, 1);
    g->addWidget(button(categories, "mDeselectAllButton", "IDC_ADDREDIT_NONE"), 1, 1);
    g->setRowStretch(2, 1);
    g->setColumnStretch(0, 1);

    auto* column2 = new QVBoxLayout(page);
    column2->setContentsMargins(12, 12, 12, 12);
    column2->setSpacing(12);
    column2->addWidget(details);
    column2->addWidget(categories, 1);
    return page;
}

QWidget* allFieldsPage()
{
    auto* page = new QWidget;
    auto* top = new QHBoxLayout;
    top->addWidget(label(page, "mFieldSelectionLabel", "IDM_NOTES_SELECT"));
    top->addWidget(popup(page, "mFieldSelectionPopup"), 1);
    auto* list = CBaseTableView::create<CAddressAllFields>(page);
    named(list, "mAllFieldList");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button(page, "mAddFieldButton", "IDC_BUTTON_NEW"));
    buttons->addWidget(button(page, "mDeleteFieldButton", "IDC_BUTTON_DELETE"));
    // Separates the new and delete buttons on the left from the properties button on the right.
    buttons->addStretch(1);
    buttons->addWidget(button(page, "mPreferenceFieldButton", "IDC_BUTTON_PROPERTIES"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(12, 12, 12, 12);
    column->addLayout(top);
    column->addWidget(list, 1);
    column->addLayout(buttons);
    return page;
}

QWidget* informationPage()
{
    auto* page = new QWidget;
    auto* summary = named(new QTextBrowser(page), "mWebSummary");
    // A click on a link then only emits anchorClicked; the browser neither loads the target in
    // place of the summary nor passes it to the desktop.
    summary->setOpenLinks(false);
    summary->setOpenExternalLinks(false);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(12, 12, 12, 12);
    column->addWidget(summary, 1);
    column->addWidget(checkBox(page, "mCheckCloseButton", "IDC_ADDREDIT_CHKCLOSE"));
    return page;
}

}  // namespace

// The tabs are added in the order of the Page enum, whose values 0 to 3 serve as page indexes. A
// tab inserted or moved here needs the same change in the enum.
CDialogBaseView* CDialogEditAddress::buildEditView()
{
    auto* view = new CDialogBaseView;
    auto* tabs = named(new CTabView(view), "mTabView");
    tabs->addTabViewItem(named(generalPage(), "mTabViewItem1"), text("IDS_GENERAL"));
    tabs->addTabViewItem(named(detailsPage(), "mTabViewItem2"), text("IDS_DETAILS"));
    tabs->addTabViewItem(named(allFieldsPage(), "mTabViewItem3"), text("IDS_ALLFIELDS"));
    tabs->addTabViewItem(named(informationPage(), "mTabViewItem4"), text("IDS_INFORMATION"));
    fitToPages(tabs);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(8, 8, 8, 8);
    column->addWidget(tabs);
    // The whole size the pages ask for (adjustSize would keep a window within two thirds of the screen).
    view->resize(view->sizeHint());
    return view;
}

// Registers the builder only while the name is unknown, so opening a second editor reuses the
// registration, and a layout already registered under this name stays in force.
CDialogBaseView* CDialogEditAddress::loadEditLayout()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, &CDialogEditAddress::buildEditView);
    return loadLayout(kLayout);
}
