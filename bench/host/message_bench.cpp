// What a 48 MiB call message refused for the text after its arguments costs the host's bridge,
// beside a message of the same size whose arguments are one string, read whole before its
// refusal: every run's time and peak heap, and each shape's ratio to the string's in that run.
#include "tests/host/message_cost.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const std::size_t size = std::size_t(48) << 20;
    message_cost::Bridge bridge;
    const std::string head = bridge.head();
    struct Shape {
        const char* what;
        std::string message;
    };
    const Shape shapes[] = {
        {"one string (baseline)", message_cost::one_string_arguments(head, size)},
        {"small members after the arguments", message_cost::members_after_arguments(head, size)},
        {"a long name after the arguments", message_cost::long_name_after_arguments(head, size)},
    };
    std::printf("%-4s %-36s %10s %12s %8s\n", "run", "message (48 MiB)", "ms", "heap KiB",
                "time x");
    for (int run = 1; run <= runs; ++run) {
        double baseline = 0;
        for (const auto& shape : shapes) {
            const auto cost = bridge.settle(shape.message);
            if (baseline == 0)
                baseline = cost.seconds;
            std::printf("%-4d %-36s %10.1f %12.1f %8.3f   %s\n", run, shape.what,
                        cost.seconds * 1e3, cost.peak_bytes / 1024.0, cost.seconds / baseline,
                        cost.answer.c_str());
        }
    }
    return 0;
}
