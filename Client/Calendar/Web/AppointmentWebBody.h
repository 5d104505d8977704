#pragma once
// The appointment editor's body as the HTML content editor.
#include "Client/Calendar/AppointmentBody.h"

// Makes the content editor the body of every appointment editor made from now on.
void InstallAppointmentBody();
