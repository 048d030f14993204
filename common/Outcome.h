#pragma once

#include <ostream>
#include <string>
#include <utility>

namespace zeptora {

// How an operation that may fail ended: done, or failed with the message that says why.
class [[nodiscard]] Outcome {
public:
    // Done.
    Outcome() = default;
    [[nodiscard]] static Outcome failure(std::string message) { return Outcome(std::move(message)); }

    [[nodiscard]] bool failed() const { return m_failed; }
    // Why it failed; empty when it did not.
    [[nodiscard]] const std::string& message() const { return m_message; }

    friend bool operator==(const Outcome&, const Outcome&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
        return outcome.m_failed ? out << "failure \"" << outcome.m_message << '"' : out << "done";
    }

private:
    explicit Outcome(std::string message)
        : m_failed(true)
        , m_message(std::move(message)) {}

    bool m_failed = false;
    std::string m_message;
};

} // namespace zeptora
