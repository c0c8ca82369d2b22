#include "services/audio/SoundEffectsService.h"
#include "core/SettingsKeys.h"

#include "platform/UserDefaults.h"

#include <QSoundEffect>
#include <QUrl>

SoundEffectsService& SoundEffectsService::shared()
{
    static SoundEffectsService* instance = new SoundEffectsService();
    return *instance;
}

// The sounds live in the core library's resources; a static library's resource
// object is only linked in when something refers to it.
static void initCoreResources() { Q_INIT_RESOURCE(core); }

SoundEffectsService::SoundEffectsService() { initCoreResources(); }

QString SoundEffectsService::tinkSource() { return QStringLiteral("qrc:/core/sounds/Tink.wav"); }

void SoundEffectsService::playRecordingStarted()
{
    if (!UserDefaults::standard().boolOr(SettingsKeys::soundEffectsEnabled, false))
        return;
    if (!tink_) {
        // Created on first use: loading the sound opens an output stream.
        tink_ = new QSoundEffect(this);
        tink_->setSource(QUrl(tinkSource()));
    }
    ++playCount_;
    tink_->play();
}
