#pragma once

#include <QString>

class Customer;
class Transcription;

// The company of a meeting that learns a confirmed name or term, a spelling
// rule or a newly typed person (see ReviewLearningTargets for the rule).
namespace LearningTargetResolver {
// None when the meeting has no company. Logs when the fixed order decided.
Customer* firma(const QString& text, const Transcription& transcription);
}
