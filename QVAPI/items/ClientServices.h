#pragma once
// Process-wide services the library offers its callers by number: objects made by kind and numbered
// client commands.
#include <cstdint>
#include <functional>
#include <memory>

#include "QVAPI/connection/ConnectionOwner.h"


// Anything `QVCreateObject` makes.
class QVObject
{
public:
    virtual ~QVObject() = default;
};

// Kinds: 5 a new contact manager, 6 a new contact folder collection. Any other kind, or a kind whose
// maker is not linked into the program, gives null.
std::unique_ptr<QVObject> QVCreateObject(uint32_t kind);
// The contact engine registers its makers for kinds 5 and 6 here.
void QVRegisterObjectMaker(uint32_t kind, std::function<std::unique_ptr<QVObject>()> maker);

// An address that knows its record and user ids.
class IAddressIdentity
{
public:
    virtual ~IAddressIdentity() = default;
    virtual int32_t addressID() const = 0;
    virtual int32_t userID() const = 0;
};

// Numbered client services:
//   6: nothing, true.
//  12: a1 a const QString* file name, a2 an int32_t*, a3 a file kind given as the pointer's value
//      (1 pictures): stores CheckFileType(name, kind) through a2. True.
//  14: a1 an IConnectionOwner*, a2 a QString*: the user name of the connection's start-up record,
//      read as server text; without a connection the string stays as it is. True.
//  19: a1 an IAddressIdentity*, a2 and a3 int32_t*: its address id and user id. True.
// Any other command (and a null argument) gives false.
bool QVExecCommand(int32_t command, void* a1, void* a2, void* a3);
