#pragma once
// Shared by the transport and login tests: a start-up record for the test server and an event log.
#include "QVAPI/connection/ApiNotification.h"
#include "QVAPI/connection/RequestPacket.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

inline tag_CONNECTION_STARTUP startupFor(uint16_t port, uint32_t flags)
{
    tag_CONNECTION_STARTUP s;
    s.setCbSize(tag_CONNECTION_STARTUP::kSize);
    const char host[] = "127.0.0.1";
    wire::putText(s.b.data(), tag_CONNECTION_STARTUP::kServerNameOffset, 199, host, sizeof host - 1);
    s.setNPort(port);
    s.setLConnectTimeout(10);
    s.setDwFlags(flags);
    return s;
}

// Collects the event codes a receiver hears, with the version words of event 21.
struct EventLog : IApiNotification
{
    std::mutex lock;
    std::vector<uint32_t> codes;
    std::vector<std::array<uint16_t, 4>> versions;
    bool notificationProc(const uint8_t* packet) override
    {
        std::lock_guard g(lock);
        codes.push_back(wire::u32(packet, 64));
        versions.push_back({wire::u16(packet, 68), wire::u16(packet, 70), wire::u16(packet, 72), wire::u16(packet, 74)});
        return true;
    }
    bool waitFor(uint32_t code, std::chrono::milliseconds limit = 5000ms)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            {
                std::lock_guard g(lock);
                if (std::find(codes.begin(), codes.end(), code) != codes.end())
                    return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};
