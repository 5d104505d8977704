#include "QVAPI/RequestPacket.h"
