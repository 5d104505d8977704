#pragma once
// The headers of the calendar windows: the invitation header (150 high) of a meeting request and the
// notification header (200 high) of an answer, change or cancellation; and the task header (95 high)
// of the task window. Each is a form of labelled rows.
#include "Client/ClientContentViews/MessagePreviewFormDetailView.h"

#include <QStringList>

struct PreviewFormHeaderData;

class CMessagePreviewCalendarInviteDetailView : public CMessagePreviewFormDetailView
{
    Q_OBJECT
public:
    static constexpr int kHeight = 150;
    enum Tag : int {
        TagReceiveTime = 107,
        TagSender = 108,
        TagRequired = 109,
        TagOptional = 110,
        TagSubject = 111,
        TagLocation = 112,
        TagTime = 113,
        TagSeparator = 114,
    };
    explicit CMessagePreviewCalendarInviteDetailView(QWidget* parent = nullptr);
    // Fills the form from an appointment; other items change nothing.
    void initializeContentForMailItem(const PreviewFormHeaderData& item, int previewType);
};

class CMessagePreviewCalendarNotifyDetailView : public CMessagePreviewFormDetailView
{
    Q_OBJECT
public:
    static constexpr int kHeight = 200;
    enum Tag : int {
        TagTitle = 100,
        TagReceiveTime = 107,
        TagSender = 108,
        TagSubject = 111,
        TagLocation = 112,
        TagTime = 113,
        TagSeparator = 114,
        TagRecipients = 119,
        TagAccepted = 120,
        TagTentative = 121,
        TagDeclined = 122,
        TagSeparator2 = 123,
    };
    // The toolbar items an answered notification no longer offers.
    static QStringList answerButtonIdentifiers();

    explicit CMessagePreviewCalendarNotifyDetailView(QWidget* parent = nullptr);
    // Fills the form from an appointment (other items change nothing) and sets the keep flag when the
    // notification must stay when its window closes; it never clears it.
    void initializeContentForMailItem(const PreviewFormHeaderData& item, int previewType, bool* doNotDelete);
    // Whether the last notification shown leaves the window its answer buttons.
    bool keepsAnswerButtons() const { return m_keepsAnswerButtons; }

private:
    QString m_title;
    bool m_keepsAnswerButtons = true;
};

class CMessagePreviewTaskDetailView : public CMessagePreviewFormDetailView
{
    Q_OBJECT
public:
    static constexpr int kHeight = 95;
    enum Tag : int {
        TagSubject = 125,
        TagDueDate = 127,
        TagStatus = 129,
        TagSender = 131,
    };
    explicit CMessagePreviewTaskDetailView(QWidget* parent = nullptr);
    // Fills the form from a task; other items change nothing.
    void initializeContentForMailItem(const PreviewFormHeaderData& item, int previewType);
};
