/*
 * Builds the overwrite question's view in code, registers it under a layout name and loads it when
 * the dialog is constructed. The constructor then looks up the controls by object name and adds
 * the extra button to the bar the base class made. File name, sizes and times are only stored by
 * the setters and turned into text in onDisplay, so they have to be set before the dialog is
 * shown. The answer goes through the base class's handlers, with two flags recording what the
 * caller needs to tell apart afterwards.
 */
#include "Client/Dialogs/DialogFileOverwrite.h"

#include "Client/Categories/ImageCustom.h"
#include "Client/CustomControls/CustomViews.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Common/ToolbarImage.h"
#include "Platform/BottomLeft.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

using namespace DialogKit;

// The weekday is written eeee here, whereas Qt's own patterns use dddd, so this string is not one
// for QDateTime::toString.
const QString CDialogFileOverwrite::kTimeFormat = QStringLiteral("eeee, d. MMMM yyyy, HH:mm:ss");

namespace {

constexpr uint32_t kQuestionCell = 23;
// Side of the picture in pixels, for the label as well as the pixmap; the literal 32 given to
// fileTypeIcon in onDisplay goes with it.
constexpr int kFileIconSize = 32;

QLabel* fileIcon(QWidget* parent, const char* outlet)
{
    auto* made = named(new QLabel(parent), outlet);
    // The label is still empty when the view is measured; the fixed size reserves the room for the
    // picture set in onDisplay.
    made->setFixedSize(kFileIconSize, kFileIconSize);
    return made;
}

// The theme's picture for the kind of file the name's extension stands for: the desktop's icon theme,
// else (a platform that names none) the distribution's theme the picture sheets come from.
CDialogBaseView* buildOverwriteView()
{
    auto* view = new CDialogBaseView;
    QLabel* info1 = label(view, "m_LabelInfo1", nullptr);
    // Two lines: a long file name goes on to the second.
    auto* status = named(new QLabel(view), "m_LabelStatus");
    // A file name may contain characters that look like markup; as plain text they are shown as
    // they are.
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont bold = info1->font();
    bold.setBold(true);
    status->setFont(bold);
    // Measured after setFont, because the bold font's metrics count. With a line spacing of 17
    // this gives 17 * 2 + 2 = 36 pixels, whether the text needs one line or two.
    status->setFixedHeight(status->fontMetrics().lineSpacing() * 2 + 2);
    QLabel* old = label(view, "m_LabelFileOld", nullptr);
    QLabel* made = label(view, "m_LabelFileNew", nullptr);
    for (QLabel* l : {old, made})
        l->setFixedHeight(l->fontMetrics().lineSpacing() * 2 + 2);

    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(16, 16, 16, 12);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    // The question picture spans all five rows of column 0; column 1 holds the file pictures and
    // column 2, which stretches, their texts.
    grid->addWidget(image(view, "m_IconStatus", kSheetBitmap32, kQuestionCell), 0, 0, 5, 1, Qt::AlignTop);
    grid->addWidget(status, 0, 1, 1, 2);
    grid->addWidget(info1, 1, 1, 1, 2);
    grid->addWidget(fileIcon(view, "m_FileIconOld"), 2, 1, Qt::AlignTop);
    grid->addWidget(old, 2, 2);
    grid->addWidget(label(view, "m_LabelInfo2", nullptr), 3, 1, 1, 2);
    grid->addWidget(fileIcon(view, "m_FileIconNew"), 4, 1, Qt::AlignTop);
    grid->addWidget(made, 4, 2);
    grid->setColumnStretch(2, 1);
    // The width is fixed first, which leaves adjustSize only the height to settle.
    view->setFixedWidth(560);
    view->adjustSize();
    return view;
}

}  // namespace

CDialogBaseView* CDialogFileOverwrite::loadOverwriteLayout()
{
    const QString name = QString::fromLatin1(kLayout);
    if (!hasLayout(name))
        registerLayout(name, buildOverwriteView);
    return loadLayout(name);
}

