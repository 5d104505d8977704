#pragma once
// Every recipient field of the client made from now on holds the contact token field.
class CApplicationDelegate;

void InstallContactTokenField(CApplicationDelegate& app);
