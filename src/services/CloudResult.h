/*
 * Carries either a call's value or its CloudAPIError, so one return type serves success and
 * failure. The void form keeps just an optional error, and holding none means success.
 */
#pragma once

#include "services/CloudAPIError.h"

#include <optional>
#include <utility>
#include <variant>

// The outcome of one asynchronous backend call: a value or a CloudAPIError.
template <typename T>
class CloudResult {
public:
    CloudResult(T value) : v_(std::move(value)) {}
    CloudResult(CloudAPIError error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // Throws std::bad_variant_access when an error is held, so check ok() first.
    const T& value() const { return std::get<0>(v_); }
    T& value() { return std::get<0>(v_); }
    const CloudAPIError& error() const { return std::get<1>(v_); }

private:
    std::variant<T, CloudAPIError> v_;
};

template <>
class CloudResult<void> {
public:
    CloudResult() = default;
    CloudResult(CloudAPIError error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Needs ok() to be false, as the optional is dereferenced without a check.
    const CloudAPIError& error() const { return *error_; }

private:
    std::optional<CloudAPIError> error_;
};
