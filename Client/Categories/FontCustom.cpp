#include "Client/Categories/FontCustom.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSet>
#include <QStringList>

#include <fontconfig/fontconfig.h>

#include <future>
#include <mutex>
#include <thread>

namespace FontCustom {

namespace {

constexpr const char* kDefault = "Lucida Grande";
constexpr const char* kDefaultBold = "Lucida Grande Bold";
constexpr const char* kPreviewSubject = "Tahoma Bold";
constexpr const char* kFixedWidth = "Andale Mono";

// The names the programs use and what stands in for them (fonts-dejavu-core).
struct Alias
{
    const char* name;
    const char* family;
    // A Qt substitution replaces only the family, so boldness is kept here and applied by
    // fontWithName.
    bool bold;
};
constexpr Alias kAliases[] = {
    {kDefault, "DejaVu Sans", false},
    {kDefaultBold, "DejaVu Sans", true},
    {kPreviewSubject, "DejaVu Sans", true},
    {kFixedWidth, "DejaVu Sans Mono", false},
};

// The match is exact and case-sensitive, unlike the check in installed().
const Alias* findAlias(const QString& name)
{
    for (const Alias& alias : kAliases)
        if (name == QLatin1String(alias.name))
            return &alias;
    return nullptr;
}

void registerSubstitutions()
{
    // Substitutions are global to the process, so one registration serves every font made later.
    static std::once_flag once;
    std::call_once(once, [] {
        for (const Alias& alias : kAliases)
            QFont::insertSubstitution(QString::fromLatin1(alias.name), QString::fromLatin1(alias.family));
    });
}

// Every control asks for a font, and listing the font database's families each time cost the
// window's first screen milliseconds.
struct InstalledFamilies
{
    std::mutex lock;
    // Family names are case-folded, and a question must be folded the same way.
    QSet<QString> folded;
    // False makes the next question list the families again.
    bool read = false;
    bool watched = false;
};

InstalledFamilies& installedFamilies()
{
    static InstalledFamilies f;
    return f;
}

// Guards configurationRead, which stays invalid until readConfigurationAhead is called.
std::mutex configurationLock;
std::shared_future<void> configurationRead;

void awaitConfiguration()
{
    std::shared_future<void> read;
    {
        std::lock_guard guard(configurationLock);
        // The shared future is copied so that the wait happens without holding the lock. If no
        // read was started, there is nothing to wait for.
        read = configurationRead;
    }
    if (read.valid())
        read.wait();
}

bool installed(const QString& family)
{
    InstalledFamilies& f = installedFamilies();
    std::lock_guard guard(f.lock);
    if (!f.read)
        awaitConfiguration();
    // The connection is made once, and before the families are listed, so that a later change is
    // not missed. Until an application object exists, each question tries again.
    if (!f.watched) {
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            f.watched = true;
            QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app, [] {
                InstalledFamilies& changed = installedFamilies();
                std::lock_guard again(changed.lock);
                changed.read = false;
            });
        }
    }
    if (!f.read) {
        f.folded.clear();
        for (const QString& name : QFontDatabase::families())
            f.folded.insert(name.toCaseFolded());
        // Without an application to tell of changes, the list is read again at the next question.
        f.read = f.watched;
    }
    return f.folded.contains(family.toCaseFolded());
}

}  // namespace

void readConfigurationAhead()
{
    std::lock_guard guard(configurationLock);
    // The future stays valid once set, so a second call starts no second thread.
    if (configurationRead.valid())
        return;
    std::packaged_task<void()> task([] { FcInit(); });
    // The future has to be taken before the task is moved into the thread. Unlike one from
    // std::async, it does not block in its destructor, so the detached thread does not hold up
    // exit.
    configurationRead = task.get_future().share();
    std::thread(std::move(task)).detach();
}

QString aliasFamily(const QString& name)
{
    const Alias* alias = findAlias(name);
    return alias ? QString::fromLatin1(alias->family) : name;
}

std::optional<QFont> fontWithName(const QString& name, qreal pointSize)
{
    if (!installed(name) && !installed(aliasFamily(name)))
        return std::nullopt;
    registerSubstitutions();
    QFont font(name);
    font.setPointSizeF(pointSize);
    const Alias* alias = findAlias(name);
    if (alias && alias->bold)
        font.setBold(true);
    return font;
}

std::optional<QFont> getDefaultFontWithSize(qreal pointSize) { return fontWithName(QString::fromLatin1(kDefault), pointSize); }
std::optional<QFont> getDefaultBoldFontWithSize(qreal pointSize) { return fontWithName(QString::fromLatin1(kDefaultBold), pointSize); }
std::optional<QFont> getDefaultFont() { return getDefaultFontWithSize(12); }
std::optional<QFont> getDefaultFontBold() { return getDefaultBoldFontWithSize(12); }

// Gives a font in every case: the application's own font, set to 12 points, stands in when the
// default is not available.
QFont bodyTextFont()
{
    QFont font = getDefaultFont().value_or(QApplication::font());
    if (!getDefaultFont())
        font.setPointSizeF(12);
    return font;
}

std::optional<QFont> getDefaultFontWithControlSize(unsigned controlSize)
{
    switch (controlSize) {
    case 1:  // small
        return getDefaultFontWithSize(11);
    case 2:  // mini
        return getDefaultFontWithSize(10);
    // Control size 0 and values above 2 take the regular 12 points.
    default:
        return getDefaultFontWithSize(12);
    }
}

std::optional<QFont> getPreviewSubjectFont() { return fontWithName(QString::fromLatin1(kPreviewSubject), 13); }
std::optional<QFont> getDefaultFixedWidthFont() { return fontWithName(QString::fromLatin1(kFixedWidth), 13); }

// Only the sender changes once viewed, from bold to regular; subject, preview and date use the
// same font either way.
std::optional<QFont> MGM_Sender() { return getDefaultBoldFontWithSize(13); }
std::optional<QFont> MGM_SenderViewed() { return getDefaultFontWithSize(13); }
std::optional<QFont> MGM_Subject() { return getDefaultFontWithSize(12); }
std::optional<QFont> MGM_SubjectViewed() { return getDefaultFontWithSize(12); }
std::optional<QFont> MGM_Preview() { return getDefaultFontWithSize(12); }
std::optional<QFont> MGM_PreviewViewed() { return getDefaultFontWithSize(12); }
std::optional<QFont> MGM_Date() { return getDefaultFontWithSize(11); }
std::optional<QFont> MGM_DateViewed() { return getDefaultFontWithSize(11); }

// Compares the requested family name, not the one drawn. The preview subject font, "Tahoma Bold"
// at 13 points, gives 13 * -0.17 = -2.21; other families give 0.
float getPostionYOffsetForFont(const QFont& font)
{
    const QString name = font.family();
    if (name == QLatin1String("Tahoma") || name == QLatin1String("Tahoma Bold"))
        return float(font.pointSizeF() * -0.17);
    return 0.0f;
}

}  // namespace FontCustom
