// The login as the client reads it: the input is what the server sends from the start of the
// connection (the server information reply, the login reply, the NTLM challenge with its length,
// the final reply), read by the transport's own login.
#include "FuzzPeer.h"
#include "FuzzSession.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    IntrusivePtr<CTransportTcp> transport = IntrusivePtr<CTransportTcp>::adopt(new CTransportTcp);
    FuzzPeer peer;
    if (!peer.connect(*transport))
        std::abort();
    peer.say(data, size);
    tag_SLLOGINFO info = FuzzSession::loginData();
    tag_SLLoginResponse reply;
    transport->Authenticate(&info, &reply);
    transport->CloseConnection();
    return 0;
}
