#pragma once
// CToolbarItem: one item of a window toolbar (CToolbar). Its view (a toolbar button, a pop-up, an
// image item) is the action's default widget, which the toolbar shows; the item keeps its identifier,
// its labels, its tag and the operation it sends. Main thread only.
#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidgetAction>

// How an item's label is drawn when it is meant for the toolbar: light grey with a black shadow.
struct ToolbarLabelAttributes
{
    QColor foreground;
    QColor shadowColor;
    QPointF shadowOffset;  // bottom-left terms: y grows upwards
    qreal shadowBlurRadius = 0;
};

class CToolbarItem : public QWidgetAction
{
    Q_OBJECT
public:
    explicit CToolbarItem(QObject* parent = nullptr);
    explicit CToolbarItem(const QString& identifier, QObject* parent = nullptr);
    ~CToolbarItem() override;

    QString itemIdentifier() const { return m_Identifier; }

    // The label. Meant for the toolbar, it is drawn with labelAttributes(); `insertMenuItem` (on unless
    // said otherwise) then gives the item a menu form titled with the label that sends the item's
    // operation. Not meant for the toolbar, the plain text becomes the label and nothing else changes.
    void setLabel(const QString& label, bool labelForToolbar);
    void setLabel(const QString& label, bool labelForToolbar, bool insertMenuItem);
    QString label() const { return text(); }
    bool isLabelForToolbar() const { return m_LabelForToolbar; }
    const ToolbarLabelAttributes& labelAttributes() const { return m_Attribs; }

    // The text of the customisation palette.
    QString paletteLabel() const { return m_PaletteLabel; }
    void setPaletteLabel(const QString& label) { m_PaletteLabel = label; }

    int tag() const { return m_Tag; }
    void setTag(int tag) { m_Tag = tag; }

    // The view the toolbar shows; the item takes it over (a previous view is deleted).
    void setToolbarImageView(QWidget* view);
    QWidget* view() const { return defaultWidget(); }

    // The operation the item sends and its receiver (not owned). With a toolbar or button-bar button
    // as view they are the button's.
    void setTarget(QObject* target);
    QObject* target() const;
    void setAction(const QString& action);
    QString action() const;

    // The item's form in a menu; none unless a label set it or it was given. With a label that asked
    // for it, the form is brought up to the item's current operation first.
    QAction* menuFormRepresentation();
    // Takes the form over (a previous one is deleted).
    void setMenuFormRepresentation(QAction* form);

private:
    void makeMenuForm();

    QString m_Identifier;
    ToolbarLabelAttributes m_Attribs;
    bool mSameMenuAsLabel = true;
    bool m_LabelForToolbar = false;
    QString m_PaletteLabel;
    int m_Tag = 0;
    QPointer<QAction> m_MenuForm;
    QPointer<QObject> m_Target;
    QString m_Action;
};
