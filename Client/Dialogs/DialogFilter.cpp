/*
 * Edits the display filter mask and the entry limit through numbered check boxes on three tab
 * pages. The box number ties the parts together: it picks the outlet and title in kBoxInfo, the
 * widget in m_boxes and, through kRows, the mask bit. The constructor copies the preferences into
 * the fields and boxes, and the click handlers then keep the boxes of a group from all being off.
 * onButtonOk() collects the boxes through save() and writes the preferences. Two buttons replace
 * the whole mask by a fixed one, in which the transit bit depends on the user options.
 */
#include "Client/Dialogs/DialogFilter.h"

#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/CustomControls/CustomControls.h"
#include "Client/CustomControls/CustomViews.h"
#include "Client/CustomControls/TabView.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Common/ToolbarImage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

using namespace DialogKit;
using namespace DisplayFilter;

namespace {

const QString kLayout = QStringLiteral("DialogFilter");
constexpr uint32_t kFilterCell = 13;  // the filter picture at the top of each page
constexpr uint32_t kNoCell = kNoImage;

// The boxes by number: outlet, title key, and the picture before it (symbol sheet) or none.
struct BoxInfo
{
    const char* outlet;
    const char* key;
    const char* imageOutlet;
    uint32_t cell;
};

// Indexed by box number, so the order must match the numbers in kRows and in the group lists
// below. Entry 0 is empty because the numbers start at 1.
const BoxInfo kBoxInfo[kLastBox + 1] = {
    {},
    {"mCheckCorrectEntries", "IDD_PROPPAGE_CORRECT_ENTRIES", "mImageCorrectEntries", 0},
    {"mCheckIncorrectEntries", "IDD_PROPPAGE_INCORRECT_ENTRIES", "mImageIncorrectEntries", 2},
    {"mCheckRead", "IDD_PROPPAGE_READ", "mImageRead", 36},
    {"mCheckUnread", "IDD_PROPPAGE_UNREAD", nullptr, kNoCell},
    {"mCheckWithAttachment", "IDD_PROPPAGE_WITH_ATTACHMENT", "mImagekWithAttachment", 10},
    {"mCheckWithoutAttachment", "IDD_PROPPAGE_WITHOUT_ATTACHMENT", nullptr, kNoCell},
    {"mCheckDoctypeFax", "IDD_PROPPAGE_DOCTYPE_FAX", "mImageDoctypeFax", 16},
    {"mCheckDoctypeAddress", "IDD_PROPPAGE_DOCTYPE_ADDRESS", "mImageDoctypeAddress", 45},
    {"mCheckDoctypeVoice", "IDD_PROPPAGE_DOCTYPE_VOICE", "mImageDoctypeVoice", 14},
    {"mCheckDoctypeSMS", "IDD_PROPPAGE_DOCTYPE_SMS", "mImageDoctypeSMS", 104},
    {"mCheckDoctypeEmails", "IDD_PROPPAGE_DOCTYPE_MAILS", "mImageDoctypeEmails", 18},
    {"mCheckDoctypeLinks", "IDD_PROPPAGE_DOCTYPE_LINKS", "mImageDoctypeLinks", 130},
    {"mCheckDoctypeDIrov", "IDD_PROPPAGE_DOCTYPE_DIROV", "mImageDoctypeDIrov", 35},
    {"mCheckDoctypeDoc", "IDD_PROPPAGE_DOCTYPE_DOC", "mImageDoctypeDoc", 20},
    {"mCheckOnlyConclusion", "IDD_PROPPAGE_CONCLUSION", nullptr, kNoCell},
    {"mCheckHiddenEntries", "IDD_PROPPAGE_HIDDEN", nullptr, kNoCell},
    {"mCheckTransitAllUsers", "IDD_PROPPAGE_TRANSIT", nullptr, kNoCell},
    {"mCheckArchivedEntries", "IDD_PROPPAGE_ARCHIVED", "mImageArchivedEntries", 13},
    {"mCheckNonArchivedEntries", "IDD_PROPPAGE_NOT_ARCHIVED", nullptr, kNoCell},
    {"mCheckMaxEntries", "IDD_PROPPAGE_LIMIT", nullptr, kNoCell},
    {"mCheckPrioLow", "IDD_PROPPAGE_PRIORITY_LOW", "mImagePrioLow", 85},
    {"mCheckPrioNormal", "IDD_PROPPAGE_PRIORITY_NORMAL", "mImagePrioNormal", 86},
    {"mCheckHigh", "IDD_PROPPAGE_PRIORITY_HIGH", "mImageHigh", 7},
};

QString outletOf(int box)
{
    return QString::fromLatin1(kBoxInfo[box].outlet);
}

// A caption over rows of [picture] [box]; answers the grid so that more can follow.
QGridLayout* group(QWidget* page, const char* captionOutlet, const char* captionKey, std::initializer_list<int> boxes)
{
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    // A group without a caption of its own continues the one beside it, at the same height.
    QLabel* caption = captionKey ? label(page, captionOutlet, captionKey) : new QLabel(page);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    grid->addWidget(caption, 0, 0, 1, 2);
    // Row 0 holds the caption, so the first box of the list lands in row 1, the second in row 2
    // and so on.
    int row = 1;
    for (int box : boxes) {
        const BoxInfo& info = kBoxInfo[box];
        // A box without a picture still reserves 16 pixels in the picture column, so that it does
        // not slide to the left edge when its whole group has no pictures.
        if (info.imageOutlet)
            grid->addWidget(image(page, info.imageOutlet, kSheetSymbols, info.cell), row, 0);
        else
            grid->setColumnMinimumWidth(0, 16);
        grid->addWidget(checkBox(page, info.outlet, info.key), row++, 1);
    }
    grid->setColumnStretch(1, 1);
    return grid;
}

// A page: the filter picture on the left, the groups in a grid of columns on the right.
QWidget* page(const char* imageOutlet, const std::function<void(QWidget*, QGridLayout*)>& fill)
{
    auto* made = new QWidget;
    auto* row = new QHBoxLayout(made);
    row->setContentsMargins(14, 14, 14, 12);
    row->setSpacing(14);
    row->addWidget(image(made, imageOutlet, kSheetBitmap26, kFilterCell), 0, Qt::AlignTop);
    auto* groups = new QGridLayout;
    groups->setHorizontalSpacing(24);
    groups->setVerticalSpacing(14);
    // fill gets the page as the parent for its widgets and the grid for its groups. It has to run
    // before the stretch below, which depends on the number of rows it added.
    fill(made, groups);
    // rowCount() is the index just past the last row in use, so an empty row takes the spare
    // height and the groups stay at the top.
    groups->setRowStretch(groups->rowCount(), 1);
    row->addLayout(groups, 1);
    return made;
}

CDialogBaseView* buildFilterView()
{
    auto* view = new CDialogBaseView;
    auto* tabs = named(new CTabView(view), "mTabView");

    QWidget* general = page("mImageFilter", [](QWidget* p, QGridLayout* g) {
        g->addLayout(group(p, "mStatusLabel", "IDD_PROPPAGE_STATUS", {1, 2}), 0, 0, Qt::AlignTop);
        g->addLayout(group(p, "mReadLabel", "IDD_PROPPAGE_READ_LABEL", {3, 4}), 0, 1, Qt::AlignTop);
        g->addLayout(group(p, "mFileAttachmentsLabel", "IDD_PROPPAGE_ATTACHMENT", {5, 6}), 1, 0, Qt::AlignTop);
        g->addLayout(group(p, "mArchivingLabel", "IDD_PROPPAGE_ARCHIVING", {18, 19}), 1, 1, Qt::AlignTop);
    });
    QWidget* options = page("mImageFilter2", [](QWidget* p, QGridLayout* g) {
        g->addLayout(group(p, "mDocumentTypeLabel", "IDD_PROPPAGE_DOCTYPE", {7, 8, 9, 10}), 0, 0, Qt::AlignTop);
        // Continues the document types in a second column; the missing caption key makes group()
        // add an empty caption, which keeps the boxes level with those on the left.
        g->addLayout(group(p, nullptr, nullptr, {11, 12, 13, 14}), 0, 1, Qt::AlignTop);
        g->addLayout(group(p, "mOptionsLabel", "IDD_PROPPAGE_OTIONS", {15, 16, 17}), 1, 0, Qt::AlignTop);
        QGridLayout* limit = group(p, "mMaxEntriesLabel", "IDD_PROPPAGE_MAX_ENTRIES", {kLimitBox});
        auto* field = named(new QLineEdit(p), "mMaxEntriesEdit");
        field->setFixedWidth(72);
        field->setAlignment(Qt::AlignRight);
        // Row 2 is free because the caption takes row 0 and the one box of this group row 1.
        // Another box in the list would land in the same cell as the field.
        limit->addWidget(field, 2, 1, Qt::AlignLeft);
        g->addLayout(limit, 1, 1, Qt::AlignTop);
    });
    QWidget* priority = page("mImageFilter3", [](QWidget* p, QGridLayout* g) {
        g->addLayout(group(p, "mPrioLabel", "IDD_PROPPAGE_PRIORITY", {21, 22, 23}), 0, 0, Qt::AlignTop);
        // Column 1 is empty here and takes the spare width, which keeps the single group at the
        // left.
        g->setColumnStretch(1, 1);
    });
    tabs->addTabViewItem(named(general, "mPage1"), text("IDD_PROPPAGE_FILTERGENERAL"));
    tabs->addTabViewItem(named(options, "mPage2"), text("IDD_PROPPAGE_FILTEROPTIONS"));
    tabs->addTabViewItem(named(priority, "mPage3"), text("IDD_PROPPAGE_FILTERPRIORITY"));
    fitToPages(tabs);

    // Makes a button that belongs to the view: release() ends the smart pointer's ownership and
    // setParent() passes the button on.
    auto button = [view](const char* outlet, const char* key) {
        QPushButton* made = CCustomControls::newDialogButtonWithFrame(QRect(), 0, text(key)).release();
        made->setParent(view);
        made->setMinimumWidth(120);
        return named(made, outlet);
    };
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(button("mShowAllButton", "IDC_BUTTON_SHOWALL"));
    buttons->addWidget(button("mPredefinedButton", "IDC_BUTTON_DEFAULT"));
    buttons->addStretch(1);

    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(12, 12, 12, 10);
    column->setSpacing(10);
    column->addWidget(tabs, 1);
    column->addLayout(buttons);
    view->adjustSize();
    return view;
}

}  // namespace

