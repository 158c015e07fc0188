// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include "FakeEncryptorUi.h"
#include "QtTestApp.h"

namespace tessik_testing {

// One QApplication for the whole test program, on the offscreen platform. It is made before the
// first test and destroyed after the last, while the toolkit can still tear down in order.
inline testing::Environment* const qtEnvironment =
    testing::AddGlobalTestEnvironment(new testing_support::QtTestEnvironment("tessik-test"));

} // namespace tessik_testing
