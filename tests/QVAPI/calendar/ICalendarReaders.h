#pragma once
// Reads iCalendar texts with independent readers (python3-icalendar and python3-dateutil, run by
// icalendar_check.py next to this file) and gives back what they saw, one JSON object per text.
#include "support/TestPaths.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <map>

#include <gtest/gtest.h>

struct ICalendarText
{
    QByteArray text;
    QString window;  // wall-clock YYYYMMDDTHHMMSS that ends the expansion; empty: no bound
};

// Runs the readers over the texts (named by key). A missing reader is a failure, never a skip: the
// test command installs them.
inline QJsonObject readWithICalendarReaders(const std::map<QString, ICalendarText>& texts)
{
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    for (const auto& [name, t] : texts) {
        QFile ics(dir.filePath(name + QStringLiteral(".ics")));
        EXPECT_TRUE(ics.open(QIODevice::WriteOnly));
        ics.write(t.text);
        if (!t.window.isEmpty()) {
            QFile window(dir.filePath(name + QStringLiteral(".window")));
            EXPECT_TRUE(window.open(QIODevice::WriteOnly));
            window.write(t.window.toLatin1());
        }
    }
    // The distribution's interpreter: the readers are its packages.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                              : QStringLiteral("python3");
    QProcess p;
    p.start(python, {qorvelSourceDir() + QStringLiteral("/tests/QVAPI/calendar/icalendar_check.py"), dir.path()});
    EXPECT_TRUE(p.waitForFinished(60000));
    const QByteArray out = p.readAllStandardOutput();
    EXPECT_NE(p.exitCode(), 2) << "the iCalendar readers are not installed: " << out.constData();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError)
        << out.constData() << p.readAllStandardError().constData();
    return doc.object();
}