namespace DisplayFilter {

uint32_t showAllMask(uint32_t userOptions)
{
    // By kRows this is 0x1 to 0x2 for correct and incorrect entries, 0x8 for hidden ones, 0x20 and
    // 0x40 for read and unread, 0x80 and 0x100 for archived or not, and 0x10000 and 0x20000 for
    // attachments. The type and priority bits work the other way round, so leaving them at 0
    // checks all those boxes.
    return 0x301EB | ((userOptions & kTrusteeOption) ? kTransitAllUsers : 0);
}

uint32_t predefinedMask(uint32_t userOptions)
{
    // Differs from showAllMask() only by 0x4, which checks box 15 as well.
    return 0x301EF | ((userOptions & kTrusteeOption) ? kTransitAllUsers : 0);
}

}  // namespace DisplayFilter

CDialogBaseView* CDialogFilter::loadFilterLayout()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildFilterView);
    return loadLayout(kLayout);
}

// Needs an account in app, since the user options are read from it. The boxes must be found before
// any of the calls below that set them, because checkButton() skips a box that is null.
CDialogFilter::CDialogFilter(CApplicationDelegate& app)
    : CDialogBase(loadFilterLayout(), Setup{kLayout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable}),
      m_app(app)
{
    CDialogBaseView* v = view();
    // Slot 0 of m_boxes stays null, so that a box number can be used as the index.
    for (int box = kFirstBox; box <= kLastBox; ++box)
        m_boxes[size_t(box)] = v->findChild<QCheckBox*>(outletOf(box));
    mMaxEntriesEdit = v->findChild<QLineEdit*>(QStringLiteral("mMaxEntriesEdit"));
    mShowAllButton = v->findChild<QPushButton*>(QStringLiteral("mShowAllButton"));
    mPredefinedButton = v->findChild<QPushButton*>(QStringLiteral("mPredefinedButton"));

    mUserOptions = app.getAccount()->getUserOptions();
    mMaxEntries = app.preferences().getMaximalDisplayEntries();
    mfMaxEntries = !app.preferences().allEntries();
    mParam = app.preferences().getDisplayFilter();
    // The bit goes before the boxes are set, so that box 17 starts unchecked. It is disabled below
    // and therefore stays so, and getCheckBoxParamFlags() keeps the bit clear.
    if (!(mUserOptions & kTrusteeOption))
        mParam &= ~kTransitAllUsers;
    window()->setTitle(text("IDS_FILTER"));
    setCheckBoxParamFlags();
    if (!(mUserOptions & kTrusteeOption))
        getCheckBoxById(kTransitBox)->setEnabled(false);
    showLimit(mfMaxEntries, mMaxEntries);

    // Each pair holds two opposite choices, such as read and unread; with both off no entry could
    // match.
    const std::pair<int, int> pairs[] = {{1, 2}, {3, 4}, {5, 6}, {18, 19}};
    for (const auto& [a, b] : pairs) {
        // clicked comes from the user's click and not from setChecked(), so a handler that sets
        // other boxes does not start further handlers. The captures copy the numbers because a and
        // b refer to the local array, which is gone by the time of a click.
        connect(getCheckBoxById(a), &QCheckBox::clicked, this, [this, a = a, b = b] { toggleCheckbox(a, b); });
        connect(getCheckBoxById(b), &QCheckBox::clicked, this, [this, a = a, b = b] { toggleCheckbox(b, a); });
    }
    const int priorities[] = {21, 22, 23};
    // The remainders name the other two boxes: for i = 1 the clicked box is 22, and the others are
    // 23 and 21.
    for (int i = 0; i < 3; ++i)
        connect(getCheckBoxById(priorities[i]), &QCheckBox::clicked, this, [this, priorities, i] {
            toggleCheckbox3(priorities[i], priorities[(i + 1) % 3], priorities[(i + 2) % 3]);
        });
    for (int box = kFirstTypeBox; box <= kLastTypeBox; ++box)
        connect(getCheckBoxById(box), &QCheckBox::clicked, this, [this, box] { checkMsgTypeBoxes(box); });
    connect(getCheckBoxById(kLimitBox), &QCheckBox::clicked, this, &CDialogFilter::onCheckRestrict);
    connect(mShowAllButton, &QPushButton::clicked, this, &CDialogFilter::onButtonShowall);
    connect(mPredefinedButton, &QPushButton::clicked, this, &CDialogFilter::onButtonDefault);
}

