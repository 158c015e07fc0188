// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstring>
#include <memory>

#include <QApplication>
#include <gtest/gtest.h>

namespace testing_support {

// The one QApplication of a window test program, on the offscreen platform unless the caller chose
// another. Created before the first test and destroyed after the last, while Qt is still whole.
class QtTestEnvironment final : public testing::Environment {
public:
    explicit QtTestEnvironment(const char* programName)
    {
        std::strncpy(m_name, programName, sizeof m_name - 1);
    }
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    int m_argc = 1;
    char m_name[32] = {};
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

} // namespace testing_support
