/*
 * Takes one window through three states: the explanation, the running uninstallation and the
 * result. onButtonOk() switches to the progress view and starts the TaskManager, whose answer
 * comes later from the event loop and leads to endView() or uninstallFailed(). The cancel button
 * serves all three states; the tag it gets when the work starts decides whether a press asks first
 * or ends the program at once. The constructor finds the widgets again by the object names the
 * layout builder gave them, so both places must use the same names.
 */
#include "Uninstaller/UninstallDialogController.h"

#include "Client/Categories/FontCustom.h"
#include "Client/Categories/ViewCustom.h"
#include "Client/CustomControls/CustomControls.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Platform/BottomLeft.h"
#include "Platform/ResourceTable.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {

// The height is also the base for turning the bottom-left rectangles below around: the title at y
// 206 with height 30 ends up 260 - 206 - 30 = 24 below the top edge.
constexpr QSize kViewSize(520, 260);
// The cancel button's tag once its next press ends the program.
constexpr int kEndsProgramTag = 1;

// The view becomes the parent and so the owner of the widget, which is why callers pass released
// or bare pointers. The object name is what findChild() looks for later.
template <class W>
W* place(CDialogBaseView* view, W* widget, const QRect& bottomLeft, const char* outlet)
{
    widget->setParent(view);
    widget->setGeometry(BottomLeft::toTopLeft(bottomLeft, kViewSize.height()));
    widget->setObjectName(QString::fromLatin1(outlet));
    return widget;
}

QLabel* wrappingLabel()
{
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

CDialogBaseView* buildUninstallLayout()
{
    auto* view = new CDialogBaseView;
    view->resize(kViewSize);
    place(view, CCustomControls::newLabelWithFrame(QRect()).release(), QRect(24, 206, 472, 30), "titleTextLabel");
    place(view, wrappingLabel(), QRect(24, 104, 472, 94), "descriptionTextLabel");
    QProgressBar* progress =
        place(view, CCustomControls::newEditProgressWithFrame(QRect()).release(), QRect(24, 72, 472, 18), "progressBar");
    // Hidden explicitly, so that showing the view does not show it; uninstallingView() brings it
    // out. The end label below is treated the same way until finishedView().
    progress->hide();
    QLabel* end = place(view, wrappingLabel(), QRect(24, 12, 472, 54), "endTextLabel");
    end->hide();
    return view;
}

// The builder is registered under the layout's name once, but each call returns a newly built view
// that the caller takes over.
CDialogBaseView* uninstallLayout()
{
    const QString name = QString::fromLatin1(UninstallDialogController::kLayout);
    if (!CDialogBase::hasLayout(name))
        CDialogBase::registerLayout(name, buildUninstallLayout);
    return buildUninstallLayout();
}

// The button takes the width its text needs; its right edge stays where it is.
void sizeToFit(QAbstractButton* button)
{
    // Taken before the geometry changes. With x 400 and width 80 the right edge is 480; a text
    // that needs 110 moves x to 370.
    const int right = button->x() + button->width();
    const int width = std::max(button->sizeHint().width(), button->minimumSizeHint().width());
    button->setGeometry(right - width, button->y(), width, button->height());
}

}  // namespace

// Holds the keys used in this file, including the two handed to the message box. A newly used key
// belongs here too.
const QStringList& UninstallDialogController::textKeys()
{
    static const QStringList keys = {
        QStringLiteral("NEXT_STEP"),         QStringLiteral("CANCEL"),           QStringLiteral("UNINSTALLER"),
        QStringLiteral("UINIT_F"),           QStringLiteral("UINIT_INFO_F"),     QStringLiteral("UUNINST_CLIENT_CLOSE"),
        QStringLiteral("UUNINST_INFO_F"),    QStringLiteral("CANCEL_SETUP_INFO"), QStringLiteral("COMPLETE"),
        QStringLiteral("UFINISHED"),         QStringLiteral("UFINISHED_INFO_F"), QStringLiteral("UFINISHED_INFO2_F"),
        QStringLiteral("UFINISHED_FAILED")};
    return keys;
}

QString UninstallDialogController::text(const char* key)
{
    const QString found = ResourceTable::lookup(QString::fromLatin1(key));
    // A null result of the lookup is replaced, so callers do not get a null string.
    return found.isNull() ? QStringLiteral("") : found;
}

