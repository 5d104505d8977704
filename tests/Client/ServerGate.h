#pragma once
// A slowed server: holds the requests of one operation whose data names "slow" (a folder or file
// of that name), or all of them, or those of some of its sub-codes, until the test opens the gate (at
// the latest after 10 s); others are answered at once.
#include "DevServer/DevServer.h"
#include "QVAPI/connection/RequestPacket.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <initializer_list>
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
            gate->hold();
            real(session, request);
        });
        return gate;
    }
    // Holds every request of the sub-codes `funcNrs` of the operation `what`.
    static std::shared_ptr<ServerGate> installSubCodes(DevServer& server, uint16_t what, std::initializer_list<uint16_t> funcNrs)
    {
        auto gate = std::make_shared<ServerGate>();
        for (const uint16_t funcNr : funcNrs) {
            const DevServer::Handler real = server.handlerFor(what, funcNr);
            server.registerHandler(what, funcNr, [gate, real](DevSession& session, TRequestPacket& request) {
                gate->hold();
                real(session, request);
            });
        }
        return gate;
    }
    void hold()
    {
        ++held;
        std::unique_lock lk(lock);
        wake.wait_for(lk, std::chrono::seconds(10), [&] { return open; });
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

