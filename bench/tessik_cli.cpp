// SPDX-License-Identifier: GPL-3.0-or-later
// tessik's encode and decode without the window, for timing whole processes:
//
//   tessik_cli encode <text> <sealed>        seals under the delivered default key and writes the
//                                            signature to "signature.ini" beside <sealed>, as
//                                            tessik does; prints the filler count
//   tessik_cli decode <sealed> <text> [pad]  unseals and trims by the filler count of the encode
//                                            (tessik keeps it in memory between the two)
//   tessik_cli text <file> <MiB>             writes a text of lines of letters, CR LF, of that size
//
// Failures print the run time's message and end with status 1.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <random>
#include <string>

#include "bench/BenchText.h"
#include "cipher/SealedFile.h"
#include "encryptor/Encryptor.h"
#include "runtime/BinaryFile.h"

namespace {

namespace fs = std::filesystem;

int usage()
{
    std::fputs("usage: tessik_cli encode <text> <sealed> | decode <sealed> <text> [pad] | "
               "text <file> <MiB>\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    const std::string command = argv[1];
    try {
        std::int64_t key = tessik::kDeliveredDefaultKey;
        cipher::SealedFile sealer(key, tessik::kEncryptorChain);
        if (command == "encode" && argc == 4) {
            const fs::path sealed = argv[3];
            sealer.Shifr(argv[2], sealed, sealed.parent_path() / tessik::kSignatureFileName);
            std::printf("%d\n", sealer.PadCount);
        } else if (command == "decode" && (argc == 4 || argc == 5)) {
            sealer.PadCount = argc == 5 ? std::atoi(argv[4]) : 0;
            sealer.DeShifr(argv[2], argv[3]);
        } else if (command == "text" && argc == 4) {
            bench::writeText(argv[2], std::strtoull(argv[3], nullptr, 10) << 20);
        } else {
            return usage();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
