#pragma once

#include <cstddef>

namespace zeptora::mail {

// Bytes that grow at their end in memory mapped for them alone: growing remaps the pages instead
// of copying them, so a long text never stands twice in memory, and no freed block of it stays
// behind in the heap.
class MappedBytes {
public:
    MappedBytes() = default;
    MappedBytes(const MappedBytes&) = delete;
    MappedBytes& operator=(const MappedBytes&) = delete;
    ~MappedBytes();

    // Throws std::bad_alloc when there is no memory for them.
    void append(const char* bytes, std::size_t size);
    // Gives the memory back.
    void clear();
    [[nodiscard]] const char* data() const { return m_data; }
    [[nodiscard]] std::size_t size() const { return m_size; }
    // The address space held for them, from data().
    [[nodiscard]] std::size_t capacity() const { return m_capacity; }

private:
    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    std::size_t m_populated = 0; // the pages made so far, from data()
};

} // namespace zeptora::mail
