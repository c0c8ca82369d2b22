/*
 * Holds one process-wide policy and signals only real changes, after the new value is stored.
 */
#include "platform/ActivationPolicy.h"

ActivationPolicy& ActivationPolicy::shared()
{
    static ActivationPolicy* policy = new ActivationPolicy();
    return *policy;
}

void ActivationPolicy::setPolicy(Policy policy)
{
    if (policy_ == policy)
        return;
    policy_ = policy;
    emit policyChanged(policy);
}
