#pragma once
// What the address editor and its pages share: the entry, whether the user changed it, and whether
// the pages are being filled (edits then are not the user's).
#include <memory>

class CApiAddressItem;

struct AddressEditState
{
    std::shared_ptr<CApiAddressItem> item;
    bool changed = false;
    bool loading = false;
};
