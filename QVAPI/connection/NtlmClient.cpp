/*
 * Runs the client's half of an NTLM logon as a small state machine, then seals and unseals packets
 * with the key it agreed. GenClientContextNtlm starts a state when it gets no input token and
 * passes each token through ntlm_client_step: step 0 emits the type-1 message, step 1 turns the
 * server's type-2 message into the type-3 answer. That answer also fixes the session key and
 * whether sealing is available, which the encode and decode functions consult afterwards. The
 * caller holds the state between calls and releases it with ntlm_client_finish.
 */
#include "QVAPI/connection/NtlmClient.h"

#include "QVAPI/connection/HeimdalLibrary.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <new>

struct NtlmClientState
{
    // Moves on only after the step's message was encoded, so a step that fails in between leaves
    // it unchanged.
    int step = 0;
    // Kept from the type-1 message because the server's flags alone do not decide sealing: this
    // side must have asked for it too.
    uint32_t requestedFlags = 0;
    uint32_t flags = 0;
    QByteArray sessionKey;
    bool sealing = false;
    ntlm::SessionSecurity security;
};

namespace {

// Random bytes straight from the kernel: OpenSSL's generator would first be set up on the logon's path.
bool randomBytes(uint8_t* out, size_t length)
{
    while (length > 0) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // continues with the remainder and retries on EINTR.
        const ssize_t got = getrandom(out, length, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out += got;
        length -= size_t(got);
    }
    return true;
}

// Version words of the type-1 and type-3 messages.
constexpr uint32_t kVersionWords[2] = {0x0A280105, 0x0F000000};

struct Type2Guard
{
    // Zeroed first, because the destructor frees it on every exit from authenticate, even after a
    // failed decode.
    ntlm_type2 message{};
    ~Type2Guard() { heimNtlm().heim_ntlm_free_type2(&message); }
};

// The buffer only borrows the array's bytes, so the array must stay alive and unchanged until the
// message is encoded. An empty array becomes a null pointer with length 0.
void setBuffer(ntlm_buf& b, QByteArray& data)
{
    b.length = size_t(data.size());
    b.data = data.isEmpty() ? nullptr : data.data();
}

int negotiate(NtlmClientState* s, const NtlmStepParameters& p, QByteArray& output)
{
    ntlm_type1 type1{};
    type1.flags = p.seal ? kNtlmSealFlags : kNtlmLoginFlags;
    type1.os[0] = kVersionWords[0];
    type1.os[1] = kVersionWords[1];
    ntlm_buf data{};
    if (heimNtlm().heim_ntlm_encode_type1(&type1, &data) != 0)
        return ntlm::kProtocolFailure;
    // The bytes are copied out before the library's own buffer is freed.
    output = QByteArray(static_cast<const char*>(data.data), qsizetype(data.length));
    heimNtlm().heim_ntlm_free_buf(&data);
    s->requestedFlags = type1.flags;
    s->step = 1;
    return kNtlmContinue;
}

int authenticate(NtlmClientState* s, const NtlmStepParameters& p, const uint8_t* input, size_t inputLength,
                 const uint8_t clientChallenge[ntlm::kChallengeSize], const uint8_t randomSessionKey[ntlm::kKeySize],
                 QByteArray& output)
{
    if (!input || inputLength == 0)
        return ntlm::kProtocolFailure;
    ntlm_buf challenge{inputLength, const_cast<uint8_t*>(input)};
    Type2Guard type2;
    if (heimNtlm().heim_ntlm_decode_type2(&challenge, &type2.message) != 0)
        return ntlm::kProtocolFailure;
    const uint32_t flags = type2.message.flags;
    s->flags = flags;

    const QByteArray ntKey = ntlm::ntOwf(p.password);
    if (flags & ntlm::kNegExtendedSessionSecurity)
        qDebug("NTLM session and we requested NTLM2");
    ntlm::Authentication auth;
    if (!ntlm::computeAuthentication(flags, ntKey, type2.message.challenge, clientChallenge, auth))
        return ntlm::kProtocolFailure;

    // The session key: with key exchange a random one travels encrypted under the key exchange key.
    QByteArray sessionKey;
    QByteArray encryptedSessionKey;
    if (!auth.keyExchangeKey.isEmpty()) {
        if (flags & ntlm::kNegKeyExchange) {
            sessionKey = QByteArray(reinterpret_cast<const char*>(randomSessionKey), ntlm::kKeySize);
            encryptedSessionKey = ntlm::rc4(auth.keyExchangeKey, sessionKey);
            if (encryptedSessionKey.isEmpty())
                return ntlm::kProtocolFailure;
        } else {
            // Without key exchange the derived key serves directly as the session key; nothing is
            // sent for it and encryptedSessionKey stays empty.
            sessionKey = auth.keyExchangeKey;
        }
    }
    s->sessionKey = sessionKey;
    // Sealing needs the request for it and flags that allow it; otherwise the context only logs in.
    s->sealing = (s->requestedFlags & ntlm::kNegSeal) && ntlm::canSeal(flags) && s->security.start(flags, sessionKey, true);

    // These arrays own the text that type3 points to and must outlive the encoding call. For an
    // empty array data() still yields a terminated empty string, not null.
    QByteArray user = p.user.toUtf8();
    QByteArray domain = !p.domain.isEmpty()         ? p.domain.toUtf8()
                        : type2.message.targetname ? QByteArray(type2.message.targetname)
                                                    : QByteArray();
    QByteArray workstation("workstation");
    ntlm_type3 type3{};
    type3.flags = flags;
    type3.username = user.data();
    type3.targetname = domain.data();
    type3.ws = workstation.data();
    type3.os[0] = kVersionWords[0];
    type3.os[1] = kVersionWords[1];
    setBuffer(type3.lm, auth.lmResponse);
    setBuffer(type3.ntlm, auth.ntResponse);
    setBuffer(type3.sessionkey, encryptedSessionKey);
    ntlm_buf data{};
    size_t micOffset = 0;
    if (heimNtlm().heim_ntlm_encode_type3(&type3, &data, &micOffset) != 0)
        return ntlm::kProtocolFailure;
    output = QByteArray(static_cast<const char*>(data.data), qsizetype(data.length));
    heimNtlm().heim_ntlm_free_buf(&data);
    s->step = 2;
    return kNtlmComplete;
}

}  // namespace

