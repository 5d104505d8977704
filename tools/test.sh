#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
build_tree
# The fuzz targets first, so that the test summary stays the last thing printed.
bash "$QORVEL_ROOT/tools/fuzz.sh"
say "running the tests"
cd "$QORVEL_BUILD"
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