QCheckBox* CDialogFilter::getCheckBoxById(int number) const
{
    // The range check lets isButtonChecked() and checkButton() take a number that names no box:
    // the first then answers false and the second does nothing.
    return number >= kFirstBox && number <= kLastBox ? m_boxes[size_t(number)] : nullptr;
}

bool CDialogFilter::isButtonChecked(int number) const
{
    const QCheckBox* box = getCheckBoxById(number);
    return box && box->isChecked();
}

void CDialogFilter::checkButton(int number, bool on)
{
    if (QCheckBox* box = getCheckBoxById(number))
        box->setChecked(on);
}

void CDialogFilter::setCheckBoxParamFlags()
{
    // A row with an uncheckedBit is read the other way round: 0x200 set in mParam leaves box 7
    // unchecked, while 0x20 set checks box 3. The limit box has no row and has to be set
    // separately.
    for (const Row& row : kRows)
        checkButton(row.box, row.uncheckedBit ? !(mParam & row.uncheckedBit) : (mParam & row.checkedBit) != 0);
}

void CDialogFilter::getCheckBoxParamFlags()
{
    // The reverse of setCheckBoxParamFlags(): an unchecked box 7 sets 0x200, an unchecked box 3
    // clears 0x20. Each step changes just the bit of its row.
    for (const Row& row : kRows) {
        const bool checked = isButtonChecked(row.box);
        if (row.uncheckedBit)
            mParam = checked ? (mParam & ~row.uncheckedBit) : (mParam | row.uncheckedBit);
        else
            mParam = checked ? (mParam | row.checkedBit) : (mParam & ~row.checkedBit);
    }
}

