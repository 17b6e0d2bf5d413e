// Sends each argument as one line to a test build's control socket and prints each answer.
// Usage: test_control <socket> <line>... ; exit 0 when every answer began with "ok ".
// The socket may not exist yet while the host starts: the connection is retried for 20 s.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

int connect_to(const char* path) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        ::close(fd);
        if (std::chrono::steady_clock::now() > give_up)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool read_line(int fd, std::string& line) {
    line.clear();
    char c;
    while (::read(fd, &c, 1) == 1) {
        if (c == '\n')
            return true;
        line += c;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <socket> <line>...\n", argv[0]);
        return 2;
    }
    int fd = connect_to(argv[1]);
    if (fd < 0) {
        std::fprintf(stderr, "cannot connect to %s\n", argv[1]);
        return 2;
    }
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        std::string request = std::string(argv[i]) + "\n";
        if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
            return 2;
        std::string answer;
        if (!read_line(fd, answer))
            return 2;
        std::printf("%s\n", answer.c_str());
        if (answer.rfind("ok ", 0) != 0)
            status = 1;
    }
    ::close(fd);
    return status;
}
