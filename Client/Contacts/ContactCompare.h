#pragma once
// The text comparisons of the contact store: the prefix tests of completion (case is ignored for
// ASCII letters only, other bytes compare by value), the test of an e-mail address's part after its
// first dot, and the comparison of a stored phone number with a typed one (runs of blanks skipped on
// both sides). They serve the SQL functions the store registers on its connection and the narrowing
// of element collections in memory.
#include <QByteArray>

#include <cstddef>
#include <cstdint>

struct sqlite3;

// The sign of a comparison of the first n bytes of a and b, ASCII letters folded; b's bytes beyond
// `nb` count as 0.
int CompareNoCaseN(const char* a, const char* b, size_t nb, size_t n);
// 0 when f (of `nf` bytes) begins with the first n bytes of t without regard to case; the sign of the
// comparison otherwise; -1 when f is shorter than n bytes.
int CollateNoCaseI(const char* f, size_t nf, const char* t, size_t n);
// True when the part of address a after its first dot (a dot that comes before any "@" and is not
// a's first byte) has at least n bytes and begins with the first n bytes of t, case ignored.
bool FuncMailCompare(const char* a, size_t na, const char* t, size_t n);
// 0 when the typed text b agrees with the stored number a: b equals the start of a with runs of blanks
// skipped on both sides, or a (ending without blanks) is a start of b. Non-zero otherwise.
int ComparePhoneNumber(const char* a, const char* b, int na, int nb);

// The part of an address after its first dot as FuncMailCompare reads it; null when there is none.
QByteArray MailPartAfterDot(const QByteArray& address);
// The bytes with ASCII letters in small letters (what the prefix tests compare).
QByteArray AsciiFold(const QByteArray& bytes);

// Registers "STRNUMICMP", "STRNICMP", "STRICMP" and "STRMAILCMP" on the connection.
void RegisterContactFunctions(sqlite3* db);
