#pragma once
// The address lines of an item's Reply-To, To, Cc and Bcc properties: one address a line, written
// `"Display Name" <address>` or as the bare address, lines ended by CR LF.
class CApiAddresses;

// Adds the addresses of the lines (a NUL-terminated server text) to the list as e-mail addresses.
// An empty line ends the list; a line whose name is not closed before its CR has no address. Names
// and addresses keep at most 199 characters each.
void GetAddressesFromBuffer(const char* text, CApiAddresses& list);
