#include "MappedBytes.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace zeptora::mail {

namespace {

// What a mapping grows by at least: small texts take one such piece.
constexpr std::size_t Granule = 64 * 1024;
// Made ahead of the bytes at a time.
constexpr std::size_t Populated = 1024 * 1024;

} // namespace

MappedBytes::~MappedBytes() {
    clear();
}

void MappedBytes::append(const char* bytes, std::size_t size) {
    if (size == 0)
        return;
    if (m_size + size > m_capacity) {
        // Doubling keeps the number of remaps small; pages not yet written cost nothing.
        std::size_t capacity = std::max({m_capacity * 2, m_size + size, Granule});
        capacity = (capacity + Granule - 1) / Granule * Granule;
        void* grown = m_data == nullptr
                          ? mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                          : mremap(m_data, m_capacity, capacity, MREMAP_MAYMOVE);
        if (grown == MAP_FAILED)
            throw std::bad_alloc();
        m_data = static_cast<char*>(grown);
        m_capacity = capacity;
    }
    if (m_size + size > m_populated) {
        // The pages ahead made at once, a piece at a time: a fault for each page cost more than
        // copying into it. Where the system cannot (before Linux 5.14) they fault as before.
        const std::size_t end = std::min(m_capacity, (m_size + size + Populated - 1) / Populated * Populated);
        madvise(m_data + m_populated, end - m_populated, MADV_POPULATE_WRITE);
        m_populated = end;
    }
    std::memcpy(m_data + m_size, bytes, size);
    m_size += size;
}

void MappedBytes::clear() {
    if (m_data != nullptr)
        munmap(m_data, m_capacity);
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
    m_populated = 0;
}

} // namespace zeptora::mail
