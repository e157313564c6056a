// Length-prefixed strings of the DOS programs: at most N characters, cut on assignment.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Holds text in a std::string that never grows past N characters. Text from outside goes through
// assign, which keeps the first N characters and drops the rest without a report; copies between
// strings of the same N need no cut. Appending joins first and cuts afterwards: with N = 5, "abcd"
// += "xyz" leaves "abcdx". The + operators return a plain std::string at full length, so a cut
// comes only when the result is stored back.
template <std::size_t N>
class ShortString {
    // The upper bound keeps any length within a single length byte.
    static_assert(N >= 1 && N <= 255);

public:
    ShortString() = default;
    // s must not be null, because its length is found by scanning for the ending zero.
    ShortString(const char* s) { assign(std::string_view(s)); }
    ShortString(std::string_view s) { assign(s); }
    ShortString(const std::string& s) { assign(std::string_view(s)); }
    template <std::size_t M>
    ShortString(const ShortString<M>& o) { assign(o.view()); }

    ShortString& operator=(std::string_view s) { assign(s); return *this; }
    ShortString& operator=(const char* s) { assign(std::string_view(s)); return *this; }
    ShortString& operator=(const std::string& s) { assign(std::string_view(s)); return *this; }
    template <std::size_t M>
    ShortString& operator=(const ShortString<M>& o) { assign(o.view()); return *this; }

    static constexpr std::size_t capacity() { return N; }
    std::size_t length() const { return s_.size(); }
    std::size_t size() const { return s_.size(); }
    bool empty() const { return s_.empty(); }
    const std::string& str() const { return s_; }
    std::string_view view() const { return s_; }
    const char* c_str() const { return s_.c_str(); }
    operator const std::string&() const { return s_; }
    char operator[](std::size_t i) const { return s_[i]; }  // 0-based

    ShortString& operator+=(std::string_view s) { assign(s_ + std::string(s)); return *this; }

    friend bool operator==(const ShortString& a, std::string_view b) { return a.s_ == b; }
    friend bool operator==(const ShortString& a, const char* b) { return a.s_ == b; }
    template <std::size_t M>
    friend bool operator==(const ShortString& a, const ShortString<M>& b) { return a.view() == b.view(); }
    friend std::string operator+(const ShortString& a, std::string_view b) { return a.s_ + std::string(b); }
    friend std::string operator+(std::string_view a, const ShortString& b) { return std::string(a) + b.s_; }

private:
    void assign(std::string_view s) { s_.assign(s.substr(0, N)); }
    std::string s_;
};