int ntlm_client_start(NtlmClientState** state)
{
    *state = nullptr;
    // With the library missing every table entry is null, so no state is handed out and no step
    // can call through one.
    if (!heimNtlm().loaded)
        return -1;
    *state = new (std::nothrow) NtlmClientState;
    return *state ? 1 : -1;
}

int ntlm_client_step_with(NtlmClientState* state, const NtlmStepParameters& parameters, const uint8_t* input,
                          size_t inputLength, const uint8_t clientChallenge[ntlm::kChallengeSize],
                          const uint8_t randomSessionKey[ntlm::kKeySize], QByteArray& output)
{
    output.clear();
    if (!state)
        return ntlm::kProtocolFailure;
    switch (state->step) {
    case 0:
        return negotiate(state, parameters, output);
    case 1:
        return authenticate(state, parameters, input, inputLength, clientChallenge, randomSessionKey, output);
    default:
        // A completed exchange takes no further tokens; a new one needs a new state.
        return ntlm::kProtocolFailure;
    }
}

int ntlm_client_step(NtlmClientState* state, const NtlmStepParameters& parameters, const uint8_t* input,
                     size_t inputLength, QByteArray& output)
{
    uint8_t clientChallenge[ntlm::kChallengeSize] = {};
    uint8_t randomSessionKey[ntlm::kKeySize] = {};
    // Only step 1 uses the random values, so step 0 passes zeros. If the kernel delivers none, the
    // step fails instead of answering with a zero challenge and key.
    if (state && state->step == 1
        && (!randomBytes(clientChallenge, sizeof clientChallenge) || !randomBytes(randomSessionKey, sizeof randomSessionKey))) {
        output.clear();
        return ntlm::kProtocolFailure;
    }
    return ntlm_client_step_with(state, parameters, input, inputLength, clientChallenge, randomSessionKey, output);
}

int ntlm_client_encode(NtlmClientState* state, const uint8_t* bytes, size_t len, QByteArray& output)
{
    if (!state)
        return ntlm::kWrapFailed;
    if (state->step != 2) {
        output = QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(len));
        return 0;
    }
    // A context that only logs in refuses here, so that its packets are not passed on unsealed as
    // if they were protected.
    if (!state->sealing)
        return ntlm::kWrapFailed;
    return state->security.seal(bytes, len, output);
}

int ntlm_client_decode(NtlmClientState* state, const uint8_t* bytes, size_t len, QByteArray& output)
{
    // Unlike encoding, decoding has no plain pass-through before completion.
    if (!state || state->step != 2)
        return ntlm::kProtocolFailure;
    if (!state->sealing)
        return ntlm::kUnwrapFailed;
    return state->security.unseal(bytes, len, output);
}

bool ntlm_client_can_seal(const NtlmClientState* state)
{
    return state && state->step == 2 && state->sealing;
}

uint32_t ntlm_client_flags(const NtlmClientState* state)
{
    // Set as soon as a type-2 message is decoded, even if the rest of that step then fails; 0
    // until then.
    return state ? state->flags : 0;
}

void ntlm_client_finish(NtlmClientState* state)
{
    delete state;
}

bool GenClientContextNtlm(const uint8_t* input, size_t inputLength, uint8_t* output, size_t* outputLength,
                          bool* complete, NtlmClientState** state, const QString& loginName, const QString& domain,
                          const QByteArray& password, bool seal)
{
    if (!output || !outputLength || !complete || !state)
        return false;
    *complete = false;
    if (!input) {
        // On entry the pointer must be null or a live state, since the old state is deleted here;
        // deleting null does nothing.
        ntlm_client_finish(*state);
        *state = nullptr;
        if (ntlm_client_start(state) != 1)
            return false;
    }
    const NtlmStepParameters parameters{QString(), password, loginName, domain, seal};
    QByteArray token;
    const int rc = ntlm_client_step(*state, parameters, input, inputLength, token);
    // The size is checked after the step has run: a 200-byte token with room for 128 fails with
    // nothing copied, yet the state has already advanced. Such a call cannot be repeated with a
    // larger buffer; the exchange starts again without input. The state stays with the caller
    // after a failure.
    if ((rc != kNtlmComplete && rc != kNtlmContinue) || token.isEmpty() || size_t(token.size()) > *outputLength)
        return false;
    std::memcpy(output, token.constData(), size_t(token.size()));
    *outputLength = size_t(token.size());
    *complete = rc == kNtlmComplete;
    return true;
}
