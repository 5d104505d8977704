#include "QVAPI/connection/RequestPacket.h"
