// The layout "DialogSettings": six pages of boxes, each control named by its outlet.
#include "Client/Dialogs/DialogSettings.h"

#include "Client/CustomControls/Button.h"
#include "Client/CustomControls/CustomButtons.h"
#include "Client/CustomControls/GroupBox.h"
#include "Client/CustomControls/TabView.h"
#include "Client/Dialogs/ConfirmationList.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Common/ToolbarImage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

using namespace DialogKit;

namespace {

// Cell numbers in kSheetToolbar for the two picture buttons beside the initials field on the
// profile page.
constexpr uint32_t kClearCell = 19;
constexpr uint32_t kTextModuleCell = 81;

// A popup that the user chooses from: no typing.
QComboBox* popup(QWidget* parent, const char* outlet)
{
    auto* made = named(new QComboBox(parent), outlet);
    made->setEditable(false);
    return made;
}

// A width of 0 leaves the field to the layout, so the telephone and initials fields grow with
// their stretched column; a positive width is fixed, as with the 60 pixels of mMaxTextEdit.
QLineEdit* field(QWidget* parent, const char* outlet, int width = 0)
{
    auto* made = named(new QLineEdit(parent), outlet);
    if (width > 0)
        made->setFixedWidth(width);
    return made;
}

// Stacks the rows from top to bottom on the page. The rows must already be children of the page,
// and the page must not have a layout yet, because a widget takes only one. The stretch at the end
// absorbs spare height, so on a page shorter than the tallest one the boxes stay at the top
// instead of being pulled apart.
QWidget* pageWith(std::initializer_list<QWidget*> rows, QWidget* made)
{
    auto* column = new QVBoxLayout(made);
    column->setContentsMargins(14, 14, 14, 12);
    column->setSpacing(12);
    for (QWidget* row : rows)
        column->addWidget(row);
    column->addStretch(1);
    return made;
}

QWidget* viewPage()
{
    auto* page = new QWidget;
    QGridLayout* g = nullptr;
    // box() points g at the grid of the box just made. Every g-> line therefore belongs to the
    // nearest box() call above it, and moving one across such a call puts the control into another
    // box's grid.
    CBox* theme = box(page, "mThemeBox", "IDC_STATIC_ENTRYLIST", &g);
    g->addWidget(label(theme, "mThemeLabel", "IDC_STATIC_STYLE"), 0, 0);
    g->addWidget(popup(theme, "mThemes"), 0, 1);
    g->setColumnStretch(1, 1);

    CBox* hue = box(page, "mHueBox", "IDC_STATIC_COLOREDICONS", &g);
    auto* slider = named(new QSlider(Qt::Horizontal, hue), "mHueValueSlider");
    slider->setMinimumWidth(160);
    g->addWidget(slider, 0, 0);

    CBox* surfaces = box(page, "mSurfaceBox", "IDS_SETTINGS_APPEARANCE", &g);
    g->addWidget(label(surfaces, "mSurfaceLabel", "IDS_SETTINGS_SURFACE"), 0, 0);
    auto* swatches = new QHBoxLayout;
    swatches->setSpacing(4);
    // The outlets run from left to right in swatch index order, the order in which the header
    // lists the greys.
    const char* outlets[5] = {"mSurface0", "mSurface1", "mSurface2", "mSurface3", "mSurface4"};
    for (const char* outlet : outlets) {
        auto* swatch = named(new CSelectProgramSurface(surfaces), outlet);
        // The fixed size keeps the swatches from growing with the row; the stretch added after the
        // loop takes the remaining width.
        swatch->setFixedSize(swatch->sizeHint());
        swatches->addWidget(swatch);
    }
    swatches->addStretch(1);
    g->addLayout(swatches, 0, 1);
    g->setColumnStretch(1, 1);

    CBox* general = box(page, "mGeneralViewBox", "IDS_COMMON", &g);
    g->addWidget(checkBox(general, "mFlatFavbar", "IDS_TOPBAR_FLAT"), 0, 0);
    g->addWidget(checkBox(general, "mRealDateButton", "IDC_STATIC_REALDATE"), 1, 0);
    g->addWidget(checkBox(general, "mFullEmailName", "IDC_STATIC_FULLEMAILNAME"), 2, 0);

    CBox* preview = box(page, "mPreviewBox", "IDC_STATIC_PREVIEWLIST", &g);
    g->addWidget(checkBox(preview, "mPreviewDblClickButton", "IDC_STATIC_PREVIEWDBLCLICK"), 0, 0);
    // This box shares a grid row with the taller general box. The empty stretched row below takes
    // the extra height, so the single check box stays at the top.
    g->setRowStretch(1, 1);

    // This page builds its own grid because pageWith() can only stack: two boxes stand side by
    // side above and below the surfaces box, which spans both columns. The empty row 3 takes the
    // spare height.
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(14, 14, 14, 12);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    grid->addWidget(theme, 0, 0);
    grid->addWidget(hue, 0, 1);
    grid->addWidget(surfaces, 1, 0, 1, 2);
    grid->addWidget(general, 2, 0);
    grid->addWidget(preview, 2, 1);
    grid->setRowStretch(3, 1);
    return page;
}

QWidget* profilePage()
{
    auto* page = new QWidget;
    QGridLayout* g = nullptr;
    CBox* settings = box(page, "mSettingsBox", "IDS_COMMON_SETTINGS", &g);
    g->addWidget(label(settings, "mTapiLabel", "IDC_STATIC_TAPI"), 0, 0);
    g->addWidget(field(settings, "mTapiEdit"), 0, 1);
    g->setColumnStretch(1, 1);

    CBox* initials = box(page, "mInititialsBox", "IDC_STATIC_INITIALS", &g);
    g->addWidget(field(initials, "mInititials"), 0, 0);
    g->addWidget(pictureButton(initials, "mClearField", kSheetToolbar, kClearCell), 0, 1);
    g->addWidget(pictureButton(initials, "mTemplDialog", kSheetToolbar, kTextModuleCell), 0, 2);
    g->setColumnStretch(0, 1);
    return pageWith({settings, initials}, page);
}

CConfirmationList* list(QWidget* parent, const char* outlet, int rows)
{
    auto* made = named(CBaseTableView::create<CConfirmationList>(parent), outlet);
    made->setMinimumWidth(CConfirmationList::kColumnWidth + 4);
    // The height shows exactly the given number of rows plus the frame above and below, with
    // nothing added for a horizontal header. With rows of 24 pixels and a frame of 1, three rows
    // give 3 * 24 + 2 = 74. It is worked out once, so a row height changed later would not be
    // followed.
    made->setFixedHeight(rows * made->verticalHeader()->defaultSectionSize() + 2 * made->frameWidth());
    return made;
}

QWidget* editorPage()
{
    auto* page = new QWidget;
    QGridLayout* g = nullptr;
    CBox* width = box(page, "mMaxTextBox", "IDC_STATIC_MAXTEXT", &g);
    g->addWidget(field(width, "mMaxTextEdit", 60), 0, 0);
    g->addWidget(checkBox(width, "mMaxTextLine", "IDC_CHK_SHOWLINE"), 0, 1);
    g->setColumnStretch(1, 1);
    return pageWith({width, list(page, "mEditorConfirmationList", 2)}, page);
}

QWidget* soundPage()
{
    auto* page = new QWidget;
    QGridLayout* g = nullptr;
    CBox* sound = box(page, "mSoundBox", "IDS_INFORMATION_TONE", &g);
    g->addWidget(checkBox(sound, "mSoundButtonEnabled", "IDS_SNDONENTRY"), 0, 0);
    return pageWith({sound}, page);
}

QWidget* confirmationPage()
{
    auto* page = new QWidget;
    return pageWith({list(page, "mConfirmationList", 3)}, page);
}

QWidget* calendarPage()
{
    auto* page = new QWidget;
    QGridLayout* g = nullptr;
    CBox* layout = box(page, "mCalendarView", "IDC_STATIC_LAYOUT", &g);
    g->addWidget(label(layout, "mCalendarLabelBackground", "IDC_STATIC_BACKGROUND"), 0, 0);
    QComboBox* colours = popup(layout, "mCalendarPopupBackground");
    // Without this the combo box would scale the 60 by 14 colour swatches down to the style's own
    // icon size.
    colours->setIconSize(CDialogSettings::kColourSwatch);
    // Spans columns 1 to 3, so the wide swatch does not widen the column of the start time alone;
    // the left alignment keeps the pop-up at its natural width.
    g->addWidget(colours, 0, 1, 1, 3, Qt::AlignLeft);
    g->addWidget(label(layout, "mCalendarLabelWorkTimes", "IDC_STATIC_WORKINGFROM"), 1, 0);
    g->addWidget(popup(layout, "mCalendarPopupWorkTimesStart"), 1, 1);
    g->addWidget(label(layout, "mCalendarLabelWorkTimesTo", "IDC_STATIC_WORKINGTO"), 1, 2);
    g->addWidget(popup(layout, "mCalendarPopupWorkTimesEnd"), 1, 3);
    // Column 4 holds nothing and takes the spare width, which keeps both times and their labels
    // close together.
    g->setColumnStretch(4, 1);

    CBox* options = box(page, "mCalendarOptions", "IDC_STATIC_OPTIONS", &g);
    g->addWidget(checkBox(options, "mCalendarCheckReminder", "IDC_CHECK_DEFAULT_REMINDER"), 0, 0);
    g->addWidget(popup(options, "mCalendarPopupReminder"), 0, 1);
    g->setColumnStretch(2, 1);
    return pageWith({layout, options}, page);
}

}  // namespace

