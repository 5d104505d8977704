#pragma once
// libtiff, opened at the first fax page read or written: the client starts without it and the image
// libraries it links.
#include "Platform/SharedLibrary.h"

#include <tiffio.h>

#define QORVEL_TIFF_FUNCTIONS(X)                                                                               \
    X(TIFFClientOpenExt) X(TIFFClose) X(TIFFCurrentDirOffset) X(TIFFGetField) X(TIFFGetFieldDefaulted)          \
    X(TIFFIsTiled) X(TIFFOpenOptionsAlloc) X(TIFFOpenOptionsFree) X(TIFFOpenOptionsSetErrorHandlerExtR)        \
    X(TIFFOpenOptionsSetMaxSingleMemAlloc) X(TIFFOpenOptionsSetWarningHandlerExtR) X(TIFFReadDirectory)         \
    X(TIFFReadScanline) X(TIFFScanlineSize) X(TIFFSetField) X(TIFFSetSubDirectory) X(TIFFWriteDirectory)        \
    X(TIFFWriteScanline)

struct TiffLibrary
{
    QORVEL_TIFF_FUNCTIONS(QORVEL_TABLE_ENTRY)
    // False when the library or one of its functions is missing (the reason went to the log once);
    // every entry is then null, and whoever opens a file checks this first.
    bool loaded = false;
};

// Opened at the first call, from any thread.
const TiffLibrary& libtiff();