void CDialogFilter::save()
{
    // Fills the fields only; writing the preferences is left to onButtonOk(). The number in the
    // field is taken over even when the limit is switched off, so that it is kept for later.
    getCheckBoxParamFlags();
    mfMaxEntries = isButtonChecked(kLimitBox);
    // A limit that is no number counts as 0, as does a negative one.
    mMaxEntries = uint32_t(std::max(0, integerValue(mMaxEntriesEdit->text())));
}

bool CDialogFilter::onButtonOk()
{
    // The stored values have to be read before the setters below overwrite them, or there would be
    // nothing left to compare with.
    const uint32_t openedParam = m_app.preferences().getDisplayFilter();
    const bool openedLimitOn = !m_app.preferences().allEntries();
    const uint32_t openedLimit = m_app.preferences().getMaximalDisplayEntries();
    save();
    m_app.preferences().setDisplayFilter(mParam);
    // The second argument means "all entries", the opposite of mfMaxEntries, just as allEntries()
    // is negated when it is read.
    m_app.preferences().setMaximalDisplayEntries(mMaxEntries, !mfMaxEntries);
    if (mParam == openedParam && mfMaxEntries == openedLimitOn && mMaxEntries == openedLimit)
        return CDialogBase::onButtonCancel();
    return CDialogBase::onButtonOk();
}

