// The server's NTLM challenge (type-2 message) as the client's context takes it, with and without
// sealing; a completed sealing context also unseals the rest of the input as a server message.
#include "FuzzSession.h"
#include "QVAPI/connection/NtlmClient.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    if (size < 3)
        return 0;
    NtlmStepParameters parameters;
    parameters.user = QStringLiteral("anna");
    parameters.password = QByteArrayLiteral("s3cret");
    parameters.seal = data[0] & 1;
    if (data[0] & 2)
        parameters.domain = QStringLiteral("EXAMPLE");
    // The challenge's length, then the challenge; what follows is a sealed message.
    const size_t challengeLength = std::min<size_t>(size - 3, size_t(data[1]) | size_t(data[2]) << 8);
    const uint8_t* challenge = data + 3;
    const uint8_t* rest = challenge + challengeLength;
    const size_t restLength = size - 3 - challengeLength;

    NtlmClientState* state = nullptr;
    if (ntlm_client_start(&state) != 1)
        return 0;
    QByteArray token;
    const uint8_t clientChallenge[ntlm::kChallengeSize] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t sessionKey[ntlm::kKeySize] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    if (ntlm_client_step_with(state, parameters, nullptr, 0, clientChallenge, sessionKey, token) == kNtlmContinue) {
        token.clear();
        if (ntlm_client_step_with(state, parameters, challenge, challengeLength, clientChallenge, sessionKey, token)
            == kNtlmComplete) {
            ntlm_client_flags(state);
            QByteArray out;
            if (ntlm_client_can_seal(state)) {
                ntlm_client_decode(state, rest, restLength, out);
                ntlm_client_encode(state, rest, restLength, out);
            }
        }
    }
    ntlm_client_finish(state);
    return 0;
}
