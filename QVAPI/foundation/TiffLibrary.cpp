/*
 * Fills the libtiff function table once, through a local static whose initialization C++ guards
 * against concurrent first calls.
 */
#include "QVAPI/foundation/TiffLibrary.h"

#include "Platform/SharedLibrary.h"

const TiffLibrary& libtiff()
{
    static const TiffLibrary library =
        SharedLibrary::loadTable<TiffLibrary>(QORVEL_TIFF_SONAME, [](SharedLibrary& library, TiffLibrary& table) {
            return true QORVEL_TIFF_FUNCTIONS(QORVEL_RESOLVE_INTO);
        });
    return library;
}