// The task manager must not be null, as it is used unchecked here and later. This dialog owns it
// and is at the same time its delegate.
UninstallDialogController::UninstallDialogController(std::unique_ptr<TaskManager> taskManager)
    : CDialogBase(uninstallLayout(),
                  Setup{QString::fromLatin1(kLayout),
                        DialogFlag::OK | DialogFlag::Cancel,
                        {{DialogFlag::OK, text("NEXT_STEP")}, {DialogFlag::Cancel, text("CANCEL")}},
                        0}),
      task(std::move(taskManager)),
      m_Exit([](int status) { QCoreApplication::exit(status); })
{
    window()->setWindowTitle(text("UNINSTALLER"));
    task->setDelegate(this);
    mtitleTextLabel = view()->findChild<QLabel*>(QStringLiteral("titleTextLabel"));
    mdescriptionTextLabel = view()->findChild<QLabel*>(QStringLiteral("descriptionTextLabel"));
    mendTextLabel = view()->findChild<QLabel*>(QStringLiteral("endTextLabel"));
    mprogressBar = view()->findChild<QProgressBar*>(QStringLiteral("progressBar"));
    QPalette palette = mtitleTextLabel->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3));
    mtitleTextLabel->setPalette(palette);
    // Without that font the application's own font is used, bold and in the same size of 18
    // points.
    if (const auto font = FontCustom::fontWithName(QStringLiteral("Lucida Grande Bold"), 18)) {
        mtitleTextLabel->setFont(*font);
    } else {
        QFont bold = QApplication::font();
        bold.setBold(true);
        bold.setPointSizeF(18);
        mtitleTextLabel->setFont(bold);
    }
    // Comes last because it fills the labels and the bar that were looked up above.
    awakeFromNib();
}

UninstallDialogController::~UninstallDialogController() = default;

void UninstallDialogController::awakeFromNib()
{
    mtitleTextLabel->setText(text("UINIT_F"));
    mdescriptionTextLabel->setText(text("UINIT_INFO_F"));
    mprogressBar->setRange(0, 100);
    mprogressBar->setValue(0);
}

void UninstallDialogController::refreshTheProgressBar(double value)
{
    // The fraction is cut off, so 99.9 shows as 99. QProgressBar ignores values outside the range
    // set in awakeFromNib().
    mprogressBar->setValue(int(value));
}

// Looks the buttons up on first use and keeps them; until then startButton() and cancelButton()
// answer null. Methods that touch the buttons call this first.
void UninstallDialogController::getButtonOnView()
{
    if (m_StartButton || m_CancelButton)
        return;
    m_StartButton = getButton(DialogFlag::OK);
    m_CancelButton = getButton(DialogFlag::Cancel);
}

bool UninstallDialogController::clientApplicationIsRunning()
{
    return task->client().isRunning();
}

bool UninstallDialogController::onButtonOk()
{
    // The question appears only while the client runs. Any answer but OK leaves the dialog
    // unchanged, so the user can press the button again.
    if (clientApplicationIsRunning()
        && PelquinMessageBox(window(), QStringLiteral("UUNINST_CLIENT_CLOSE"), 6) != DialogResult::OK)
        return false;
    uninstallingView();
    startTheUninstalling();
    return false;
}

// Hiding the start button keeps a second run from being started, and the disabled cancel button
// keeps the program from being ended through it while the work goes on.
void UninstallDialogController::uninstallingView()
{
    getButtonOnView();
    m_StartButton->hide();
    mprogressBar->show();
    m_CancelButton->setText(text("CANCEL"));
    sizeToFit(m_CancelButton);
    m_CancelButton->setEnabled(false);
    // Set while the button is disabled, so it first matters once finishedView() enables the button
    // again.
    ViewCustom::setTag(m_CancelButton, kEndsProgramTag);
    mdescriptionTextLabel->setText(text("UUNINST_INFO_F"));
}

void UninstallDialogController::startTheUninstalling()
{
    task->Start([this](bool succeeded) {
        if (succeeded)
            endView();
        else
            uninstallFailed();
    });
}

// Success and failure get the same title, end text and button; only the description tells them
// apart.
void UninstallDialogController::finishedView(const char* descriptionKey)
{
    getButtonOnView();
    m_CancelButton->setText(text("COMPLETE"));
    m_CancelButton->setEnabled(true);
    // Has to follow setText(), since the width is worked out from the new text.
    sizeToFit(m_CancelButton);
    mprogressBar->hide();
    mdescriptionTextLabel->setText(text(descriptionKey));
    mtitleTextLabel->setText(text("UFINISHED"));
    mendTextLabel->setText(text("UFINISHED_INFO2_F"));
    mendTextLabel->show();
}

void UninstallDialogController::endView()
{
    finishedView("UFINISHED_INFO_F");
}

void UninstallDialogController::uninstallFailed()
{
    finishedView("UFINISHED_FAILED");
}

bool UninstallDialogController::onButtonCancel()
{
    // Needed here as well, because the user may cancel before the start button was ever pressed,
    // when the pointers are still null.
    getButtonOnView();
    if (ViewCustom::tag(m_CancelButton) == kEndsProgramTag) {
        closeUninstaller();
        return false;
    }
    if (PelquinMessageBox(window(), QStringLiteral("CANCEL_SETUP_INFO"), 6) == DialogResult::OK)
        closeUninstaller();
    return false;
}

// With an empty exit action this does nothing.
void UninstallDialogController::closeUninstaller()
{
    if (m_Exit)
        m_Exit(0);
}
