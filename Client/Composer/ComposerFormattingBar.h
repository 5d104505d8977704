#pragma once
// The composer's formatting bar over an HTML body: font family and size pop-ups, the text colour and
// the on/off buttons of the editing commands. It only says what the user chose; the composer runs
// the commands in the body and hands back the state at the caret.
#include "Client/Composer/ComposerKeys.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class QColorDialog;
class QComboBox;
class QFontComboBox;
class QToolButton;

class CComposerFormattingBar : public QWidget
{
    Q_OBJECT
public:
    explicit CComposerFormattingBar(QWidget* parent = nullptr);

    // The buttons follow the body's focus; the pop-ups stay usable and give the body the focus.
    void enableFormattingButtons(bool enable);
    // The state at the caret: the buttons' marks, the family and the size in points (an unknown
    // size joins the list, which stays in numerical order).
    void showState(const ComposerFormattingState& state, const QString& family, int pointSize);

    QToolButton* button(const QString& name) const;
    QFontComboBox* familyBox() const { return m_Family; }
    QComboBox* sizeBox() const { return m_Size; }
    QToolButton* colourButton() const { return m_Colour; }
    // The colour panel while it is open.
    QColorDialog* colourPanel() const;

Q_SIGNALS:
    // An editing command of the body ("Bold", "JustifyLeft", "Indent", ...).
    void commandChosen(const QString& command);
    void familyChosen(const QString& family);
    void sizeChosen(int points);
    void colourChosen(const QColor& colour);

private:
    void openColourPanel();

    QFontComboBox* m_Family = nullptr;
    QComboBox* m_Size = nullptr;
    QToolButton* m_Colour = nullptr;
    QPointer<QColorDialog> m_Panel;
    bool m_Showing = false;  // the pop-ups are being set to the caret's state, not chosen
};

// What the bar shows for the computed style at the caret: the first family of the CSS list without
// its quotes, and the size in whole points (CSS pixels are 3/4 of a point).
struct CaretFont
{
    QString family;
    int points = 0;
};
CaretFont caretFontFromCss(const QString& families, double pixels);
