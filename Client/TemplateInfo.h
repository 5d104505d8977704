/*
 * Carries an editor template's settings as plain values; the setters store what they get without
 * checking it.
 */
#pragma once
// The settings of an editor template, filled and read by the message editor.
#include <QRectF>
#include <QString>

#include <cstdint>

class CTemplateInfo
{
public:
    // The texts are handed out as references into this object: they must not outlive it, and a
    // later setter call changes what they show.
    const QString& subject() const { return m_strSubject; }
    void setSubject(const QString& text) { m_strSubject = text; }
    const QString& sendService() const { return m_strSendService; }
    void setSendService(const QString& text) { m_strSendService = text; }
    const QString& cursorID() const { return m_strCursorID; }
    void setCursorID(const QString& text) { m_strCursorID = text; }
    const QString& templateFile() const { return m_strTemplateFile; }
    void setTemplateFile(const QString& text) { m_strTemplateFile = text; }
    const QString& templateURL() const { return m_strTemplateURL; }
    void setTemplateURL(const QString& text) { m_strTemplateURL = text; }
    QRectF margins() const { return m_rcMargins; }
    void setMargins(const QRectF& margins) { m_rcMargins = margins; }
    int32_t focus() const { return m_nFocus; }
    void setFocus(int32_t focus) { m_nFocus = focus; }

private:
    QString m_strSubject;
    QString m_strSendService;
    QString m_strCursorID;
    QString m_strTemplateFile;
    QString m_strTemplateURL;
    // Starts as a null rectangle, with position and size all 0, so unset margins cannot be told
    // from margins set to zero.
    QRectF m_rcMargins;
    int32_t m_nFocus = 0;
};
