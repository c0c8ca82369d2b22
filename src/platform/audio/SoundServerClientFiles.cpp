#include "platform/audio/SoundServerClientFiles.h"

#include "platform/AppLogger.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr auto kLogSource = "Halvora/SoundServerClientFiles";
// The length the library reads a cookie in.
constexpr int kCookieBytes = 256;

QByteArray clientFolder()
{
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    return (config.isEmpty() ? qgetenv("HOME") + "/.config" : config) + "/pulse";
}

// The library takes a cookie named in PULSE_COOKIE only when it can read a
// whole one there (else it goes on to the one in the folder), so it gets a
// file of its own that lives in memory for as long as the process does.
void cookieInMemory()
{
    if (!qEnvironmentVariableIsEmpty("PULSE_COOKIE"))
        return;
    const int fd = ::memfd_create("halvora-sound-server-cookie", MFD_CLOEXEC);
    const QByteArray cookie(kCookieBytes, '\0');
    if (fd < 0 || ::write(fd, cookie.constData(), size_t(cookie.size())) != kCookieBytes) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    qputenv("PULSE_COOKIE", "/proc/self/fd/" + QByteArray::number(fd));
}
}

void SoundServerClientFiles::guard()
{
    const QByteArray folder = clientFolder();
    struct stat st {};
    // A link is never opened as the folder (the library refuses links
    // there), so only what stands there itself can hold the start.
    if (::lstat(folder.constData(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
        AppLogger::shared().warning(QStringLiteral("Sound server client folder is not a folder, its settings and cookie are not read: ")
                + QFile::decodeName(folder),
            kLogSource);
        if (qEnvironmentVariableIsEmpty("PULSE_CLIENTCONFIG"))
            qputenv("PULSE_CLIENTCONFIG", "/dev/null");
        cookieInMemory();
        return;
    }
    const QByteArray cookie = folder + "/cookie";
    if (::stat(cookie.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        AppLogger::shared().warning(QStringLiteral("Sound server cookie is not a regular file and is not read: ") + QFile::decodeName(cookie),
            kLogSource);
        cookieInMemory();
    }
}
