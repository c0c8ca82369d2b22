// A line a second start of the program sends to the running one, and the
// "halvora:" address it may carry, down the road the address takes: the
// delegate's scheme check, the sign-in's callback match and the reading of
// the code or error the callback holds.
#include "FuzzSupport.h"

#include "app/AppDelegate.h"
#include "platform/SingleInstance.h"
#include "services/cloud/GoogleSignIn.h"
#include "services/cloud/HalvoraSupabaseClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::prepare();
    const SingleInstance::Message message = SingleInstance::readMessage(FuzzSupport::bytes(data, size));
    if (message.kind != SingleInstance::Message::Kind::OpenUrl)
        return 0;
    static AppDelegate* delegate = [] {
        auto* d = new AppDelegate;
        d->oauthCallbackHandler = [](const QString& url, std::function<void(std::optional<QString>)> done) {
            (void)GoogleSignIn::isCallbackFor(url, QStringLiteral("fuzz-state"));
            const CloudResult<QString> code = HalvoraSupabaseClient::authorizationCode(QUrl(url));
            done(code ? std::nullopt : std::optional<QString>(code.error().description()));
        };
        return d;
    }();
    delegate->handleOpenUrl(message.url);
    return 0;
}
