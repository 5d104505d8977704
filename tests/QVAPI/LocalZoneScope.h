#pragma once
// Runs a test in a chosen process time zone and default locale, and restores both afterwards.
#include <QByteArray>
#include <QLocale>
#include <QtGlobal>

#include <ctime>

class LocalZoneScope
{
public:
    explicit LocalZoneScope(const char* tz, const QLocale& locale = QLocale(QLocale::English, QLocale::UnitedStates))
        : m_hadTz(qEnvironmentVariableIsSet("TZ")), m_oldTz(qgetenv("TZ")), m_oldLocale(QLocale())
    {
        qputenv("TZ", tz);
        tzset();
        QLocale::setDefault(locale);
    }
    ~LocalZoneScope()
    {
        if (m_hadTz)
            qputenv("TZ", m_oldTz);
        else
            qunsetenv("TZ");
        tzset();
        QLocale::setDefault(m_oldLocale);
    }
    LocalZoneScope(const LocalZoneScope&) = delete;
    LocalZoneScope& operator=(const LocalZoneScope&) = delete;

private:
    bool m_hadTz;
    QByteArray m_oldTz;
    QLocale m_oldLocale;
};

// Runs the body with the process in another time zone (the default locale unchanged), then restores it.
template <class F>
void inZone(const char* zone, F body)
{
    LocalZoneScope scope(zone, QLocale());
    body();
}
