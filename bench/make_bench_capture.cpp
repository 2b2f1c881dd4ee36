// Writes a benchmark capture: make-bench-capture RECORDS OUTPUT [cyclic]
// (random traffic over some 18,000 identifiers, or a vehicle's cyclic frames)
#include "bench_capture.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

int main(int argc, char** argv)
{
    const bool cyclic = argc == 4 && std::string_view(argv[3]) == "cyclic";
    if (argc != 3 && !cyclic) {
        std::fputs("usage: make-bench-capture RECORDS OUTPUT [cyclic]\n", stderr);
        return 1;
    }
    try {
        const auto records = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10));
        morvatix::testing::writeFile(argv[2], cyclic ? morvatix::testing::cyclicCaptureBytes(records)
                                                     : morvatix::testing::benchCaptureBytes(records));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
