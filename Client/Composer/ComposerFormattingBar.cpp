/*
 * Builds a row of controls and turns clicks and choices into signals; the reverse path is
 * showState, which moves marks and pop-ups to match the caret without sending signals back. Object
 * names tie the two directions together: the constructor assigns them from the button table and
 * showState looks the buttons up by them. The tool buttons start disabled and wait for
 * enableFormattingButtons. At the end a helper turns CSS font values into the family and point
 * size that showState takes.
 */
#include "Client/Composer/ComposerFormattingBar.h"

#include "QVAPI/foundation/StringCategories.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// The on/off buttons and the plain buttons: object name, theme icon, label key, the editor command.
struct FormatButton
{
    // Also the key for button(), so a rename here has to be matched in showState's table and in
    // the constructor's strikeThrough test.
    const char* name;
    const char* icon;
    const char* key;
    const char* command;
    const char* fallback;  // shown without an icon theme (UTF-8)
    // False for a command that has no lasting state, such as Indent; the ones marked true are
    // those that showState sets a mark for.
    bool toggles;
};
constexpr FormatButton kFormatButtons[] = {
    {"bold", "format-text-bold", "IDM_FMT_BOLD", "Bold", "B", true},
    {"italic", "format-text-italic", "IDM_FMT_ITALIC", "Italic", "I", true},
    {"underline", "format-text-underline", "IDM_FMT_UNDERLINE", "Underline", "U", true},
    {"strikeThrough", "format-text-strikethrough", "IDM_FMT_STRIKETHRU", "StrikeThrough", "S", true},
    {"alignLeft", "format-justify-left", "IDM_FMT_ALIGNLEFT", "JustifyLeft", "\u2190", true},
    {"alignCenter", "format-justify-center", "IDM_FMT_CENTER", "JustifyCenter", "\u2194", true},
    {"alignRight", "format-justify-right", "IDM_FMT_ALIGNRIGHT", "JustifyRight", "\u2192", true},
    {"alignJustify", "format-justify-fill", "IDM_FMT_ALIGNJUSTIFY", "JustifyFull", "\u2261", true},
    {"orderedList", "format-list-ordered", "IDM_FMT_NUMBERS", "InsertOrderedList", "1.", true},
    {"unorderedList", "format-list-unordered", "IDM_FMT_BULLETS", "InsertUnorderedList", "\u2022", true},
    {"outdent", "format-indent-less", "IDM_FMT_DECREASE", "Outdent", "\u21E4", false},
    {"indent", "format-indent-more", "IDM_FMT_INCREASE", "Indent", "\u21E5", false},
};

// In ascending order; showState may add other sizes at run time, so the box can hold more entries
// than this.
constexpr int kSizes[] = {9, 10, 11, 12, 13, 14, 18, 24, 36, 48, 64, 72};

QToolButton* makeButton(QWidget* parent, const char* name, const char* icon, const char* key, const char* fallback)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    const QIcon themed = QIcon::fromTheme(QString::fromLatin1(icon));
    button->setIcon(themed);
    // Without an icon theme the button shows a short text instead of nothing.
    if (themed.isNull())
        button->setText(QString::fromUtf8(fallback));
    button->setToolTip(StringCustom::newWithResourceKey(QString::fromLatin1(key)));
    button->setAutoRaise(true);
    // The buttons follow the body's focus, so a click must not move the focus from the body to the
    // button.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

CComposerFormattingBar::CComposerFormattingBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formattingBar"));
    setFixedHeight(30);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 2);
    row->setSpacing(2);

    m_Family = new QFontComboBox(this);
    m_Family->setObjectName(QStringLiteral("fontFamily"));
    m_Family->setToolTip(StringCustom::newWithResourceKey(QStringLiteral("IDM_FMT_FONTNAME")));
    m_Family->setFocusPolicy(Qt::NoFocus);
    m_Family->setMaximumWidth(180);
    // Qt emits activated when the user picks an entry, even the current one again, but not for
    // setCurrentIndex; m_Showing is a second guard while showState changes the box.
    connect(m_Family, &QComboBox::activated, this, [this] {
        if (!m_Showing)
            Q_EMIT familyChosen(m_Family->currentText());
    });
    row->addWidget(m_Family);

    m_Size = new QComboBox(this);
    m_Size->setObjectName(QStringLiteral("fontSize"));
    m_Size->setToolTip(StringCustom::newWithResourceKey(QStringLiteral("IDM_FMT_FONTSIZE")));
    m_Size->setFocusPolicy(Qt::NoFocus);
    for (int size : kSizes)
        m_Size->addItem(QString::number(size));
    m_Size->setCurrentText(QStringLiteral("12"));
    connect(m_Size, &QComboBox::activated, this, [this] {
        // toInt gives 0 for text that is no number, so such an entry sends nothing.
        if (!m_Showing && m_Size->currentText().toInt() > 0)
            Q_EMIT sizeChosen(m_Size->currentText().toInt());
    });
    row->addWidget(m_Size);
    row->addSpacing(6);

    for (const FormatButton& b : kFormatButtons) {
        QToolButton* button = makeButton(this, b.name, b.icon, b.key, b.fallback);
        // A click flips the mark of a checkable button at once; the next showState then sets it to
        // what really holds at the caret.
        button->setCheckable(b.toggles);
        // The lambda keeps its own copy of the command, because the loop variable is gone by the
        // time of a click.
        const QString command = QString::fromLatin1(b.command);
        connect(button, &QToolButton::clicked, this, [this, command] { Q_EMIT commandChosen(command); });
        row->addWidget(button);
        // The colour sits between the type styles and the alignment, as in the formatting table.
        if (std::string_view(b.name) == "strikeThrough") {
            m_Colour = makeButton(this, "textColour", "format-text-color", "IDM_FMT_TEXTCOLOR", "A\u0332");
            connect(m_Colour, &QToolButton::clicked, this, &CComposerFormattingBar::openColourPanel);
            row->addWidget(m_Colour);
        }
    }
    row->addStretch(1);
    // Has to come after the loop, since it reaches just the buttons that exist by now.
    enableFormattingButtons(false);
}

