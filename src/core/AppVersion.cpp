/*
 * Supplies the build's version texts and the running kernel's version, replacing blank build
 * values with a question mark and reducing the kernel release to three plain numbers.
 */
#include "core/AppVersion.h"

#include <QRegularExpression>
#include <QStringList>

#include <sys/utsname.h>

#ifndef HALVORA_VERSION
#define HALVORA_VERSION ""
#endif
#ifndef HALVORA_BUILD
#define HALVORA_BUILD ""
#endif

namespace {
QString orUnknown(const char* value)
{
    const QString text = QString::fromUtf8(value).trimmed();
    return text.isEmpty() ? QStringLiteral("?") : text;
}
}

QString AppVersion::version() { return orUnknown(HALVORA_VERSION); }

QString AppVersion::build() { return orUnknown(HALVORA_BUILD); }

// "6.08-rc1" becomes "6.8.0": the number conversion drops the leading zero and the missing third
// part is filled in. A text that does not start with a digit gives "0.0.0".
QString AppVersion::normalizedKernelVersion(const QString& release)
{
    // Only the leading dotted numbers count; distributions append their own tags.
    static const QRegularExpression leading(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch m = leading.match(release.trimmed());
    QStringList parts;
    for (int i = 1; i <= 3; ++i) {
        const QString p = m.hasMatch() ? m.captured(i) : QString();
        parts << (p.isEmpty() ? QStringLiteral("0") : QString::number(p.toLongLong()));
    }
    return parts.join(QLatin1Char('.'));
}

QString AppVersion::kernelVersion()
{
    // Computed on the first call and reused afterwards; a failed uname is kept too, as "0.0.0".
    static const QString cached = [] {
        struct utsname info {};
        if (uname(&info) != 0)
            return normalizedKernelVersion(QString());
        return normalizedKernelVersion(QString::fromLocal8Bit(info.release));
    }();
    return cached;
}
