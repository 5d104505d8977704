#pragma once
// Receivers of server events. The transport hands a receiver the address of an event packet (the
// request handle) or of its data area (the chat handle); the request handle hands the session object
// the address of a copy of the event record. Calls arrive on the connection thread and must not call
// back into the transport synchronously.
#include <cstdint>

class IApiNotification
{
public:
    virtual ~IApiNotification() = default;
    virtual bool notificationProc(const uint8_t* data) = 0;
};
