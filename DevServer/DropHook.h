#pragma once
// A test hook of the development server: it counts the requests that arrive and drops the
// connection at a chosen one, so that tests can cut a client off at every step of a longer exchange.
//
// A drop before the request leaves it undone; a drop after it carries the request out and withholds
// the reply, the case in which the client cannot know whether the server acted. While the hook
// refuses, every request of every connection is dropped before it is carried out, so that a client
// that lost its connection cannot come back until the test lets it.
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

class DevServer;
class DevSession;
class TRequestPacket;

struct DevDropRule
{
    enum class Moment { Before, After };

    int nth = 1;  // the n-th request (from 1) that matches, counted from when the rule was set
    std::optional<uint16_t> what;    // only requests of this operation count; any when empty
    std::optional<uint16_t> funcNr;  // and of this sub-function
    Moment moment = Moment::Before;
};

struct DevSeenRequest
{
    uint16_t what = 0;
    uint16_t funcNr = 0;
    int session = 0;
    bool operator==(const DevSeenRequest&) const = default;
};

class DevDropHook
{
public:
    // Starts a new count and record of requests; without a rule nothing is dropped.
    void watch(std::optional<DevDropRule> rule = std::nullopt);
    // Stops counting and dropping.
    void stop();
    // The requests that arrived since `watch`, in order (on every session).
    std::vector<DevSeenRequest> seen() const;
    // Whether the rule has dropped a connection.
    bool fired() const;
    // From now on every request is dropped (true), or served again (false); independent of watch().
    void refuse(bool on);

    // Called for every request before it is dispatched; true when the request was dealt with here
    // (the connection is then gone).
    bool intercept(DevServer& server, DevSession& session, TRequestPacket& request);

private:
    mutable std::mutex m_lock;
    bool m_watching = false;
    bool m_refusing = false;
    std::optional<DevDropRule> m_rule;
    int m_matches = 0;
    bool m_fired = false;
    std::vector<DevSeenRequest> m_seen;
};
