#pragma once

#include "Outcome.h"

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace zeptora {

// A value, or the failure that stands in its place.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value)
        : m_value(std::move(value)) {}
    Result(Outcome failure)
        : m_failure(std::move(failure)) {
        assert(m_failure.failed());
    }

    [[nodiscard]] bool failed() const { return !m_value; }
    // Why there is no value; empty when there is one.
    [[nodiscard]] const std::string& message() const { return m_failure.message(); }
    [[nodiscard]] const T& value() const& {
        assert(m_value);
        return *m_value;
    }
    [[nodiscard]] T&& value() && {
        assert(m_value);
        return std::move(*m_value);
    }

private:
    std::optional<T> m_value;
    Outcome m_failure;
};

} // namespace zeptora
