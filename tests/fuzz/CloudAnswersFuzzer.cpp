// The backend's answers: the first byte picks the endpoint whose reader gets
// the rest as the body (the status judgement included, as every answer passes
// it first), plus the hosted sign-in service's token answer.
#include "FuzzSupport.h"

#include "services/cloud/CloudAPIService.h"
#include "services/cloud/CloudAnswers.h"
#include "services/cloud/HalvoraSupabaseClient.h"

namespace {
template <typename T>
void read(const CloudResult<T>& r)
{
    // The failure's text is what the user is shown; building it is part of reading.
    if (!r)
        (void)r.error().description();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::prepare();
    if (size == 0)
        return 0;
    const QByteArray body = FuzzSupport::bytes(data + 1, size - 1);
    switch (data[0] % 18) {
    case 0: read(CloudAnswers::auth(body)); break;
    case 1: read(CloudAnswers::unlinkGoogle(body)); break;
    case 2: read(CloudAnswers::balance(body)); break;
    case 3: read(CloudAnswers::transactions(body)); break;
    case 4: read(CloudAnswers::checkoutURL(body)); break;
    case 5: read(CloudAnswers::portalURL(body)); break;
    case 6: read(CloudAnswers::uploadConfig(body)); break;
    case 7: read(CloudAnswers::nativeUploadTarget(body)); break;
    case 8: read(CloudAnswers::legacyUploadURL(body)); break;
    case 9: read(CloudAnswers::transcriptionStart(body)); break;
    case 10: read(CloudAnswers::transcriptionStatus(body)); break;
    case 11: read(CloudAnswers::transcriptionResult(body)); break;
    case 12: read(CloudAnswers::analyze(body)); break;
    case 13: read(CloudAnswers::review(body)); break;
    case 14: read(HalvoraSupabaseClient::parseSession(body)); break;
    case 15: (void)HalvoraSupabaseClient::serviceErrorText(body, 400); break;
    default: {
        // A failed answer: the second byte picks the status.
        static const int statuses[] = {200, 400, 401, 402, 404, 429, 500, 501, 503};
        if (body.isEmpty())
            return 0;
        CloudAPIService::RawReply reply;
        reply.isHttp = true;
        reply.status = statuses[uchar(body[0]) % std::size(statuses)];
        reply.body = body.mid(1);
        const auto rules = data[0] % 18 == 16 ? CloudAPIService::StatusRules::Standard : CloudAPIService::StatusRules::UploadURL;
        if (const auto error = CloudAPIService::checkResponse(reply, rules))
            (void)error->description();
        break;
    }
    }
    return 0;
}