// Null when no tool button has that name, so the result needs a check before use.
QToolButton* CComposerFormattingBar::button(const QString& name) const { return findChild<QToolButton*>(name); }

// Null before the first opening and again once a closed panel is deleted, because the QPointer
// clears itself.
QColorDialog* CComposerFormattingBar::colourPanel() const { return m_Panel.data(); }

void CComposerFormattingBar::enableFormattingButtons(bool enable)
{
    // Finds the buttons by type, so the colour button is included, while the two pop-ups are combo
    // boxes and keep their state.
    for (QToolButton* b : findChildren<QToolButton*>())
        b->setEnabled(enable);
}

void CComposerFormattingBar::showState(const ComposerFormattingState& state, const QString& family, int pointSize)
{
    const std::pair<const char*, bool> on[] = {
        {"bold", state.bold},           {"italic", state.italic},           {"underline", state.underline},
        {"strikeThrough", state.strikeThrough}, {"alignLeft", state.alignLeft}, {"alignCenter", state.alignCenter},
        {"alignRight", state.alignRight}, {"alignJustify", state.alignJustify}, {"orderedList", state.orderedList},
        {"unorderedList", state.unorderedList},
    };
    // setChecked does not emit clicked, so setting a mark here sends no command back to the body.
    for (const auto& [name, checked] : on)
        if (QToolButton* b = button(QString::fromLatin1(name)))
            b->setChecked(checked);

    m_Showing = true;
    if (!family.isEmpty()) {
        // MatchFixedString ignores case, so "arial" finds "Arial"; a family that is not installed
        // leaves the box as it was.
        const int index = m_Family->findText(family, Qt::MatchFixedString);
        if (index >= 0)
            m_Family->setCurrentIndex(index);
    }
    if (pointSize > 0) {
        const QString title = QString::number(pointSize);
        // The list is rebuilt as numbers, since sorted as text "9" would come after "72". With 16
        // at the caret it becomes 9 to 14, 16, 18 and so on, and the added size stays for later
        // calls.
        if (m_Size->findText(title) < 0) {
            QList<int> sizes;
            for (int i = 0; i < m_Size->count(); ++i)
                sizes.append(m_Size->itemText(i).toInt());
            sizes.append(pointSize);
            std::sort(sizes.begin(), sizes.end());
            m_Size->clear();
            for (int size : sizes)
                m_Size->addItem(QString::number(size));
        }
        // Comes after the rebuild, because clear() also drops the current entry.
        m_Size->setCurrentText(title);
    }
    m_Showing = false;
}

void CComposerFormattingBar::openColourPanel()
{
    // One panel, not waited for: the colour goes to the body when the user takes it.
    if (!m_Panel) {
        // The panel deletes itself on closing, so a later call builds a new one and connects it
        // once; a call while it is open just raises it.
        m_Panel = new QColorDialog(this);
        m_Panel->setObjectName(QStringLiteral("colourPanel"));
        m_Panel->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_Panel, &QColorDialog::colorSelected, this, [this](const QColor& colour) {
            if (colour.isValid())
                Q_EMIT colourChosen(colour);
        });
    }
    // open() returns at once, so the chosen colour arrives later through colorSelected, which is
    // not emitted when the user cancels.
    m_Panel->open();
    m_Panel->raise();
}

// For the families "Segoe UI", Arial and 16 pixels the result is Segoe UI and 12 points.
CaretFont caretFontFromCss(const QString& families, double pixels)
{
    CaretFont font;
    QString first = families.section(QLatin1Char(','), 0, 0).trimmed();
    // In a text of one character, front and back are the same character, so the length test keeps
    // a lone quote from counting as a pair.
    if (first.size() >= 2 && (first.front() == QLatin1Char('"') || first.front() == QLatin1Char('\''))
        && first.back() == first.front())
        first = first.mid(1, first.size() - 2);
    font.family = first;
    // Rounds to the nearest point: 13 pixels are 9.75 points and give 10. Pixels of zero or less
    // give 0, which showState takes as leaving the size box alone.
    font.points = pixels > 0 ? int(std::lround(pixels * 0.75)) : 0;
    return font;
}
