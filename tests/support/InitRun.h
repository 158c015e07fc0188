// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// varnel-init's commands run in the test's own process, through the library the program is a thin
// main over: the same arguments, standard input and outputs as a run of the built program gives
// (PipedRun), without a process of its own.
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "PipedRun.h"
#include "tools/InitCommands.h"

namespace testing_support {

struct VarnelInitInProcess {
    ErrorOutput errors;

    PipedRun operator()(const std::vector<std::string>& args, const std::string& input = "") const
    {
        std::istringstream in(input);
        std::ostringstream out;
        std::ostringstream err;
        varnel::init::Terminal terminal(in, out, errors == ErrorOutput::WithOutput ? out : err);
        const std::vector<std::string_view> words(args.begin(), args.end());
        PipedRun result;
        result.status = varnel::init::run(words, terminal);
        result.out = out.str();
        result.err = err.str();
        return result;
    }
};

} // namespace testing_support
