#pragma once

// The bytes of one frame as the deframer collects them, in a buffer that can be handed over.
//
// A frame may be of any length: a capture can hold one unclosed frame of gigabytes. Such a
// frame must exist once, so this buffer grows by realloc (for big sizes the C library moves
// the pages instead of copying them, so growing never holds the frame twice) and whoever
// keeps the frame afterwards (the frame log) takes the buffer itself instead of a copy.
// Gotchas: only bytes; the memory is malloc's, freed by the destructor; a moved-from buffer
// is empty and may be used again.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <utility>

namespace corvane {

class FrameBytes {
public:
    FrameBytes() = default;
    ~FrameBytes() { std::free(data_); }
    FrameBytes(FrameBytes&& o) noexcept
        : data_(std::exchange(o.data_, nullptr)),
          size_(std::exchange(o.size_, 0)),
          capacity_(std::exchange(o.capacity_, 0))
    {
    }
    FrameBytes& operator=(FrameBytes&& o) noexcept
    {
        FrameBytes moved(std::move(o));
        std::swap(data_, moved.data_);
        std::swap(size_, moved.size_);
        std::swap(capacity_, moved.capacity_);
        return *this;
    }
    FrameBytes(const FrameBytes&) = delete;
    FrameBytes& operator=(const FrameBytes&) = delete;

    static FrameBytes copyOf(std::span<const std::uint8_t> bytes)
    {
        FrameBytes b;
        b.append(bytes.data(), bytes.data() + bytes.size());
        return b;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::uint8_t* data() const { return data_; }
    std::span<const std::uint8_t> span() const { return {data_, size_}; }
    void clear() { size_ = 0; }

    void push_back(std::uint8_t b)
    {
        if (size_ == capacity_) grow(size_ + 1);
        data_[size_++] = b;
    }
    void append(const std::uint8_t* first, const std::uint8_t* last)
    {
        const auto n = static_cast<std::size_t>(last - first);
        if (n == 0) return;
        if (capacity_ - size_ < n) grow(size_ + n);
        std::memcpy(data_ + size_, first, n);
        size_ += n;
    }

private:
    void grow(std::size_t needed)
    {
        std::size_t capacity = capacity_ < 256 ? 256 : capacity_;
        while (capacity < needed) capacity = capacity > SIZE_MAX / 2 ? needed : capacity * 2;
        void* grown = std::realloc(data_, capacity);
        if (!grown) throw std::bad_alloc();
        data_ = static_cast<std::uint8_t*>(grown);
        capacity_ = capacity;
    }

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace corvane
