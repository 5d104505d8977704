// One line per part of the client that offers the delegate something (each part's Install function
// lives with the part).
#include "Client/InstallServices.h"

#include "Client/Application.h"

void InstallClientServices(CApplicationDelegate& app)
{
    (void)app;
}
