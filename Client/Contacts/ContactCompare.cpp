/*
 * Compares contact texts byte by byte as UTF-8, for SQL statements and for the index in memory.
 * The SQL functions unpack their arguments, answer most NULL or too short input themselves and
 * leave the rest to the byte routines below, which take explicit lengths. No state is kept between
 * calls. A connection knows the functions only after RegisterContactFunctions, so that has to come
 * before a statement naming them is prepared.
 */
#include "Client/Contacts/ContactCompare.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace {

inline unsigned char fold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

inline int sign(int v)
{
    return (v > 0) - (v < 0);
}

struct TextArg
{
    const char* text = nullptr;
    size_t bytes = 0;
};

// The text is asked for before its length because SQLite may first convert the value to UTF-8, and
// the length has to be that of the converted text. The bytes stay SQLite's own.
TextArg textOf(sqlite3_value* value)
{
    TextArg a;
    a.text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    if (a.text)
        a.bytes = size_t(sqlite3_value_bytes(value));
    return a;
}

// STRNICMP(a, b, n): -1 for a NULL or shorter than n bytes, else the sign of the comparison of the
// first n bytes.
void strnicmpFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    const TextArg a = textOf(argv[0]);
    const TextArg b = textOf(argv[1]);
    const int n = sqlite3_value_int(argv[2]);
    // CompareNoCaseN is not told the length of a, so a text shorter than n has to end here. A
    // negative n is caught before the cast would make it huge.
    if (!a.text || n < 0 || a.bytes < size_t(n)) {
        sqlite3_result_int(context, -1);
        return;
    }
    sqlite3_result_int(context, CompareNoCaseN(a.text, b.text ? b.text : "", b.bytes, size_t(n)));
}

// STRICMP(a, b): the sign of the comparison of the whole texts; a NULL counts as below every text.
void stricmpFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    const TextArg a = textOf(argv[0]);
    const TextArg b = textOf(argv[1]);
    if (!a.text || !b.text) {
        sqlite3_result_int(context, a.text == b.text ? 0 : (a.text ? 1 : -1));
        return;
    }
    const size_t n = std::min(a.bytes, b.bytes);
    // The shared length decides first, then the longer text is the greater: "Ann" and "anna" agree
    // in 3 bytes and give -1.
    int r = CompareNoCaseN(a.text, b.text, b.bytes, n);
    if (r == 0)
        r = sign(int(a.bytes > b.bytes) - int(a.bytes < b.bytes));
    sqlite3_result_int(context, r);
}

// STRMAILCMP(a, b, n): 0 when a begins with b, or its part after the first dot does; else -1.
void strmailcmpFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    const TextArg a = textOf(argv[0]);
    const TextArg b = textOf(argv[1]);
    const int n = sqlite3_value_int(argv[2]);
    if (!a.text || n < 0 || a.bytes < size_t(n)) {
        sqlite3_result_int(context, -1);
        return;
    }
    const char* t = b.text ? b.text : "";
    // For "john.smith@x" and "smi" with n = 3 the first test fails at the j, but the part after
    // the dot begins with "smi", so the answer is 0.
    const bool match = CompareNoCaseN(a.text, t, b.bytes, size_t(n)) == 0 || FuncMailCompare(a.text, a.bytes, t, size_t(n));
    sqlite3_result_int(context, match ? 0 : -1);
}

// STRNUMICMP(a, b, n): the phone comparison of the stored number a with the typed text b of n bytes.
void strnumicmpFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    const TextArg a = textOf(argv[0]);
    const TextArg b = textOf(argv[1]);
    const int n = sqlite3_value_int(argv[2]);
    if (!a.text || !b.text || n < 0) {
        sqlite3_result_int(context, -1);
        return;
    }
    sqlite3_result_int(context, ComparePhoneNumber(a.text, b.text, int(a.bytes), std::min(n, int(b.bytes))));
}

}  // namespace

int CompareNoCaseN(const char* a, const char* b, size_t nb, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ca = fold(static_cast<unsigned char>(a[i]));
        const unsigned char cb = i < nb ? fold(static_cast<unsigned char>(b[i])) : 0;
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return 0;
}

int CollateNoCaseI(const char* f, size_t nf, const char* t, size_t n)
{
    if (!f || nf < n)
        return -1;
    return CompareNoCaseN(f, t ? t : "", t ? n : 0, n);
}

bool FuncMailCompare(const char* a, size_t na, const char* t, size_t n)
{
    if (!a)
        return false;
    const void* dotAt = std::memchr(a, '.', na);
    if (!dotAt || dotAt == a)
        return false;
    const size_t dot = size_t(static_cast<const char*>(dotAt) - a);
    if (std::memchr(a, '@', dot))
        return false;
    const char* rest = a + dot + 1;
    const size_t restBytes = na - dot - 1;
    return restBytes >= n && CompareNoCaseN(rest, t ? t : "", t ? n : 0, n) == 0;
}

// After each equal pair r is 0, so whichever text runs out first ends the loop with agreement:
// stored "12 34" and typed "123" skip the blank, match three digits and return 0. Before the first
// pair r is the difference of the lengths, so an empty text agrees with an empty one but not with
// a number.
int ComparePhoneNumber(const char* a, const char* b, int na, int nb)
{
    int r = nb - na;
    if (!a)
        return r;
    if (!b)
        return -1;
    for (;;) {
        if (na <= 0 || nb <= 0 || *a == 0 || *b == 0)
            return r;
        if (*a == ' ') {
            while (na > 0 && *a == ' ') {
                ++a;
                --na;
            }
        }
        if (*b == ' ') {
            while (nb > 0 && *b == ' ') {
                ++b;
                --nb;
            }
        }
        // Stored "12 " and typed "123" end here: the blank uses up the stored number while a typed
        // digit is left, which turns the 0 of the last pair into -1.
        if (na == 0 && nb != 0)
            r = -1;
        if (nb == 0 || na == 0)
            return r;
        r = int(static_cast<signed char>(*a)) - int(static_cast<signed char>(*b));
        if (r != 0)
            return r;
        ++a;
        ++b;
        --na;
        --nb;
    }
}

QByteArray MailPartAfterDot(const QByteArray& address)
{
    const qsizetype dot = address.indexOf('.');
    // Covers both a missing dot (-1) and a leading one (0).
    if (dot <= 0)
        return QByteArray();
    const qsizetype at = address.indexOf('@');
    if (at >= 0 && at < dot)
        return QByteArray();
    return address.mid(dot + 1);
}

QByteArray AsciiFold(const QByteArray& bytes)
{
    QByteArray out = bytes;
    for (char& c : out)
        c = char(fold(static_cast<unsigned char>(c)));
    return out;
}

void RegisterContactFunctions(sqlite3* db)
{
    if (!db)
        return;
    // The answers depend on the arguments alone, which is what the deterministic flag promises
    // SQLite.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "STRNUMICMP", 3, flags, nullptr, strnumicmpFunction, nullptr, nullptr);
    sqlite3_create_function(db, "STRNICMP", 3, flags, nullptr, strnicmpFunction, nullptr, nullptr);
    sqlite3_create_function(db, "STRICMP", 2, flags, nullptr, stricmpFunction, nullptr, nullptr);
    sqlite3_create_function(db, "STRMAILCMP", 3, flags, nullptr, strmailcmpFunction, nullptr, nullptr);
}
