// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <utility>

namespace runtime {

// Runs `action` when the scope ends, however it ends. The action must not throw.
template <class Action>
class OnExit {
public:
    explicit OnExit(Action action) : m_action(std::move(action)) {}
    ~OnExit() { m_action(); }
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;

private:
    Action m_action;
};

// Runs `action` only when the scope is left by an exception: the clearing up of work that did not
// finish (a half-written file, a lock to give back). The exception goes on; should the action
// itself fail, that failure is dropped, so that the first error is the one reported.
template <class Action>
class OnFailure {
public:
    explicit OnFailure(Action action)
        : m_action(std::move(action)), m_exceptions(std::uncaught_exceptions())
    {
    }
    ~OnFailure()
    {
        if (std::uncaught_exceptions() <= m_exceptions)
            return;
        try {
            m_action();
        } catch (...) {
        }
    }
    OnFailure(const OnFailure&) = delete;
    OnFailure& operator=(const OnFailure&) = delete;

private:
    Action m_action;
    int m_exceptions;
};

} // namespace runtime
