// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "ChildProcess.h"
#include "runtime/FileReplacement.h"

namespace testing_support {

// A file that a run makes in a child process: `make` runs there and gives the file's path back.
// Killed, the child leaves the file as a run that died leaves it; living, the child stays alive
// with whatever `make` holds open (never destroyed: the child leaves by _exit or SIGKILL) until
// the object goes.
class LeftByChild {
public:
    enum class Run { Killed, Living };

    template <class Make>
    LeftByChild(Run run, Make make)
    {
        int pipe[2];
        if (::pipe(pipe) != 0)
            return;
        m_child = std::make_unique<HeldChild>([&] {
            ::close(pipe[0]);
            const std::string path = make().string();
            (void)!::write(pipe[1], path.data(), path.size());
            ::close(pipe[1]);
        });
        ::close(pipe[1]);
        std::string path;
        char chunk[256];
        for (ssize_t got; (got = ::read(pipe[0], chunk, sizeof chunk)) > 0;)
            path.append(chunk, static_cast<std::size_t>(got));
        ::close(pipe[0]);
        m_path = path;
        if (run == Run::Killed)
            m_child->kill();
    }

    // The file's path; empty when the child could not make one.
    const std::filesystem::path& path() const noexcept { return m_path; }
    std::string name() const { return m_path.filename().string(); }

private:
    std::unique_ptr<HeldChild> m_child;
    std::filesystem::path m_path;
};

// A work file of a replacement of `target`, made in a child process as a run makes one where the
// work file bears a name (a file system without unnamed files), and held open (and locked, when
// `options` says so) while the child lives.
class LeftWork : public LeftByChild {
public:
    LeftWork(const std::filesystem::path& target, Run run,
             runtime::FileReplacement::Options options = {.lock = true})
        : LeftByChild(run, [&] {
              runtime::FileReplacement::useNamedWorkFiles(true);
              auto* work = new runtime::FileReplacement(target, options);
              return work->pendingPath();
          })
    {
    }
};

} // namespace testing_support
