#pragma once
// Helper functions of the items: telling e-mail addresses from telephone numbers.
#include <QString>

class CApiAddress;

// Whether a text is to be taken as an e-mail address: the empty text is; a text with fewer ASCII
// letters than decimal digits only when IsMailAddressEx says so; any other text is.
bool QVIsMailAddress(const QString& text);
// The empty text, or a text with an "@" followed somewhere by a "." that has at least two
// characters behind it (the first "." after the first "@" decides).
bool IsMailAddressEx(const QString& text);
// Whether the address prefers e-mail (preferred type 2 or 5); false for null.
bool IsEMailAddress(const CApiAddress* address);
