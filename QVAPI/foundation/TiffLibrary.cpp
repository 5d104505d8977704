#include "QVAPI/foundation/TiffLibrary.h"

#include "Platform/SharedLibrary.h"

#include <QtGlobal>

const TiffLibrary& libtiff()
{
    static const TiffLibrary library = [] {
        TiffLibrary l;
        SharedLibrary file(QORVEL_TIFF_SONAME);
        bool ok = file.isOpen();
#define QORVEL_TIFF_RESOLVE(name) ok = ok && file.resolve(l.name, #name);
        QORVEL_TIFF_FUNCTIONS(QORVEL_TIFF_RESOLVE)
#undef QORVEL_TIFF_RESOLVE
        if (!ok) {
            qWarning("cannot load %s: %s", QORVEL_TIFF_SONAME, file.error().constData());
            return TiffLibrary{};
        }
        l.loaded = true;
        return l;
    }();
    return library;
}
