#pragma once
// The extended header of the reading pane, 98 high: the subject with the time at its right on the
// first line, then the sender, the recipients and the copy recipients as contact tokens.
#include "Client/ClientContentViews/MessagePreviewDetailView.h"

class CContactTokenField;
struct PreviewHeaderData;

class CMessagePreviewExtendedDetailView : public CMessagePreviewDetailView
{
    Q_OBJECT
public:
    static constexpr int kHeight = 98;

    enum Tag : int {
        TagSubject = 1,
        TagTime = 2,
        TagFromLabel = 3,
        TagFrom = 4,
        TagToLabel = 5,
        TagTo = 6,
        TagCopyLabel = 7,
        TagCopy = 8,
    };

    explicit CMessagePreviewExtendedDetailView(QWidget* parent = nullptr);

    // Fills the header for the item (the preview type is not looked at).
    void initializeContentForMailItem(const PreviewHeaderData& item, int previewType);
    // Empties the subject, the time and the three token fields and hides the copy row.
    void clearContent();

    CContactTokenField* tokenField(int tag) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void createControls();
    // The time at the right edge, the subject up to 5 points before it.
    void layoutFirstLine();
};
