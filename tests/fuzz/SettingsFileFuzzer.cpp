// The settings file, which the user or another tool may have edited: every
// key read through every typed reader, lists included.
#include "FuzzSupport.h"

#include "platform/UserDefaults.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::prepare();
    // A new name for every input: the settings layer caches a file by its
    // name, size and time, which two inputs in one second can share.
    static int counter = 0;
    const QString path = FuzzSupport::writeFile(QStringLiteral("settings/%1.ini").arg(++counter), FuzzSupport::bytes(data, size));
    {
        UserDefaults defaults(path);
        for (const QString& key : defaults.allKeys()) {
            (void)defaults.boolValue(key);
            (void)defaults.intValue(key);
            (void)defaults.doubleValue(key);
            (void)defaults.string(key);
            (void)defaults.stringList(key);
            (void)defaults.doubleList(key);
            (void)defaults.data(key);
        }
    }
    QFile::remove(path);
    return 0;
}
