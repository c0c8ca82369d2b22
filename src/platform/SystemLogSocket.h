#pragma once

#include <QByteArray>

#include <vector>

// The system log's socket (/dev/log, or the path in HALVORA_SYSLOG_SOCKET),
// spoken to directly so that a batch of entries leaves in one system call
// instead of one syslog(3) call, with its own formatting and send, per entry.
// Each entry is still one datagram in the classic format
// "<PRI>Mmm dd HH:MM:SS Halvora[pid]: text", which journald and the syslog
// daemons read as syslog(3)'s own.
class SystemLogSocket {
public:
    struct Entry {
        int priority = 0; // LOG_INFO, LOG_ERR, ... (the facility is LOG_USER)
        QByteArray text;
    };

    // How long one batch waits for a daemon whose queue is full before the
    // rest of the batch is dropped, as a log daemon under load drops entries
    // too.
    static constexpr int defaultWaitForDaemonMs = 200;

    explicit SystemLogSocket(int waitForDaemonMs = defaultWaitForDaemonMs);
    ~SystemLogSocket();
    SystemLogSocket(const SystemLogSocket&) = delete;
    SystemLogSocket& operator=(const SystemLogSocket&) = delete;

    // Whether a log socket exists: without one nothing is sent.
    bool isAvailable() const { return available_; }
    // Sends the entries in order. A log daemon that went away (restarted) is
    // connected to once more; entries that still find no reader are dropped,
    // as syslog(3) drops them. An entry too large for one datagram loses its
    // tail, marked with an ellipsis.
    void send(const std::vector<Entry>& entries);

    static QByteArray socketPath();

private:
    bool connectSocket();
    void closeSocket();

    QByteArray path_;
    int waitForDaemonMs_;
    bool available_ = false;
    int fd_ = -1;
    bool stream_ = false;
    QByteArray header_;
    std::vector<QByteArray> messages_;
};
