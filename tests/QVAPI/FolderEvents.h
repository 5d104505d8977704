#pragma once
// Folder events as the session object reads them from the handle's copy of the event record.
#include "Platform/WireBytes.h"
#include "QVAPI/connection/ApiNotification.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

struct FolderEvents : IApiNotification
{
    struct Event
    {
        uint32_t code;
        QString folder;
        std::vector<uint32_t> records;
    };
    std::mutex lock;
    std::condition_variable cv;
    std::vector<Event> events;

    bool notificationProc(const uint8_t* r) override
    {
        Event e{wire::u32(r, 0), CreateStringFromDOSLatin(reinterpret_cast<const char*>(r) + 4).value_or(QString()), {}};
        for (uint32_t i = 0; i < std::min<uint32_t>(wire::u32(r, 264), 60); ++i)
            e.records.push_back(wire::u32(r, 272 + 4 * i));
        std::lock_guard g(lock);
        events.push_back(std::move(e));
        cv.notify_all();
        return true;
    }

    // The first event about the folder, waited for up to five seconds.
    std::optional<Event> waitForFolder(const QString& folder)
    {
        std::unique_lock g(lock);
        std::optional<Event> found;
        cv.wait_for(g, std::chrono::seconds(5), [&] {
            for (const Event& e : events)
                if (about(e, folder)) {
                    found = e;
                    return true;
                }
            return false;
        });
        return found;
    }

    // Waits for an event about the folder; returns every event heard up to and including it and
    // forgets them all.
    std::optional<std::vector<Event>> takeUntilFolder(const QString& folder)
    {
        std::unique_lock g(lock);
        const auto has = [&] { return std::any_of(events.begin(), events.end(), [&](const Event& e) { return about(e, folder); }); };
        if (!cv.wait_for(g, std::chrono::seconds(5), has))
            return std::nullopt;
        std::vector<Event> out;
        for (const Event& e : events) {
            out.push_back(e);
            if (about(e, folder))
                break;
        }
        events.clear();
        return out;
    }

private:
    static bool about(const Event& e, const QString& folder) { return e.folder.compare(folder, Qt::CaseInsensitive) == 0; }
};
