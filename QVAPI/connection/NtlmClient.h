#pragma once
// The client side of an NTLM token exchange (type 1, type 2, type 3) and the sealing of the packets that
// follow it.
#include "QVAPI/connection/NtlmSecurity.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Step state (0 not started, 1 a type-2 message is awaited, 2 complete), the flags of the server's
// challenge, the session key and the two sealing directions.
struct NtlmClientState;

struct NtlmStepParameters
{
    QString serverName;  // not used by NTLM
    QByteArray password;  // UTF-8
    QString user;
    QString domain;  // empty: the target name of the server's challenge
    bool seal = false;
};

// Type-1 flags: with sealing, session security with key exchange; without, the plain login's flags.
constexpr uint32_t kNtlmSealFlags = 0xE2188237;
constexpr uint32_t kNtlmLoginFlags = 0x00000207;

// Step results.
enum : int { kNtlmComplete = 0, kNtlmContinue = 1 };

// A new zeroed state: 1, or -1 when memory is short.
int ntlm_client_start(NtlmClientState** state);
// State 0: the type-1 message. State 1: the type-3 answer to the server's type-2 message. Returns
// kNtlmComplete, kNtlmContinue, ntlm::kProtocolFailure or ntlm::kNoMemory.
int ntlm_client_step(NtlmClientState* state, const NtlmStepParameters& parameters, const uint8_t* input,
                     size_t inputLength, QByteArray& output);
// The step with a given client challenge and random session key in place of fresh random bytes, so that
// the published test values can be reproduced.
int ntlm_client_step_with(NtlmClientState* state, const NtlmStepParameters& parameters, const uint8_t* input,
                          size_t inputLength, const uint8_t clientChallenge[ntlm::kChallengeSize],
                          const uint8_t randomSessionKey[ntlm::kKeySize], QByteArray& output);
// Seals `bytes` once complete (signature first, then the sealed bytes); before completion the output is
// a plain copy. ntlm::kWrapFailed when the negotiated flags allow no sealing.
int ntlm_client_encode(NtlmClientState* state, const uint8_t* bytes, size_t len, QByteArray& output);
// Checks and unseals a message sealed by the server; ntlm::kProtocolFailure before completion,
// ntlm::kUnwrapFailed for a message that does not verify.
int ntlm_client_decode(NtlmClientState* state, const uint8_t* bytes, size_t len, QByteArray& output);
// Whether the completed exchange negotiated sealing this side can perform.
bool ntlm_client_can_seal(const NtlmClientState* state);
// The negotiated flags (the server's type-2 flags) once a type-2 message was accepted.
uint32_t ntlm_client_flags(const NtlmClientState* state);
void ntlm_client_finish(NtlmClientState* state);

// The transport's NTLM context builder. Without an input token a new state is started (replacing any
// in `state`); the produced token is copied into `output`, whose capacity `outputLength` gives on entry
// and which receives the token's length. `complete` is set when the exchange is complete. A failed
// step, an empty token or a token larger than the output area is a failure.
bool GenClientContextNtlm(const uint8_t* input, size_t inputLength, uint8_t* output, size_t* outputLength,
                          bool* complete, NtlmClientState** state, const QString& loginName, const QString& domain,
                          const QByteArray& password, bool seal);
