#pragma once

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QtGlobal>

#include <map>
#include <string>
#include <thread>

// The HTTP side shared by the test fakes (FakeBackend, FakeHostedAuth): a
// cpp-httplib server on a free 127.0.0.1 port, served from its own thread.
// Routes are set on `http` before start().
class FakeBackendServer {
public:
    httplib::Server http;

    FakeBackendServer() = default;
    FakeBackendServer(const FakeBackendServer&) = delete;
    FakeBackendServer& operator=(const FakeBackendServer&) = delete;
    ~FakeBackendServer() { stop(); }

    // Binds and returns once the server accepts connections.
    void start(const char* owner)
    {
        // The process's shared cloud clients keep the address of the first
        // fake they were pointed at. A later fake of the same kind takes that
        // port again when it is free, so each case of a test program reaches
        // its own fake when all cases run in one process.
        static std::map<std::string, int> lastPorts;
        int& last = lastPorts[owner];
        if (last > 0 && http.bind_to_port("127.0.0.1", last))
            port_ = last;
        else
            port_ = http.bind_to_any_port("127.0.0.1");
        last = port_;
        if (port_ <= 0)
            qFatal("%s: no free port on 127.0.0.1", owner);
        thread_ = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running())
            std::this_thread::yield();
    }

    void stop()
    {
        if (!thread_.joinable())
            return;
        http.stop();
        // Idle keep-alive connections would hold the server's workers for seconds.
        shutdownConnection(port_, 0);
        thread_.join();
    }

    int port() const { return port_; }

    // cpp-httplib has no way to drop a connection from a handler, so the socket
    // is found by its two ports and shut down; the client then sees the
    // connection close without any answer.
    static void shutdownConnection(int serverPort, int clientPort /* 0: every connection */)
    {
        for (int fd = 0; fd < 4096; ++fd) {
            sockaddr_storage local {};
            socklen_t len = sizeof(local);
            if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 || local.ss_family != AF_INET)
                continue;
            sockaddr_storage peer {};
            len = sizeof(peer);
            if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 || peer.ss_family != AF_INET)
                continue;
            const auto* l = reinterpret_cast<sockaddr_in*>(&local);
            const auto* p = reinterpret_cast<sockaddr_in*>(&peer);
            if (ntohs(l->sin_port) == serverPort && (clientPort == 0 || ntohs(p->sin_port) == clientPort))
                ::shutdown(fd, SHUT_RDWR);
        }
    }

private:
    std::thread thread_;
    int port_ = 0;
};
