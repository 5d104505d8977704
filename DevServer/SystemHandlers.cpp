// Users, server values, paths, the working folder, rights and names of a kind (What 17, 19, 23, 24,
// 35, 81, 82, 87, 180, 181, 196 and 199/35). System records are answered in SystemRecordHandlers.cpp,
// display-column data in ColumnDataHandlers.cpp.
#include "DevServer/SystemRequests.h"
#include "DevServer/ArchiveRights.h"
#include "DevServer/ClientPaths.h"
#include "DevServer/Archives.h"
#include "QVAPI/connection/Operations.h"
#include "DevServer/DevServer.h"
#include "DevServer/Handlers.h"
#include "DevServer/RecurrenceAnswers.h"
#include "QVAPI/remote/SendRec.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <optional>

using namespace DevSystemRequests;

namespace {

// The added slash keeps a folder from matching a longer sibling: "user/1A" contains "user/1A/x"
// but not "user/1AB". The folder must come without a closing slash, as localPath gives it.
bool isWithin(const QString& local, const QString& folder)
{
    return local.compare(folder, Qt::CaseInsensitive) == 0 ||
           local.startsWith(folder + QLatin1Char('/'), Qt::CaseInsensitive);
}

// ---------------------------------------------------------------------------------------------
// Users and server values

void answerUserName(DevSession& session, TRequestPacket& request)
{
    // The handlers for requests check the logon first and stop if it fails, before they touch the
    // session's user or start a reply. A new handler here needs the same step.
    if (!requireLogon(session, request))
        return;
    // A logged-on user who is no longer in the configuration gets an empty name, not a refusal.
    const DevUser* user = session.server().config().findUser(session.userId);
    TRequestPacket reply = startReply(session, request);
    setReplyData(reply, StringCustom::cStringUsingDOSLatinEncoding(user ? user->login : QString()));
    session.sendReply(reply);
}

// Groups and users are looked up by the same id, groups first, so a group hides a user with an
// equal number. A user is answered with the display name here, whereas answerUserName sends the
// login.
void answerGroupName(DevSession& session, TRequestPacket& request)
{
    if (!requireLogon(session, request))
        return;
    const ServerConfig& cfg = session.server().config();
    QString name;
    if (const DevGroup* group = cfg.findGroup(request.GID()))
        name = group->name;
    else if (const DevUser* user = cfg.findUser(request.GID()))
        name = user->displayName;
    else
        return refuse(session, request, QStringLiteral("no group or user %1").arg(request.GID()));
    TRequestPacket reply = startReply(session, request);
    setReplyData(reply, StringCustom::cStringUsingDOSLatinEncoding(name));
    session.sendReply(reply);
}

void answerUserOptions(DevSession& session, TRequestPacket& request)
{
    if (!requireLogon(session, request))
        return;
    const DevUser* user = session.server().config().findUser(session.userId);
    TRequestPacket reply = startReply(session, request);
    // The rights go out as a 32-bit value at the start of the reply data; a user missing from the
    // configuration has 0.
    wire::put32(reply.Data(), 0, user ? user->rights : 0);
    session.sendReply(reply);
}

void answerLong(DevSession& session, TRequestPacket& request)
{
    if (!requireLogon(session, request))
        return;
    const ServerConfig& cfg = session.server().config();
    int32_t value = 0;
    // The function number selects the value. An unknown one is refused before a reply is started,
    // so the client can tell it from a value that happens to be 0.
    switch (request.FuncNr()) {
    case 5:
        value = cfg.serverSettings;
        break;
    case 8:
        value = cfg.minClientVIntern;
        break;
    default:
        return refuse(session, request, QStringLiteral("no server value %1").arg(request.FuncNr()));
    }
    TRequestPacket reply = startReply(session, request);
    wire::put32(reply.Data(), 0, uint32_t(value));
    session.sendReply(reply);
}

void answerLongWithParameters(DevSession& session, TRequestPacket& request)
{
    if (!requireLogon(session, request))
        return;
    if (request.FuncNr() != 11)
        return refuse(session, request, QStringLiteral("no server value %1 with parameters").arg(request.FuncNr()));
    TRequestPacket reply = startReply(session, request);
    // This request carries its two parameters in the flag fields instead of the data. The casts
    // keep their bit patterns when a value is negative.
    wire::put32(reply.Data(), 0, recurrenceTimeAnswer(uint32_t(request.Flags()), uint32_t(request.ExtFlags())));
    session.sendReply(reply);
}

void answerPath(DevSession& session, TRequestPacket& request, const QString& path)
{
    // An empty path is how the callers say that the number is unknown. The logon is not checked
    // here, so each caller has to do that first.
    if (path.isEmpty())
        return refuse(session, request, QStringLiteral("no path %1").arg(request.FuncNr()));
    TRequestPacket reply = startReply(session, request);
    setReplyData(reply, StringCustom::cStringUsingDOSLatinEncoding(path));
    session.sendReply(reply);
}

void answerApiPath(DevSession& session, TRequestPacket& request)
{
    // Number 0 is the one API path; any other passes an empty string on and ends in the refusal of
    // answerPath.
    if (requireLogon(session, request))
        answerPath(session, request, request.FuncNr() == 0 ? session.server().store().apiPath() : QString());
}

void answerSysPath(DevSession& session, TRequestPacket& request)
{
    if (requireLogon(session, request))
        answerPath(session, request, session.server().store().sysPath(request.FuncNr()));
}

// ---------------------------------------------------------------------------------------------
// The working folder, rights and ownership

void answerSetCwd(DevSession& session, TRequestPacket& request)
{
    if (!requireLogon(session, request))
        return;
    const auto bytes = dataText(request, 0);
    if (!bytes)
        return refuse(session, request, QStringLiteral("working folder without terminator"));
    DevStore& store = session.server().store();
    // Empty text clears the working folder, while text without its terminator was refused above.
    if (bytes->isEmpty()) {
        session.cwd.clear();
    } else {
        const auto local = clientLocalPath(store, *bytes, session.cwd);
        // The path has to name an existing folder. session.cwd is assigned after this test, so a
        // refused request leaves the previous working folder in force.
        if (!local || !QFileInfo(*local).isDir())
            return refuse(session, request, QStringLiteral("no folder %1").arg(QString::fromLatin1(*bytes)));
        // Converting back from the local path stores an absolute server path with the spelling
        // found on disk, whatever form the client sent.
        session.cwd = store.serverPath(*local);
    }
    TRequestPacket reply = startReply(session, request);
    session.sendReply(reply);
}

void answerGetCwd(DevSession& session, TRequestPacket& request)
{
    if (!requireLogon(session, request))
        return;
    TRequestPacket reply = startReply(session, request);
    // A cleared working folder is answered with an empty string, not refused.
    setReplyData(reply, StringCustom::cStringUsingDOSLatinEncoding(session.cwd));
    session.sendReply(reply);
}

uint32_t rightsOn(DevSession& session, const QString& local)
{
    DevStore& store = session.server().store();
    // Rights belong to folders, so a file is judged by the folder it lies in. A path that does not
    // exist would be treated like a file; answerRights rules that out beforehand.
    const QString folder = QFileInfo(local).isDir() ? local : QFileInfo(local).absolutePath();
    return DevArchiveRights::of(store, session.userId, folder);
}

void answerRights(DevSession& session, TRequestPacket& request)
{
    if (!requireLogon(session, request))
        return;
    const auto bytes = dataText(request, 0);
    // Unreadable text and an unresolvable path both end as an empty optional, so one test below
    // covers them together with a path that does not exist.
    const auto local = bytes ? clientLocalPath(session.server().store(), *bytes, session.cwd) : std::nullopt;
    if (!local || !QFileInfo::exists(*local))
        return refuse(session, request, QStringLiteral("rights on an unknown path"));
    TRequestPacket reply = startReply(session, request);
    // The rights travel in the flags field of the reply, and no reply data is set.
    reply.setFlags(int32_t(rightsOn(session, *local)));
    session.sendReply(reply);
}

void answerCheckOwner(DevSession& session, TRequestPacket& request)
{
    if (!requireLogon(session, request))
        return;
    DevStore& store = session.server().store();
    // The path starts 16 bytes into the request data, not at the beginning as in answerRights.
    const auto bytes = dataText(request, 16);
    const auto local = bytes ? clientLocalPath(store, *bytes, session.cwd) : std::nullopt;
    if (!local || !QFileInfo::exists(*local))
        return refuse(session, request, QStringLiteral("owner of an unknown path"));
    // localPath also resolves a folder that has not been created yet, so a user without a personal
    // folder on disk gets the answer 0 instead of an error.
    const auto own = store.localPath(store.userFolder(session.userId));
    TRequestPacket reply = startReply(session, request);
    // The answer is 1 for the personal folder itself and for anything below it, written at byte 8
    // of the reply data.
    wire::put32(reply.Data(), 8, own && isWithin(*local, *own) ? 1 : 0);
    session.sendReply(reply);
}

// ---------------------------------------------------------------------------------------------
// Names of a kind

void answerNames(DevSession& session, TRequestPacket& request)
{
    if (!requireLogon(session, request))
        return;
    // The low eight bits of the function number choose the kind.
    const uint8_t kind = uint8_t(request.FuncNr());
    if (kind != 28)
        return refuse(session, request, QStringLiteral("no names of kind %1").arg(kind));
    const QStringList& names = session.server().config().addressCategories;
    // The client states its buffer size in the offset field, and the server's own limit caps it. A
    // negative start position counts as 0.
    const size_t room = std::min<size_t>(request.Offset(), DevServer::kMaxRequestData);
    const int32_t start = std::max(0, request.Pos());
    // A page: names separated by tabs, ended by a NUL; a name is never split over two pages.
    QByteArray page;
    int32_t next = start;
    while (next < names.size()) {
        const QByteArray name = StringCustom::cStringUsingDOSLatinEncoding(names[next]);
        // The size needed includes the tab before the name, if one is due, and the closing NUL.
        // For "ABC" and "DE" the first needs 4 bytes and the second brings the page to 7, so with
        // room for 6 the page ends after "ABC".
        const qsizetype need = page.size() + (page.isEmpty() ? 0 : 1) + name.size() + 1;
        if (size_t(need) > room)
            break;
        if (!page.isEmpty())
            page += '\t';
        page += name;
        ++next;
    }
    // If not even the first name fits, an empty page would look like the end of the list, or have
    // the client ask for the same position again. A start at or past the end is no error and gets
    // a count of 0.
    if (next == start && next < names.size())
        return refuse(session, request, QStringLiteral("a name does not fit %1 bytes").arg(room));
    TRequestPacket reply = startReply(session, request);
    if (!page.isEmpty())
        setReplyData(reply, page + '\0');
    // The count covers this page, and the position is where the next one starts: three names sent
    // from position 5 give 3 and 8.
    reply.setAnzahl(uint16_t(next - start));
    reply.setPos(next);
    session.sendReply(reply);
}

}  // namespace

void installSystemHandlers(DevServer& server)
{
    server.registerHandler(op::UserName, answerUserName);
    server.registerHandler(op::GroupName, answerGroupName);
    server.registerHandler(op::UserOptions, answerUserOptions);
    server.registerHandler(op::GetLong, answerLong);
    server.registerHandler(op::GetLongWithParameters, answerLongWithParameters);
    server.registerHandler(op::GetApiPath, answerApiPath);
    server.registerHandler(op::GetSysPath, answerSysPath);
    server.registerHandler(op::SetCwd, answerSetCwd);
    server.registerHandler(op::GetCwd, answerGetCwd);
    server.registerHandler(op::SubArchiveNames, answerNames);
    server.registerHandler(op::EffectiveRights, answerRights);
    // Registered for one function of the file operation, while the handlers above are registered
    // for a whole operation and look at the function number themselves where they need it.
    server.registerHandler(op::Files, op::files::CheckOwner, answerCheckOwner);
}
