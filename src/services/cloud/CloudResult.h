#pragma once

#include "core/Result.h"
#include "services/cloud/CloudAPIError.h"

// The outcome of one asynchronous backend call: a value or a CloudAPIError.
template <typename T>
using CloudResult = Result<T, CloudAPIError>;
