#pragma once
// How long a web-view test waits for the engine's work (a page, a script's answer, a window with its
// body) before it fails: a minute. The engine's processes start slowly on a machine busy with other
// builds and tests (two web tests on two cores took over 20 s for a first page); a wait ends as soon
// as its condition holds.
inline constexpr int kWebWaitMs = 60000;