void CDialogFilter::toggleCheckbox(int box, int partner)
{
    // A click has already changed the box when this runs. If read (3) is unchecked while unread
    // (4) is off, 4 is checked and 3 stays off, so the click still counts.
    if (!isButtonChecked(box) && !isButtonChecked(partner))
        checkButton(partner, true);
}

void CDialogFilter::toggleCheckbox3(int box, int other1, int other2)
{
    // With one of the three still on, nothing happens. Unchecking the last one checks the other
    // two instead of the clicked box, so the user's choice to leave it out holds.
    if (!isButtonChecked(box) && !isButtonChecked(other1) && !isButtonChecked(other2)) {
        checkButton(other1, true);
        checkButton(other2, true);
    }
}

void CDialogFilter::checkMsgTypeBoxes(int sender)
{
    // One type still checked is enough to leave the boxes alone. If fax (7) was the only one and
    // is unchecked, the second loop checks 8 to 14 and leaves 7 off.
    for (int box = kFirstTypeBox; box <= kLastTypeBox; ++box)
        if (isButtonChecked(box))
            return;
    for (int box = kFirstTypeBox; box <= kLastTypeBox; ++box)
        checkButton(box, box != sender);
}

void CDialogFilter::onCheckRestrict()
{
    mMaxEntriesEdit->setEnabled(isButtonChecked(kLimitBox));
}

void CDialogFilter::showLimit(bool on, uint32_t limit)
{
    // checkButton() does not emit clicked, so onCheckRestrict() does not run and the field has to
    // be enabled or disabled here.
    checkButton(kLimitBox, on);
    mMaxEntriesEdit->setText(QString::number(limit));
    mMaxEntriesEdit->setEnabled(on);
}

void CDialogFilter::onButtonShowall()
{
    // Replaces the mask as a whole, including bits that belong to no box. The change shows in the
    // boxes at once but reaches the preferences only with OK.
    mParam = showAllMask(mUserOptions);
    // Switches the limit off but leaves the number in its field, ready for when the user checks
    // the box again.
    checkButton(kLimitBox, false);
    mMaxEntriesEdit->setEnabled(false);
    setCheckBoxParamFlags();
}

void CDialogFilter::onButtonDefault()
{
    mParam = predefinedMask(mUserOptions);
    // The limit box is not part of the mask, so it is set apart from setCheckBoxParamFlags().
    showLimit(true, kPredefinedLimit);
    setCheckBoxParamFlags();
}
