#pragma once
// The plain-text body view: read-only in the reading pane, the body in the composer, with an
// optional right margin at a fixed number of characters that the profile keeps.
#include <QTextEdit>

class CMessageEditActions;

class CContentEditorTextView : public QTextEdit
{
    Q_OBJECT
public:
    explicit CContentEditorTextView(bool editable, QWidget* parent = nullptr);
    ~CContentEditorTextView() override;

    void setMessageEditDelegate(CMessageEditActions* delegate) { m_delegate = delegate; }
    CMessageEditActions* messageEditDelegate() const { return m_delegate; }

    void setEditable(bool editable);
    bool isEditable() const { return !isReadOnly(); }
    // The margin in characters; -1 when there is none.
    int charsPerLine() const { return m_charsPerLine; }
    QString stringReal() const { return toPlainText(); }
    // Switches the margin on (with the profile's margin) or off.
    void displayMarginDelimiter(bool on);
    // The width of the text for a margin of `characters` in `font`.
    static int calcTextViewWidth(const QFont& font, int characters);
    // The text broken into the lines the view shows, each ending in a line feed.
    QString getMarginDelimiterStr() const;
    // A new font for the text; refused (false) while a margin is on and the font is proportional.
    bool setEditorFont(const QFont& font);
    // The width of the text column while a margin is on; 0 without margin.
    int marginWidth() const { return m_charsPerLine > 0 ? lineWrapColumnOrWidth() : 0; }

    void setContinuousSpellCheckingEnabled(bool on);
    void setGrammarCheckingEnabled(bool on);
    void setAutomaticSpellingCorrectionEnabled(bool on);
    bool continuousSpellChecking() const { return m_spellUnderline; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool focusNextPrevChild(bool next) override;

private:
    void applyMarginWidth();
    bool mayChange();

    CMessageEditActions* m_delegate = nullptr;
    int m_charsPerLine = -1;
    bool m_lineVisible = true;
    bool m_saveSettings = true;
    bool m_spellUnderline = true;
};
