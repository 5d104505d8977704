/*
 * Holds the program's one download function in a static local, handed out by reference so that it
 * can be replaced.
 */
#include "Client/News/CatalogueDownload.h"

CatalogueDownload::Start& CatalogueDownload::installed()
{
    static Start start;
    return start;
}
