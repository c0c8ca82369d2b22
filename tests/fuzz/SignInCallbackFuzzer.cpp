// A line a second start of the program sends, down the road a "halvora:"
// address takes in the running application: the delegate with the handler
// the application installs, the account session and the Google sign-in,
// which waits for the callback of a sign-in started here. "@STATE@" in the
// input stands for that sign-in's state, so inputs reach the accepted
// callback too; its code exchange meets the closed port the fuzz home points
// the sign-in service at.
#include "FuzzSupport.h"

#include "app/AppDelegate.h"
#include "platform/SingleInstance.h"
#include "platform/UrlOpener.h"
#include "services/cloud/CloudAuthService.h"
#include "services/cloud/GoogleSignIn.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrlQuery>

#include <cstdlib>

namespace {
// The browser: keeps the sign-in page's address instead of opening it.
class Browser final : public UrlOpener {
public:
    bool open(const QUrl& url) override
    {
        last = url;
        return true;
    }
    QUrl last;
};

template <class Done>
void runUntil(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The state the waiting sign-in sent to the browser.
QString stateOf(const QUrl& signInPage)
{
    const QUrl redirect(QUrlQuery(signInPage).queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded));
    return QUrlQuery(redirect).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::prepare();
    static Browser* browser = [] {
        auto* b = new Browser;
        UrlOpener::setShared(b);
        return b;
    }();
    static AppDelegate* delegate = [] {
        auto* d = new AppDelegate;
        d->handCallbacksToGoogleSignIn();
        // As at start-up: there is no session to restore.
        CloudAuthService::shared().restoreSession();
        runUntil([] { return !CloudAuthService::shared().isRestoringSession(); });
        return d;
    }();
    CloudAuthService& auth = CloudAuthService::shared();
    GoogleSignIn& signIn = auth.googleSignIn();

    // One sign-in waits; an ignored callback leaves it waiting for the next input.
    static bool finished = false;
    if (!signIn.isPending()) {
        finished = false;
        auth.signInWithGoogle(nullptr, [](CloudResult<void>) { finished = true; });
        if (!signIn.isPending())
            abort();
    }
    const QString state = stateOf(browser->last);
    QByteArray line = FuzzSupport::bytes(data, size);
    line.replace("@STATE@", QUrl::toPercentEncoding(state));

    const SingleInstance::Message message = SingleInstance::readMessage(line);
    if (message.kind != SingleInstance::Message::Kind::OpenUrl)
        return 0;
    // The delegate takes only the exact lower-case scheme; QUrl would lower-case any.
    const bool ours = message.url.startsWith(QLatin1String("halvora:")) && GoogleSignIn::isCallbackFor(message.url, state);
    delegate->handleOpenUrl(message.url);
    QCoreApplication::processEvents();
    runUntil([&] { return finished || !ours; });
    // Only the waiting sign-in's own callback may end it, it does end it (the
    // sheet must not wait forever), and with the service out of reach nobody
    // is ever signed in.
    if (ours != finished || (!ours && !signIn.isPending()) || auth.isLoggedIn())
        abort();
    return 0;
}