// Builds the whole view without a parent and hands it to the caller. The array order is the tab
// order, and the names given here are the ones by which controls can be looked up later.
CDialogBaseView* CDialogSettings::buildSettingsView()
{
    auto* view = new CDialogBaseView;
    auto* tabs = named(new CTabView(view), "mTabView");
    const std::pair<QWidget*, const char*> pages[] = {
        {named(viewPage(), "mTabViewItemView"), "IDD_PROPPAGE_SETTINGSVIEW"},
        {named(profilePage(), "mTabViewItemUser"), "IDD_PROPPAGE_SETTINGSPROFILE"},
        {named(editorPage(), "mTabViewItemEditor"), "IDD_PROPPAGE_EDITOR"},
        {named(soundPage(), "mTabViewItemSounds"), "IDD_PROPPAGE_SOUND"},
        {named(confirmationPage(), "mTabViewItemConfirmation"), "IDD_PROPPAGE_SETTINGSCONFIRMATIONS"},
        {named(calendarPage(), "mTabViewItemCalendar"), "IDD_PROPPAGE_SETTINGSCALENDAR"},
    };
    for (const auto& [page, key] : pages)
        tabs->addTabViewItem(page, text(key));
    // Has to follow the loop, since it works on the pages already added. adjustSize() comes last
    // for the same reason: it measures the finished layout.
    fitToPages(tabs);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(12, 12, 12, 8);
    column->addWidget(tabs);
    view->adjustSize();
    return view;
}
