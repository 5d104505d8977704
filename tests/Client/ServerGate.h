#pragma once
// A slowed server: holds the requests of one operation whose data names "slow" (a folder or file
// of that name), or all of them, until the test opens the gate (at the latest after 10 s); others
// are answered at once.
#include "DevServer/DevServer.h"
#include "QVAPI/connection/RequestPacket.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

struct ServerGate
{
    std::mutex lock;
    std::condition_variable wake;
    bool open = false;
    std::atomic<int> held{0};

    static std::shared_ptr<ServerGate> install(DevServer& server, uint16_t what, bool onlySlow = true)
    {
        auto gate = std::make_shared<ServerGate>();
        const DevServer::Handler real = server.handlerFor(what);
        server.registerHandler(what, [gate, real, onlySlow](DevSession& session, TRequestPacket& request) {
            // Only the calls of the slow folder: the logon asks the same operation.
            const QByteArray data(reinterpret_cast<const char*>(request.Data()), qsizetype(TRequestPacket::kDataSize));
            if (onlySlow && !data.contains("slow")) {
                real(session, request);
                return;
            }
            ++gate->held;
            {
                std::unique_lock lk(gate->lock);
                gate->wake.wait_for(lk, std::chrono::seconds(10), [&] { return gate->open; });
            }
            real(session, request);
        });
        return gate;
    }
    void release()
    {
        {
            std::lock_guard lk(lock);
            open = true;
        }
        wake.notify_all();
    }
};

