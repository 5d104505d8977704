/*
 * Builds the progress dialog's view and turns the figures of a copy into what its label and bar
 * show. The layout builder names the child widgets and the constructor finds them again by those
 * names, so both must use the same strings. The bar first gets its end through setMaxValue() and
 * then its values through setPosition(), which relies on the scaling chosen for the end. The text
 * comes from progressText(); while that has no usable rate it gives nothing, and the label keeps
 * what it showed before.
 */
#include "Client/Dialogs/DialogFileProgress.h"

#include "Client/CustomControls/CustomControls.h"
#include "Client/CustomControls/CustomViews.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>

#include <climits>

using namespace DialogKit;

namespace {

constexpr uint32_t kNoticeCell = 24;

CDialogBaseView* buildProgressView()
{
    auto* view = new CDialogBaseView;
    QLabel* text = label(view, "m_Label", nullptr);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for the name and the remaining time.
    text->setFixedHeight(text->fontMetrics().lineSpacing() * 2 + 4);
    QProgressBar* bar = CCustomControls::newEditProgressWithFrame(QRect()).release();
    // release() ends the smart pointer's ownership, so the view has to take the bar over as its
    // parent.
    bar->setParent(view);
    named(bar, "m_Progress");
    bar->setFixedHeight(14);

    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(16, 16, 16, 12);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(8);
    grid->addWidget(image(view, "m_ImageView", kSheetBitmap32, kNoticeCell), 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(text, 0, 1);
    grid->addWidget(bar, 1, 1);
    grid->setColumnStretch(1, 1);
    // The width is fixed before adjustSize(), so that the height is worked out for this width.
    view->setFixedWidth(440);
    view->adjustSize();
    return view;
}

}  // namespace

CDialogBaseView* CDialogFileProgress::loadProgressLayout()
{
    const QString name = QString::fromLatin1(kLayout);
    if (!hasLayout(name))
        registerLayout(name, buildProgressView);
    return loadLayout(name);
}

CDialogFileProgress::CDialogFileProgress()
    : CDialogBase(loadProgressLayout(),
                  Setup{QString::fromLatin1(kLayout), DialogFlag::Cancel, {}, DialogWindowFlag::Closable})
{
    const CDialogBaseView* v = view();
    m_Label = v->findChild<QLabel*>(QStringLiteral("m_Label"));
    m_Progress = v->findChild<QProgressBar*>(QStringLiteral("m_Progress"));
    m_ImageView = v->findChild<CImageView*>(QStringLiteral("m_ImageView"));
    // Gives the bar a range of 0 to 1 until the caller knows the real end.
    setMaxValue(0);
}

void CDialogFileProgress::setText(const QString& text)
{
    m_Label->setText(text);
}

void CDialogFileProgress::setMaxValue(uint32_t value)
{
    // An end of 3,000,000,000 is above INT_MAX and is halved once to 1,500,000,000. setPosition()
    // shifts by the same amount, which keeps the proportion, so the end has to be set before the
    // positions.
    m_Shift = 0;
    while ((value >> m_Shift) > uint32_t(INT_MAX))
        ++m_Shift;
    // A bar with an end of 0 would show a busy animation instead of a filled bar.
    m_Progress->setRange(0, std::max(1, int(value >> m_Shift)));
}

void CDialogFileProgress::setPosition(uint32_t value)
{
    // A position past the end is held at the maximum, because QProgressBar ignores a value outside
    // its range.
    m_Progress->setValue(std::min(m_Progress->maximum(), int(value >> m_Shift)));
}

std::optional<QString> CDialogFileProgress::progressText(const QString& name, uint32_t ticks, uint32_t startTicks,
                                                         uint64_t copied, uint64_t totalSize, bool moved)
{
    // A clock that went back counts like the first second.
    if (ticks <= startTicks)
        return std::nullopt;
    // Whole bytes per second; the check above keeps the divisor from being 0. 5,000,000 bytes in
    // 10 seconds give 500,000, and with 15,000,000 bytes to go the rest below is 30 seconds.
    const uint64_t rate = copied / (ticks - startTicks);
    if (rate == 0)
        return std::nullopt;
    QString text = StringCustom::newWithResourceKey(QLatin1String(moved ? "IDS_MOVING" : "IDS_COPYING"));
    // The comparison keeps the unsigned subtraction from wrapping once copied has passed
    // totalSize. A rest below one second becomes 0 and leaves out the second line.
    const uint64_t rest = copied < totalSize ? (totalSize - copied) / rate : 0;
    const QString file = StringCustom::justFileName(name);
    if (!file.isEmpty()) {
        // The dots of the resource text go before the name is added, so that those in the file
        // name stay.
        text.remove(QLatin1Char('.'));
        text += QLatin1Char(' ') + file;
    }
    if (rest > 0) {
        QString duration;
        FormatSecondsToTimeString(rest, duration);
        text += QLatin1Char('\n') + duration + QLatin1Char(' ') +
                StringCustom::newWithResourceKey(QStringLiteral("IDS_REMAINING"));
    }
    return text;
}

void CDialogFileProgress::setProgressText(const QString& name, uint32_t ticks, uint32_t startTicks, uint64_t copied,
                                          uint64_t totalSize, bool moved)
{
    if (const std::optional<QString> text = progressText(name, ticks, startTicks, copied, totalSize, moved))
        setText(*text);
}

void CDialogFileProgress::cancelOperation()
{
    // Set before the base runs, so that whatever the base sets off already reads the dialog as
    // cancelled. Nothing in the class clears the flag again.
    m_IsCanceled = true;
    CDialogBase::cancelOperation();
}

void CDialogFileProgress::abortModal(int code)
{
    m_IsCanceled = true;
    CDialogBase::abortModal(code);
}
