/*
 * Collects a feed's address, name and priority. The setters fill members, onDisplay() copies these
 * into the controls, and onButtonOk() copies the results back once the base class has accepted.
 * The address takes a detour: onSubmit() has refusal() check it and leave the form to store in
 * m_strChecked, so onSubmit() must have succeeded before onButtonOk() reads that member. The
 * priority lives in two bits of m_dwFlags and appears as a slider position.
 */
#include "Client/Dialogs/DialogNewsTickerProp.h"

#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/News/RSSRecord.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSlider>
#include <QUrl>

#include <algorithm>

#include <cmath>

using namespace DialogKit;

namespace {

const QString kLayout = QStringLiteral("DialogNewsTickerProp");

struct Symbols
{
    uint32_t small;
    uint32_t big;
};
// Indexed by m_Type, one row each for the types 0, 1 and 2; a new type needs its row here to get
// pictures.
constexpr Symbols kSymbols[] = {{426, 72}, {427, 86}, {428, 95}};

CDialogBaseView* buildPropView()
{
    auto* view = new CDialogBaseView;
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(16, 16, 16, 12);
    grid->addWidget(named(new QLabel(view), "mLabelUrl"), 0, 0, 1, 3);
    auto* url = named(new QLineEdit(view), "mEditUrl");
    url->setMinimumWidth(320);
    grid->addWidget(url, 1, 0, 1, 3);
    grid->addWidget(label(view, "mLabelName", "IDC_RSS_LABEL"), 2, 0);
    grid->addWidget(named(new QLineEdit(view), "mEditName"), 2, 1, 1, 2);
    grid->addWidget(label(view, "mLabelPrio", "IDC_STATIC_PRIOR"), 3, 0);
    auto* slider = named(new QSlider(Qt::Horizontal, view), "mSliderPrio");
    grid->addWidget(slider, 3, 1, 1, 2);
    auto* steps = new QHBoxLayout;
    steps->addWidget(label(view, "mLabelPrioLow", "IDC_STATIC_LOW"));
    steps->addStretch();
    steps->addWidget(label(view, "mLabelPrioNormal", "IDC_STATIC_MEIDUM"));
    steps->addStretch();
    steps->addWidget(label(view, "mLabelPrioHigh", "IDC_STATIC_HIGH"));
    grid->addLayout(steps, 4, 1, 1, 2);
    grid->addWidget(label(view, "mLabelSymbol", "IDC_STATIC_SYMBOL"), 5, 0);
    grid->addWidget(named(new QLabel(view), "mImageSmall"), 5, 1);
    grid->addWidget(named(new QLabel(view), "mImageBig"), 5, 2);
    auto* refusal = named(new QLabel(view), "mLabelRefusal");
    refusal->setWordWrap(true);
    refusal->setTextFormat(Qt::PlainText);
    refusal->setStyleSheet(QStringLiteral("color: #b00020;"));
    // Room for a reason of two lines, kept empty until one is given.
    refusal->setMinimumHeight(2 * refusal->fontMetrics().lineSpacing() + 2);
    grid->addWidget(refusal, 6, 0, 1, 3);
    view->adjustSize();
    return view;
}

}  // namespace

CDialogBaseView* CDialogNewsTickerProp::loadPropLayout()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildPropView);
    return loadLayout(kLayout);
}

CDialogNewsTickerProp::CDialogNewsTickerProp()
    : CDialogBase(loadPropLayout(), Setup{kLayout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable})
{
    mLabelUrl = view()->findChild<QLabel*>(QStringLiteral("mLabelUrl"));
    mEditUrl = view()->findChild<QLineEdit*>(QStringLiteral("mEditUrl"));
    mEditName = view()->findChild<QLineEdit*>(QStringLiteral("mEditName"));
    mSliderPrio = view()->findChild<QSlider*>(QStringLiteral("mSliderPrio"));
    mImageSmall = view()->findChild<QLabel*>(QStringLiteral("mImageSmall"));
    mImageBig = view()->findChild<QLabel*>(QStringLiteral("mImageBig"));
    mLabelRefusal = view()->findChild<QLabel*>(QStringLiteral("mLabelRefusal"));
    // textEdited fires for the user's typing but not for setText(), so the reason disappears as
    // soon as the address is changed by hand.
    connect(mEditUrl, &QLineEdit::textEdited, mLabelRefusal, &QLabel::clear);
    window()->setTitle(text("IDD_NEWSTICKER_PROPS"));
    // The range is 0 to 200, with low at 0, normal at 100 and high at 200. Page and single steps
    // of 100 lead from one of these to the next.
    mSliderPrio->setRange(0, 2 * kSliderScale);
    mSliderPrio->setPageStep(kSliderScale);
    mSliderPrio->setSingleStep(kSliderScale);
    // Snapping waits for the release, so the handle follows the mouse freely during a drag.
    connect(mSliderPrio, &QSlider::sliderReleased, this, [this] { onPrioChanged(); });
}

