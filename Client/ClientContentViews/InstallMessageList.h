#pragma once
// What the message list offers the application delegate: making its column sets at start.
class CApplicationDelegate;

void InstallMessageList(CApplicationDelegate& app);