CDialogFileOverwrite::CDialogFileOverwrite()
    : CDialogBase(loadOverwriteLayout(), Setup{QString::fromLatin1(kLayout),
                                               DialogFlag::Cancel | DialogFlag::Yes | DialogFlag::No, {},
                                               DialogWindowFlag::Closable})
{
    const CDialogBaseView* v = view();
    // The names must match those given in buildOverwriteView: findChild returns null for an
    // unknown one, and onDisplay uses most of these pointers unchecked.
    m_IconStatus = v->findChild<CImageView*>(QStringLiteral("m_IconStatus"));
    m_FileIconOld = v->findChild<QLabel*>(QStringLiteral("m_FileIconOld"));
    m_FileIconNew = v->findChild<QLabel*>(QStringLiteral("m_FileIconNew"));
    m_LabelStatus = v->findChild<QLabel*>(QStringLiteral("m_LabelStatus"));
    m_LabelInfo1 = v->findChild<QLabel*>(QStringLiteral("m_LabelInfo1"));
    m_LabelInfo2 = v->findChild<QLabel*>(QStringLiteral("m_LabelInfo2"));
    m_LabelFileOld = v->findChild<QLabel*>(QStringLiteral("m_LabelFileOld"));
    m_LabelFileNew = v->findChild<QLabel*>(QStringLiteral("m_LabelFileNew"));
    addAllButton();
}

// Works from the frame Yes has at the start. With Yes at x 400 and 90 wide, the new button gets x
// 400 and Yes moves to 310.
void CDialogFileOverwrite::addAllButton()
{
    QAbstractButton* yes = getButton(DialogFlag::Yes);
    auto* bar = yes ? qobject_cast<CDialogBackgroundView*>(yes->parentWidget()) : nullptr;
    // Without a Yes button directly in such a bar nothing is added, and allButton() stays null.
    if (!bar)
        return;
    const QRect yesFrame = BottomLeft::fromTopLeft(yes->geometry(), bar->height());
    m_ButtonAll = newDialogButtonWithFrame(QRect(QPoint(), yesFrame.size()), 0, text("IDS_ALL"));
    m_ButtonAll->setObjectName(QStringLiteral("IDS_ALL"));
    connect(m_ButtonAll, &QPushButton::clicked, this, [this] { onButtonAll(); });
    bar->addAnchored(m_ButtonAll, yesFrame, CDialogBackgroundView::Anchor::BottomRight);
    bar->addAnchored(yes, yesFrame.translated(-yesFrame.width(), 0), CDialogBackgroundView::Anchor::BottomRight);
    // Tab order follows the buttons from left to right.
    QWidget::setTabOrder(yes, m_ButtonAll);
}

// The format is filled in two passes, the size first and the time into the result, so the text has
// to name them in that order.
QString CDialogFileOverwrite::modificationText(int64_t size, int64_t time)
{
    QString sizeText, timeText;
    FormatDatasizeString(size, sizeText);
    FormatDateTimeStringWithFormat(time, kTimeFormat, timeText);
    const QString format = text("IDS_MODIFICATION_STRING");
    return StringCustom::stringWithFormat(StringCustom::stringWithFormat(format, sizeText), timeText);
}

bool CDialogFileOverwrite::onDisplay()
{
    const bool shown = CDialogBase::onDisplay();
    // One picture serves both files, since it is chosen by the name and both share that.
    const QPixmap picture = ImageCustom::fileTypeIcon(m_strFileName, 32).pixmap(kFileIconSize, kFileIconSize);
    m_FileIconOld->setPixmap(picture);
    m_FileIconNew->setPixmap(picture);
    window()->setTitle(text("IDD_OVERWRITE_DLG"));
    m_LabelInfo1->setText(text("IDC_STATIC_REP1"));
    m_LabelInfo2->setText(text("IDC_STATIC_REP2"));
    // A name wider than a whole line loses its middle rather than running out of the window.
    const QString name = m_LabelStatus->fontMetrics().elidedText(StringCustom::justFileName(m_strFileName),
                                                                 Qt::ElideMiddle, m_LabelStatus->width());
    // The elided name alone fits one line; the words around it are what can push the text on to
    // the second.
    m_LabelStatus->setText(StringCustom::stringWithFormat(text("IDC_STATIC_LINE1"), name));
    m_LabelFileOld->setText(modificationText(m_FileSizeOld, m_FileTimeOld));
    m_LabelFileNew->setText(modificationText(m_FileSizeNew, m_FileTimeNew));
    return shown;
}

bool CDialogFileOverwrite::onButtonNo()
{
    // Set before the base class ends the dialog, so the flag is already right for whoever reacts
    // to the end.
    m_ButtonNoPressed = true;
    return CDialogBase::onButtonNo();
}

// Ends through the base class's Yes handler, so only the flag distinguishes it from a plain Yes.
// Nothing here clears the flag again: one dialog object serves one question.
bool CDialogFileOverwrite::onButtonAll()
{
    m_ButtonAllPressed = true;
    return CDialogBase::onButtonYes();
}