// The low bit is tested first and wins if both are set: 0x60 gives 0, 0x20 gives 2, and neither
// bit gives 1.
int CDialogNewsTickerProp::sliderStepForFlags(int32_t flags)
{
    if (flags & kLowPriority)
        return 0;
    return (flags & kHighPriority) ? 2 : 1;
}

double CDialogNewsTickerProp::sliderValue() const
{
    return double(mSliderPrio->value()) / kSliderScale;
}

void CDialogNewsTickerProp::setSliderValue(double steps)
{
    // 1.4 becomes position 140, which onPrioChanged() then moves to 100. QSlider itself limits
    // positions outside its range.
    mSliderPrio->setValue(int(std::lround(steps * kSliderScale)));
    onPrioChanged();
}

void CDialogNewsTickerProp::onPrioChanged()
{
    // Rounds to the nearest step, halves upwards: position 149 gives floor(1.99) = 1 and goes to
    // 100, position 150 gives floor(2.0) = 2 and goes to 200.
    const double snapped = std::floor(sliderValue() + 0.5);
    mSliderPrio->setValue(int(snapped) * kSliderScale);
}

bool CDialogNewsTickerProp::onDisplay()
{
    const bool shown = CDialogBase::onDisplay();
    mEditName->setText(m_strEdit);
    mEditUrl->setText(m_strUrl);
    mLabelUrl->setText(m_strTitle);
    mSliderPrio->setValue(sliderStepForFlags(m_dwFlags) * kSliderScale);
    mEditName->setEnabled(!m_fDisableName);
    // The check keeps an unknown or negative type from indexing past the table; such a type shows
    // no pictures.
    if (m_Type >= 0 && m_Type < int32_t(std::size(kSymbols))) {
        mImageSmall->setPixmap(QPixmap::fromImage(CImageToolbar::newSymbolImageFromIndex(kSymbols[m_Type].small)));
        mImageBig->setPixmap(QPixmap::fromImage(CImageToolbar::newBitmap26FromIndex(kSymbols[m_Type].big)));
    } else {
        mImageSmall->clear();
        mImageBig->clear();
    }
    return shown;
}

// Works on the trimmed text and stops at the first reason found. Type 0 must be a web address; the
// other types only must not contain spaces or control characters. The length comes last because it
// applies to the stored form. `stored` is written only on success, so after a refusal it keeps its
// former content.
QString CDialogNewsTickerProp::refusal(int32_t type, const QString& text, QString* stored)
{
    const QString given = text.trimmed();
    if (given.isEmpty())
        return QStringLiteral("IDS_RSS_REFUSE_EMPTY");
    QString form = given;
    if (type == 0) {
        const QUrl url(given);
        // Text without a scheme yields an empty string here and is refused like a foreign scheme.
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            return QStringLiteral("IDS_RSS_REFUSE_SCHEME");
        if (url.host().isEmpty())
            return QStringLiteral("IDS_RSS_REFUSE_HOST");
        // The record holds 8-bit text: the address is kept in its encoded form.
        form = QString::fromLatin1(url.toEncoded());
    } else if (std::any_of(given.begin(), given.end(), [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; })) {
        // Blanks at the ends are already trimmed, so "a b" is refused while " ab " passes as "ab".
        return QStringLiteral("IDS_RSS_REFUSE_SPACE");
    }
    // Counts the bytes of the converted form, not the typed characters: a space in an address has
    // become %20 and takes three. A text of exactly kMaxTextBytes still fits.
    if (StringCustom::cStringUsingDOSLatinEncoding(form).size() > TDGRSSREC::kMaxTextBytes)
        return QStringLiteral("IDS_RSS_REFUSE_LONG");
    if (stored)
        *stored = form;
    return {};
}

bool CDialogNewsTickerProp::onSubmit()
{
    const QString why = refusal(m_Type, mEditUrl->text(), &m_strChecked);
    if (why.isEmpty()) {
        mLabelRefusal->clear();
        return CDialogBase::onSubmit();
    }
    // refusal() returns a resource key, which is turned into the displayed text here.
    mLabelRefusal->setText(text(why.toLatin1().constData()));
    mEditUrl->setFocus();
    // With everything selected, the next typing or pasting replaces the refused address.
    mEditUrl->selectAll();
    return false;
}

bool CDialogNewsTickerProp::onButtonOk()
{
    const bool result = CDialogBase::onButtonOk();
    // A refused address keeps the dialog open and the given values as they were.
    if (!result)
        return result;
    // Snaps once more in case the slider rests between two steps, so the step below is exactly 0,
    // 1 or 2.
    onPrioChanged();
    const int step = int(std::lround(sliderValue()));
    // Both bits are cleared first so that at most one is set afterwards: 0x41 with step 2 becomes
    // 0x01, then 0x21. Step 1 leaves both clear.
    m_dwFlags &= ~(kHighPriority | kLowPriority);
    if (step == 2)
        m_dwFlags |= kHighPriority;
    else if (step == 0)
        m_dwFlags |= kLowPriority;
    // Takes the trimmed and, for type 0, encoded form rather than the field's raw text; the name
    // below is taken exactly as typed.
    m_strUrl = m_strChecked;
    m_strEdit = mEditName->text();
    return result;
}
