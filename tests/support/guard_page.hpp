// Memory that ends where the process's readable memory ends, so that a
// read past a buffer faults instead of reading a neighbour's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kiv::test {

// A copy of some bytes whose last byte is the last readable byte before a
// page the process may not touch: a read one byte past them faults.
class BytesBeforeAGuardPage {
public:
    explicit BytesBeforeAGuardPage(const void* bytes, std::size_t count) {
        const std::size_t page = pageSize();
        const std::size_t readable = (count + page - 1) / page * page + page;
        size_ = readable + page;
#if defined(_WIN32)
        base_ = static_cast<std::uint8_t*>(::VirtualAlloc(nullptr, size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD previous = 0;
        ok_ = base_ != nullptr && ::VirtualProtect(base_ + readable, page, PAGE_NOACCESS, &previous) != 0;
#else
        void* mapped = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = mapped == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(mapped);
        ok_ = base_ != nullptr && ::mprotect(base_ + readable, page, PROT_NONE) == 0;
#endif
        if (ok_) {
            data_ = base_ + readable - count;
            if (count > 0) {
                std::memcpy(data_, bytes, count);
            }
        }
    }
    explicit BytesBeforeAGuardPage(const std::vector<std::uint8_t>& bytes)
        : BytesBeforeAGuardPage(bytes.data(), bytes.size()) {}
    BytesBeforeAGuardPage(const BytesBeforeAGuardPage&) = delete;
    BytesBeforeAGuardPage& operator=(const BytesBeforeAGuardPage&) = delete;
    ~BytesBeforeAGuardPage() {
        if (base_ != nullptr) {
#if defined(_WIN32)
            ::VirtualFree(base_, 0, MEM_RELEASE);
#else
            ::munmap(base_, size_);
#endif
        }
    }

    [[nodiscard]] bool ok() const {
        return ok_;
    }
    [[nodiscard]] const std::uint8_t* data() const {
        return data_;
    }

private:
    static std::size_t pageSize() {
#if defined(_WIN32)
        SYSTEM_INFO info;
        ::GetSystemInfo(&info);
        return info.dwPageSize;
#else
        return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
#endif
    }

    std::uint8_t* base_ = nullptr;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    bool ok_ = false;
};

}  // namespace kiv::test
