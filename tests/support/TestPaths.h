#pragma once
// Where the tests find the checkout and the build. Defined in one generated file, so that every other
// test unit compiles the same in any clone and the compiler cache serves it from another clone too.
#include "support/TestPaths.h"

#include <QString>

QString qorvelSourceDir();    // the checkout
QString qorvelBuildDir();     // the build tree
QString qorvelBinDir();       // the build tree's programs
QString qorvelArtefactDir();  // pictures the tests leave for a person to look at
