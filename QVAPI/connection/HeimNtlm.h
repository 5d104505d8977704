#pragma once
// Heimdal's NTLM message and response functions; its header needs the standard types declared first.
#include <cstddef>
#include <cstdint>
#include <ctime>

#include <heimntlm.h>
