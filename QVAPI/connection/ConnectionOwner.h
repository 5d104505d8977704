#pragma once
// What the connection layer asks of the objects above it that hold a connection.

class CTransportTcp;

// An object that holds a connection (the API account, a request handle).
class IConnectionOwner
{
public:
    virtual ~IConnectionOwner() = default;
    virtual CTransportTcp* getConnection() const = 0;
};
