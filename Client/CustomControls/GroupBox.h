#pragma once
// The group box of window layouts: a thin frame with the coloured title set into its top edge.
#include <QFont>
#include <QString>
#include <QWidget>

class CBox : public QWidget
{
    Q_OBJECT
public:
    // The gap in the top edge starts this far from the left and is the title's width plus kTitleGapExtra.
    static constexpr int kTitleGapStart = 10;
    static constexpr int kTitleGapExtra = 4;
    // The frame leaves this much room above the top edge for the title.
    static constexpr int kTitleRoom = 5;

    explicit CBox(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return m_title; }
    // Whether the title is shown at all; without it the frame is closed.
    void setTitleVisible(bool visible);
    bool isTitleVisible() const { return m_titleVisible; }
    QFont titleFont() const;

    static QColor titleColor();
    static QColor strokeColor();

    // The frame when a title is set into it, in widget coordinates.
    QRect classicBorderRect() const;
    // The title's width as the top edge's gap counts it.
    int titleWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    bool m_titleVisible = true;
};
